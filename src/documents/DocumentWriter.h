// Writes a document file: the text's bytes, then one CR LF, nothing else. The write
// goes to a temporary file that replaces the target only once it is complete, so a
// failed write leaves any earlier file whole. A file that a replacement would change
// in kind (one with other hard links, one owned by another user, one in a folder we
// may not create files in) is rewritten in place instead, after a check for room.
#pragma once

#include <QByteArray>
#include <QString>

class DocumentWriter
{
public:
    // Writes text + CR LF to path, creating the file or replacing an existing one.
    // A read-only file, a folder or anything that is not a regular file is refused and
    // left alone. Returns the empty text on success, otherwise why it failed, as a
    // sentence for the user.
    static QString write(const QString &path, const QByteArray &text);

    // Why path may not be written (read-only, a folder, not a regular file, no such
    // folder), or the empty text. Looks only; writes nothing.
    static QString refusal(const QString &path);
};
