// One save of a document file on a POSIX system: the replacement through a temporary
// file and the in-place rewrite behind a backup that DocumentWriter promises. It works
// on descriptors throughout (the target, its folder, the temporary file), so the file
// that was checked is the file that is written, whatever happens to the names meanwhile.
#pragma once

#include "documents/saving/DocumentWriter.h"
#include "documents/saving/SaveResult.h"
#include "documents/saving/UniqueFd.h"
#include "documents/saving/WriteOutcome.h"

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

class DocumentWriterPosix
{
public:
    DocumentWriterPosix(const QString &path, qint64 size, DocumentWriter::PieceSource source,
                        DocumentWriter::StepObserver observer, DocumentWriter::CallFaults faults);

    // Saves.
    SaveResult run();

    // Only the checks that run() makes before it writes anything.
    SaveResult inspect();

private:
    SaveResult inspectExisting();
    SaveResult inspectNew();
    SaveResult noAccess();
    SaveResult replace(bool *rewriteInstead);
    SaveResult rewriteInPlace();
    int createTemporary(UniqueFd &file, QByteArray &name);
    int nameTemporary(int fd, QByteArray &name);
    WriteOutcome writePieces(int fd, bool atOffsets);
    void step(DocumentWriter::Step step) const;
    // Whether the test's faults fail this call (errno is then the error they chose).
    bool fails(DocumentWriter::Call call) const;
    // Gives the rewritten file its mode back, where we may.
    void restoreMode();
    SaveResult notConfirmed(int error) const;
    SaveResult failed(SaveResult::Kind kind, int error = 0) const;
    SaveResult failedInFolder(SaveResult::Kind kind) const;
    QString folderPath() const;

    QString m_path;
    qint64 m_size;
    DocumentWriter::PieceSource m_source;
    DocumentWriter::StepObserver m_observer;
    DocumentWriter::CallFaults m_faults;

    bool m_exists = false;
    UniqueFd m_target; // the existing file, read and write
    struct stat m_before = {};
    UniqueFd m_dir;      // the folder the file is (or will be) in
    QByteArray m_name;   // its name there
    QByteArray m_real;   // its real path, symbolic links resolved
    QByteArray m_folder; // the folder's path as found
};
