// What one instance's unsaved text on the disk comes back as: a base (its snapshot, the
// empty text, or a file as it stood) and the journals that follow it, in order. Found
// from the files' headers alone; the base is read by the caller (through the loader, into
// the blocks a document takes over), then replay() applies the journals' records to it.
//
// The newest generation that has a base decides: a snapshot of that generation, or a
// journal that starts on the empty text or on a file still as it was. Its journal and
// those that go on from it, one generation after another, are replayed; a journal that
// cannot be read is told and kept, and the records before the damage still count.
#pragma once

#include "documents/recovery/RecoveryJournal.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class TextDocument;

class RecoveryChain
{
public:
    enum class BaseKind
    {
        None, // nothing to restore from
        Snapshot,
        Empty,
        File,
    };

    // Looks at the files of the instance whose snapshot path is given.
    static RecoveryChain inspect(const QString &snapshotPath);

    bool usable() const { return m_base != BaseKind::None; }
    BaseKind base() const { return m_base; }
    // The snapshot, or the file whose first baseLength() bytes are the base.
    QString basePath() const { return m_basePath; }
    qint64 baseLength() const { return m_baseLength; }
    QString currentFile() const { return m_currentFile; }
    QDateTime writtenAt() const { return m_writtenAt; }
    // The journals to replay, oldest first.
    QStringList journals() const { return m_journals; }
    // Files of the instance that hold text and cannot be used: a damaged snapshot, or a
    // journal that is damaged, or whose base has gone or changed.
    QStringList unusable() const { return m_unusable; }
    bool nothingKept() const { return !usable() && m_unusable.isEmpty(); }

    struct Replayed
    {
        // The journal where reading stopped on damage (its records before it count),
        // empty when every journal was read to its end.
        QString damaged;
        QStringList unread; // journals after the damage, not applied
        // The last journal whose records came back, and the bytes of its whole records:
        // a torn last record, or the damage, lies beyond them.
        QString lastJournal;
        quint64 lastGeneration = 0;
        qint64 lastJournalWholeBytes = 0;
        bool lastJournalTorn = false;
        // Where restoreInto() kept what could not be replayed, for the user.
        QStringList keptAside;
    };
    // Applies the journals' records to document, which holds the base. A record that
    // does not fit the text, or for which memory runs out, counts as damage.
    Replayed replay(TextDocument &document) const;
    // The generation of the base (of its snapshot, or of the journal that starts on it).
    quint64 baseGeneration() const { return m_baseGeneration; }

private:
    BaseKind m_base = BaseKind::None;
    QString m_basePath;
    qint64 m_baseLength = 0;
    quint64 m_baseGeneration = 0;
    QString m_currentFile;
    QDateTime m_writtenAt;
    QStringList m_journals;
    QList<quint64> m_generations; // of m_journals
    QStringList m_unusable;
};
