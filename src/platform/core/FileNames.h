// A file's name as text that loses nothing of it. On Linux a name is bytes, and Qt reads
// them as UTF-8, turning every byte that is no UTF-8 into U+FFFD: such a name could never
// be handed back to the system, and a save would make a new file beside the one opened.
// Here each such byte is kept as a lone low surrogate, U+DC80 to U+DCFF, which no name
// that is UTF-8 can give, so that bytes -> text -> bytes is exact. Every path that goes
// to or comes from the system's file calls passes through toBytes() and fromBytes();
// only shown() makes the form the user reads. Windows names are UTF-16 and pass as they
// are; there the bytes are UTF-8 in the same way.
#pragma once

#include <QByteArray>
#include <QString>

class QUrl;

namespace FileNames {

// The name's bytes as text: UTF-8 decoded, every other byte kept as U+DC00 + byte.
QString fromBytes(const QByteArray &bytes);

// The bytes again: each kept byte as itself, all else as UTF-8.
QByteArray toBytes(const QString &name);

// Whether the text holds bytes that are not UTF-8.
bool hasKeptBytes(const QString &name);

// The name as the user reads it (titles, messages, menus): each kept byte, and any other
// character that cannot be shown (a lone surrogate), as the replacement character U+FFFD.
QString shown(const QString &name);

// The form in which a path is kept in the settings store, whose text is UTF-8: the path
// itself, or for a path holding kept bytes a file URL with its bytes percent-encoded.
// fromStored() gives the path back from either.
QString toStored(const QString &path);
QString fromStored(const QString &stored);

// The local path of a file URL (a drop), its percent-encoded bytes kept; the empty text
// for a URL that names no local file.
QString fromUrl(const QUrl &url);

// The current folder, its name's bytes kept.
QString currentFolder();

// path made absolute against the current folder (whose own name may hold any bytes) and
// cleaned of "." and ".." parts, as QFileInfo::absoluteFilePath() does.
QString absolute(const QString &path);

} // namespace FileNames
