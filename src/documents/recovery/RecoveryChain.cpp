#include "documents/recovery/RecoveryChain.h"

#include "documents/recovery/RecoveryFile.h"
#include "documents/recovery/RecoveryStore.h"
#include "text/TextDocument.h"

#include <QFile>
#include <QFileInfo>

#include <map>
#include <new>

namespace {

struct JournalHeader
{
    QString path;
    RecoveryJournal::Header header;
    bool readable = false;
    QDateTime modified;
};

// Whether the file still stands as it did when the journal started on it.
bool fileStillAsItWas(const RecoveryJournal::Header &header)
{
    const QFileInfo file(header.baseFile);
    return file.isFile() && file.size() == header.baseFileSize &&
           file.lastModified().toMSecsSinceEpoch() == header.baseFileModified &&
           header.baseLength <= header.baseFileSize;
}

} // namespace

RecoveryChain RecoveryChain::inspect(const QString &snapshotPath)
{
    RecoveryChain chain;
    std::map<quint64, JournalHeader> journals;
    for (const RecoveryStore::Journal &journal : RecoveryStore::journalsOf(snapshotPath)) {
        JournalHeader found;
        found.path = journal.path;
        QFile file(journal.path);
        if (file.open(QIODevice::ReadOnly)) {
            const RecoveryJournal::Read read = RecoveryJournal::readHeader(file);
            found.readable = read.end == RecoveryJournal::End::Whole &&
                             read.header.generation == journal.generation;
            found.header = read.header;
        }
        found.modified = QFileInfo(journal.path).lastModified();
        journals[journal.generation] = found;
    }

    RecoveryFile::Contents snapshot;
    const bool hasSnapshot = QFileInfo::exists(snapshotPath);
    if (hasSnapshot) {
        snapshot = RecoveryFile::read(snapshotPath, false);
        if (!snapshot.ok())
            chain.m_unusable.append(snapshotPath);
    }

    // The newest generation with a base.
    bool found = false;
    quint64 start = 0;
    if (hasSnapshot && snapshot.ok()) {
        found = true;
        start = snapshot.generation;
        chain.m_base = BaseKind::Snapshot;
        chain.m_basePath = snapshotPath;
        chain.m_currentFile = snapshot.currentFile;
        chain.m_writtenAt = snapshot.writtenAt;
    }
    for (auto it = journals.rbegin(); it != journals.rend(); ++it) {
        const JournalHeader &journal = it->second;
        if (found && it->first <= start)
            break;
        if (!journal.readable || journal.header.chained ||
            journal.header.base == RecoveryJournal::Base::Snapshot)
            continue;
        if (journal.header.base == RecoveryJournal::Base::File && !fileStillAsItWas(journal.header))
            continue;
        found = true;
        start = it->first;
        chain.m_base =
            journal.header.base == RecoveryJournal::Base::Empty ? BaseKind::Empty : BaseKind::File;
        chain.m_basePath = journal.header.baseFile;
        chain.m_baseLength = journal.header.baseLength;
        chain.m_currentFile = journal.header.currentFile;
        chain.m_writtenAt = QDateTime();
        break;
    }
    if (!found)
        chain.m_base = BaseKind::None;
    chain.m_baseGeneration = start;

    // The journals from the base on, one generation after another.
    quint64 next = start;
    for (auto it = journals.find(start); found && it != journals.end() && it->first == next;
         ++it, ++next) {
        const JournalHeader &journal = it->second;
        bool fits = journal.readable;
        if (fits && it->first == start) {
            // A snapshot's journal starts on it, fresh or going on from the one before;
            // a journal that starts on the empty text or a file is the base itself.
            fits = chain.m_base != BaseKind::Snapshot || journal.header.chained ||
                   journal.header.base == RecoveryJournal::Base::Snapshot;
        } else if (fits) {
            fits = journal.header.chained;
        }
        if (!fits)
            break;
        chain.m_journals.append(journal.path);
        chain.m_generations.append(it->first);
        chain.m_currentFile = journal.header.currentFile;
        if (!chain.m_writtenAt.isValid() || journal.modified > chain.m_writtenAt)
            chain.m_writtenAt = journal.modified;
    }
    // Journals from the base on that cannot be replayed hold text that cannot come back:
    // told. Older ones were superseded by the base.
    for (const auto &[generation, journal] : journals) {
        if ((!found || generation >= start) && !chain.m_journals.contains(journal.path))
            chain.m_unusable.append(journal.path);
    }
    if (!chain.m_writtenAt.isValid())
        chain.m_writtenAt = QFileInfo(snapshotPath).lastModified();
    return chain;
}

RecoveryChain::Replayed RecoveryChain::replay(TextDocument &document) const
{
    Replayed replayed;
    for (int i = 0; i < m_journals.size(); ++i) {
        const QString &path = m_journals.at(i);
        QFile file(path);
        RecoveryJournal::Read read;
        if (file.open(QIODevice::ReadOnly)) {
            read = RecoveryJournal::read(
                file,
                [&document](const RecoveryJournal::Header &header) {
                    return header.baseLength == document.length();
                },
                [&document](const RecoveryJournal::Record &record) {
                    const qint64 length = document.length();
                    // Checked by subtraction: the numbers come from the file.
                    if (record.position > length || record.removed > length - record.position)
                        return false;
                    try {
                        document.setSelection(record.position, record.position + record.removed);
                        document.setSelText(record.inserted);
                    } catch (const std::bad_alloc &) {
                        return false;
                    }
                    return true;
                });
        } else {
            read.end = RecoveryJournal::End::ReadFailed;
        }
        const bool last = i + 1 == m_journals.size();
        // A torn last record is what a kill during its append leaves: dropped quietly.
        // Anywhere but in the last journal it means the next one cannot follow on.
        if (read.end == RecoveryJournal::End::Whole ||
            (read.end == RecoveryJournal::End::TornTail && last)) {
            replayed.lastJournal = path;
            replayed.lastGeneration = m_generations.at(i);
            replayed.lastJournalWholeBytes = read.wholeBytes;
            replayed.lastJournalTorn = read.end == RecoveryJournal::End::TornTail;
            continue;
        }
        replayed.damaged = path;
        replayed.unread = m_journals.mid(i + 1);
        if (read.records > 0) {
            // Its whole records came back: the text goes on from the last of them.
            replayed.lastJournal = path;
            replayed.lastGeneration = m_generations.at(i);
            replayed.lastJournalWholeBytes = read.wholeBytes;
            replayed.lastJournalTorn = false;
        }
        break;
    }
    return replayed;
}
