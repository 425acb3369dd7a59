// One save of a document file on Windows: the replacement that DocumentWriter promises,
// through a temporary file that ReplaceFileW puts in the target's place, so that the
// file keeps its attributes, security, streams, creation time and short name; and the
// in-place rewrite behind a backup, for a file with other names and wherever
// ReplaceFileW cannot work. Every call that reaches the disk goes through
// WindowsFileCalls. Windows only.
#pragma once

#include <QtGlobal>

#ifdef Q_OS_WIN
#include "documents/saving/DocumentWriter.h"
#include "documents/saving/SaveResult.h"
#include "documents/saving/WriteOutcome.h"

#include <QString>

#include <windows.h>

class DocumentWriterWindows
{
public:
    DocumentWriterWindows(const QString &path, qint64 size, DocumentWriter::PieceSource source,
                          DocumentWriter::StepObserver observer);

    // Saves.
    SaveResult run();

    // Only the checks that run() makes before it opens anything for writing.
    SaveResult inspect() const;

private:
    // Which file a name holds now, against the target as it was and the new file.
    enum class Holder
    {
        Earlier,
        New,
        Nothing,
        Other
    };

    SaveResult readTarget();
    SaveResult replace(bool *rewriteInstead);
    SaveResult putInPlace(const QString &temporary, bool *moved, bool *rewriteInstead);
    SaveResult afterFailedReplace(DWORD error, const QString &temporary, const QString &aside,
                                  bool *moved, bool *rewriteInstead);
    SaveResult finish(SaveResult result);
    SaveResult rewriteInPlace();
    WriteOutcome writePieces(HANDLE file) const;
    void giveTargetsLook(HANDLE temporary) const;
    SaveResult keepAttributes() const;
    Holder holderOf(const QString &name) const;
    QString temporaryName() const;
    void step(DocumentWriter::Step step) const;
    SaveResult failed(SaveResult::Kind kind, int error = 0) const;

    QString m_path;
    qint64 m_size;
    DocumentWriter::PieceSource m_source;
    DocumentWriter::StepObserver m_observer;

    QString m_folder; // the folder the file is (or will be) in
    bool m_exists = false;
    BY_HANDLE_FILE_INFORMATION m_before = {}; // the target as it was
    BY_HANDLE_FILE_INFORMATION m_new = {};    // the temporary file
};
#endif
