// One save of a document file on a POSIX system: the replacement through a temporary
// file and the in-place rewrite behind a backup that DocumentWriter promises. It works
// on descriptors throughout (the target, its folder, the temporary file), so the file
// that was checked is the file that is written, whatever happens to the names meanwhile.
#pragma once

#include "documents/saving/DocumentWriter.h"

#ifdef Q_OS_UNIX
#include "documents/saving/UniqueFd.h"

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

class PosixSave
{
public:
    PosixSave(const QString &path, qint64 size, DocumentWriter::PieceSource source,
              DocumentWriter::StepObserver observer);

    // Saves; the empty text on success, else why not, as a sentence for the user.
    QString run();

    // Only the checks that run() makes before it writes anything.
    QString inspect();

private:
    QString inspectExisting();
    QString inspectNew();
    QString noAccess();
    QString replace(bool *rewriteInstead);
    QString rewriteInPlace();
    int createTemporary(UniqueFd &file, QByteArray &name);
    int nameTemporary(int fd, QByteArray &name);
    int writePieces(int fd, bool atOffsets);
    void step(DocumentWriter::Step step) const;
    QString folderForMessages() const;

    QString m_path;
    qint64 m_size;
    DocumentWriter::PieceSource m_source;
    DocumentWriter::StepObserver m_observer;

    bool m_exists = false;
    UniqueFd m_target; // the existing file, read and write
    struct stat m_before = {};
    UniqueFd m_dir;      // the folder the file is (or will be) in
    QByteArray m_name;   // its name there
    QByteArray m_real;   // its real path, symbolic links resolved
    QByteArray m_folder; // the folder's path as found
};
#endif
