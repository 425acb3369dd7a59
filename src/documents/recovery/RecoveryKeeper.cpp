#include "documents/recovery/RecoveryKeeper.h"

#include "documents/recovery/PrivateFile.h"
#include "documents/recovery/RecoveryJournalWriter.h"
#include "documents/recovery/RecoveryLock.h"
#include "documents/recovery/RecoveryMessages.h"
#include "text/TextDocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

RecoveryKeeper::Base RecoveryKeeper::Base::empty()
{
    Base base;
    base.kind = RecoveryJournal::Base::Empty;
    return base;
}

RecoveryKeeper::Base RecoveryKeeper::Base::ofFile(const QString &path, qint64 length)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() < length || length < 0)
        return unknown();
    Base base;
    base.kind = RecoveryJournal::Base::File;
    base.file = info.absoluteFilePath();
    base.length = length;
    base.fileSize = info.size();
    base.fileModified = info.lastModified().toMSecsSinceEpoch();
    return base;
}

RecoveryKeeper::RecoveryKeeper(const QString &folder, QObject *parent)
    : RecoveryKeeper(folder, Faults(), parent)
{}

RecoveryKeeper::RecoveryKeeper(const QString &folder, const Faults &faults, QObject *parent)
    : QObject(parent), m_store(folder), m_path(m_store.newSnapshotPath()),
      m_writer(std::make_unique<RecoveryWriter>(faults.writer)),
      m_journal(std::make_unique<RecoveryJournalWriter>(!faults.noSyncThread))
{
    m_quiet.setSingleShot(true);
    m_ceiling.setSingleShot(true);
    setDelays(kQuietDelay, kCeilingDelay);
    connect(&m_quiet, &QTimer::timeout, this, &RecoveryKeeper::due);
    connect(&m_ceiling, &QTimer::timeout, this, &RecoveryKeeper::due);
    m_syncTimer.setInterval(RecoveryJournalWriter::kSyncInterval);
    connect(&m_syncTimer, &QTimer::timeout, this, &RecoveryKeeper::keepSyncing);
    connect(m_writer.get(), &RecoveryWriter::finished, this, &RecoveryKeeper::onWriterFinished);
    connect(m_writer.get(), &RecoveryWriter::workerLost, this, &RecoveryKeeper::updateKeeping);
    if (!m_journal->hasSyncThread())
        QTimer::singleShot(0, this, &RecoveryKeeper::updateKeeping);
}

RecoveryKeeper::~RecoveryKeeper()
{
    // The write in flight may be the only copy of what the journal no longer holds.
    m_writer->finishPending();
}

void RecoveryKeeper::setDelays(std::chrono::milliseconds quiet, std::chrono::milliseconds ceiling)
{
    m_quiet.setInterval(quiet);
    m_ceiling.setInterval(ceiling);
}

void RecoveryKeeper::setJournalBounds(int records, qint64 bytes)
{
    m_recordBound = records;
    m_byteBound = bytes;
}

QString RecoveryKeeper::journalPath() const
{
    return m_journal->isOpen() ? m_journal->path() : QString();
}

bool RecoveryKeeper::isWriting() const
{
    return m_writer->isBusy();
}

void RecoveryKeeper::scheduleSnapshot()
{
    m_quiet.start();
    if (!m_ceiling.isActive())
        m_ceiling.start();
}

void RecoveryKeeper::due()
{
    m_quiet.stop();
    m_ceiling.stop();
    if (m_writer->isBusy()) {
        m_pending = true;
        return;
    }
    Q_EMIT snapshotDue();
}

bool RecoveryKeeper::prepare()
{
    if (m_lock)
        return true;
    using Kind = UserFolders::PrivateFolder::Kind;
    const UserFolders::PrivateFolder folder = m_store.prepare();
    switch (folder.kind) {
    case Kind::Ready:
    case Kind::Missing:
        break;
    case Kind::NotAFolder:
        failed(RecoveryMessages::notAFolder(m_store.folder()));
        return false;
    case Kind::NotOurs:
        failed(RecoveryMessages::notOurFolder(m_store.folder()));
        return false;
    case Kind::CannotMake:
        failed(RecoveryMessages::folderCannotBeMade(m_store.folder()));
        return false;
    case Kind::CannotTighten:
        failed(RecoveryMessages::folderCannotBeMadePrivate(m_store.folder()));
        return false;
    }
    RecoveryLock::Attempt attempt = RecoveryStore::lock(m_path);
    if (attempt.outcome == RecoveryLock::Outcome::Locked) {
        m_lock = std::move(attempt.lock);
        return true;
    }
    failed(attempt.outcome == RecoveryLock::Outcome::HeldElsewhere
               ? RecoveryMessages::keptByAnotherInstance()
               : RecoveryMessages::lockCannotBeMade(RecoveryStore::lockPath(m_path)));
    return false;
}

void RecoveryKeeper::failed(const QString &reason)
{
    m_failing = true;
    updateKeeping();
    if (m_told)
        return;
    m_told = true;
    Q_EMIT cannotWrite(RecoveryMessages::cannotKeep(m_store.folder(), reason));
}

void RecoveryKeeper::updateKeeping()
{
    Keeping now = Keeping::Normally;
    if (m_failing)
        now = Keeping::Not;
    else if (!m_writer->hasWorker() || !m_journal->hasSyncThread())
        now = Keeping::Slowly;
    if (now == m_keeping)
        return;
    m_keeping = now;
    Q_EMIT keepingChanged(now);
}

bool RecoveryKeeper::journalOutgrown(qint64 textLength) const
{
    return m_journal->records() > m_recordBound ||
           m_journal->bytes() > std::max(m_byteBound, textLength / 4);
}

void RecoveryKeeper::documentReplaced(const Base &base)
{
    endJournal();
    m_base = base;
}

void RecoveryKeeper::documentChanged(const TextDocument &document, const TextChange &change,
                                     const QString &currentFile)
{
    if (m_replaying)
        return;
    m_currentFile = currentFile;
    if (change.wholeText) {
        // Nothing is known of the new text until the owner says what it is.
        endJournal();
        m_base = Base::unknown();
        return;
    }
    if (m_failing && !m_journal->isOpen()) {
        // Tried again once the typing pauses, not at every key.
        scheduleSnapshot();
        return;
    }
    if (!m_journal->isOpen()) {
        startChain(document, change);
    } else {
        const int error =
            m_journal->append(document, change.position, change.removed, change.inserted);
        if (error != 0) {
            journalFailed(error);
            return;
        }
        if (!m_journal->hasSyncThread())
            (void)m_journal->syncIfDue(); // a failed sync is met again by the next one
    }
    if (m_journal->isOpen() && journalOutgrown(document.length()))
        due();
}

bool RecoveryKeeper::startChain(const TextDocument &document, const TextChange &change)
{
    if (!prepare())
        return false;
    // The document's length before this edit, which the base must have.
    const qint64 before = document.length() - change.inserted + change.removed;
    RecoveryJournal::Header header;
    header.currentFile = m_currentFile;
    header.baseLength = before;
    header.base = m_base.kind;
    header.baseFile = m_base.file;
    header.baseFileSize = m_base.fileSize;
    header.baseFileModified = m_base.fileModified;
    const bool committedSnapshot =
        m_base.kind == RecoveryJournal::Base::Snapshot && m_base.generation != 0;
    const bool known = (m_base.kind != RecoveryJournal::Base::Snapshot || committedSnapshot) &&
                       m_base.length == before;
    // An older document's snapshot may still be on its way: it is no base of this one.
    m_writer->stop();
    m_writingGeneration = 0;
    if (known) {
        header.generation = committedSnapshot ? m_base.generation : m_nextGeneration++;
        if (!startJournal(header))
            return false;
        const int error =
            m_journal->append(document, change.position, change.removed, change.inserted);
        if (error != 0)
            return journalFailed(error);
        if (!committedSnapshot) {
            // What was kept of an earlier document is superseded.
            QFile::remove(m_path);
            RecoveryStore::removeJournalsBelow(m_path, header.generation);
        }
        if (m_base.kind == RecoveryJournal::Base::File) {
            // The file may change under the journal: a snapshot soon frees it of that.
            scheduleSnapshot();
        }
        return true;
    }
    // Nothing on the disk holds the text before the edit: a snapshot of the text after
    // it becomes the base, at once when it is small, else in the background.
    const quint64 generation = m_nextGeneration++;
    const TextSnapshot text = document.snapshot();
    header.generation = generation;
    header.base = RecoveryJournal::Base::Snapshot;
    header.baseLength = text.length();
    header.baseFile.clear();
    if (text.length() <= kSnapshotAtOnce) {
        const QString error = m_writer->writeNow(m_path, m_currentFile, generation, text);
        if (!error.isEmpty()) {
            failed(error);
            return false;
        }
        RecoveryStore::removeJournalsBelow(m_path, generation);
        if (!startJournal(header))
            return false;
        m_failing = false;
        updateKeeping();
        Q_EMIT written(m_path);
        return true;
    }
    if (!startJournal(header))
        return false;
    m_writingGeneration = generation;
    m_writer->write(m_path, m_currentFile, generation, text);
    return true;
}

bool RecoveryKeeper::startJournal(const RecoveryJournal::Header &header)
{
    const int error =
        m_journal->start(RecoveryStore::journalPath(m_path, header.generation), header);
    if (error != 0)
        return journalFailed(error);
    if (!m_journal->hasSyncThread())
        m_syncTimer.start();
    return true;
}

bool RecoveryKeeper::journalFailed(int error)
{
    // The records so far stay; the next attempt starts again from a snapshot.
    endJournal();
    m_base = Base::unknown();
    failed(RecoveryMessages::journalCannotBeWritten(qt_error_string(error)));
    return false;
}

void RecoveryKeeper::endJournal()
{
    m_syncTimer.stop();
    (void)m_journal->finish();
}

void RecoveryKeeper::keepSyncing()
{
    if (!m_journal->isOpen()) {
        m_syncTimer.stop();
        return;
    }
    (void)m_journal->syncIfDue();
}

void RecoveryKeeper::write(const TextSnapshot &text, const QString &currentFile)
{
    m_quiet.stop();
    m_ceiling.stop();
    if (m_writer->isBusy()) {
        m_pending = true;
        return;
    }
    m_pending = false;
    m_currentFile = currentFile;
    if (!prepare())
        return;
    // The journal so far ends with this text; the next one goes on from it, and holds
    // what follows while the snapshot is on its way.
    const quint64 generation = m_nextGeneration++;
    RecoveryJournal::Header header;
    header.generation = generation;
    header.chained = m_journal->isOpen();
    header.base = RecoveryJournal::Base::Snapshot;
    header.baseLength = text.length();
    header.currentFile = currentFile;
    if (!startJournal(header))
        return;
    m_writingGeneration = generation;
    m_writer->write(m_path, currentFile, generation, text);
}

bool RecoveryKeeper::writeNow(const TextSnapshot &text, const QString &currentFile)
{
    m_quiet.stop();
    m_ceiling.stop();
    m_pending = false;
    m_currentFile = currentFile;
    if (!prepare())
        return false;
    // The journal first: once synced, the text is on the disk whatever happens next.
    const bool journalHeld = m_journal->isOpen() && !m_failing;
    const bool journalSynced = m_journal->finish() == 0 && journalHeld;
    const quint64 generation = m_nextGeneration++;
    const QString error = m_writer->writeNow(m_path, currentFile, generation, text);
    m_writingGeneration = 0;
    if (!error.isEmpty()) {
        if (journalSynced)
            return true; // the journal holds it; the snapshot was only a shortcut
        failed(error);
        return false;
    }
    RecoveryStore::removeJournalsBelow(m_path, generation + 1);
    m_base = Base::unknown();
    m_base.generation = generation;
    m_base.length = text.length();
    m_failing = false;
    updateKeeping();
    Q_EMIT written(m_path);
    return true;
}

void RecoveryKeeper::onWriterFinished(const QString &path, quint64 generation, const QString &error,
                                      bool stopped)
{
    if (!stopped && generation == m_writingGeneration) {
        m_writingGeneration = 0;
        if (error.isEmpty()) {
            // The snapshot holds everything the journals before it did.
            RecoveryStore::removeJournalsBelow(path, generation);
            m_failing = false;
            updateKeeping();
            Q_EMIT written(path);
        } else {
            failed(error);
        }
    }
    if (m_pending) {
        m_pending = false;
        Q_EMIT snapshotDue();
    }
}

void RecoveryKeeper::discard()
{
    m_quiet.stop();
    m_ceiling.stop();
    m_pending = false;
    m_writer->stop();
    m_writingGeneration = 0;
    endJournal();
    m_base = Base::unknown();
    if (!m_lock)
        return; // nothing of ours was ever written
    RecoveryStore::remove(m_path);
    m_lock->releaseAndRemove();
    m_lock.reset();
}

RecoveryKeeper::Found RecoveryKeeper::takeOverNewest()
{
    return look(true);
}

void RecoveryKeeper::giveBack()
{
    m_writer->stop();
    endJournal();
    m_lock.reset();
    m_path = m_store.newSnapshotPath();
    m_base = Base::unknown();
}

RecoveryKeeper::Found RecoveryKeeper::waiting()
{
    return look(false);
}

RecoveryKeeper::Found RecoveryKeeper::look(bool takeOver)
{
    Found found;
    // Another user's folder may hold anything: nothing from it is offered as ours.
    const UserFolders::PrivateFolder folder = m_store.inspect();
    if (!folder.ready())
        return found;
    for (const QString &path : m_store.orphans()) {
        // Held while it is looked at, so that another instance starting now cannot take
        // it too.
        RecoveryLock::Attempt attempt = RecoveryStore::lock(path);
        if (attempt.outcome != RecoveryLock::Outcome::Locked)
            continue;
        const RecoveryChain chain = RecoveryChain::inspect(path);
        if (chain.nothingKept()) {
            // The lock and perhaps a write cut short, of a run that kept no text.
            if (takeOver) {
                RecoveryStore::remove(path);
                attempt.lock->releaseAndRemove();
            }
            continue;
        }
        if (!chain.usable() || !found.path.isEmpty()) {
            found.unreadable.append(chain.unusable());
            if (chain.usable())
                ++found.othersWaiting;
            continue;
        }
        found.path = path;
        found.chain = chain;
        if (takeOver && !m_lock) {
            // What of it cannot come back is told once it has been kept aside.
            m_path = path;
            m_lock = std::move(attempt.lock);
        } else {
            found.unreadable.append(chain.unusable());
        }
    }
    return found;
}

RecoveryChain::Replayed RecoveryKeeper::restoreInto(TextDocument &document, const Found &found)
{
    m_replaying = true;
    RecoveryChain::Replayed replayed = found.chain.replay(document);
    m_replaying = false;
    m_currentFile = found.chain.currentFile();

    // What cannot be replayed is kept for the user where nothing of ours removes it.
    QStringList aside = replayed.unread + found.chain.unusable();
    if (!replayed.damaged.isEmpty() && replayed.lastJournal != replayed.damaged)
        aside.prepend(replayed.damaged);
    for (const QString &path : aside) {
        const QString kept = RecoveryStore::keptAsidePath(path);
        if (QFile::rename(path, kept))
            replayed.keptAside.append(kept);
    }
    if (!replayed.damaged.isEmpty() && replayed.lastJournal == replayed.damaged) {
        // A copy of the damaged journal is kept; the journal itself ends with its last
        // whole record and goes on from there.
        const QString kept = RecoveryStore::keptAsidePath(replayed.damaged);
        QFile::remove(kept);
        if (QFile::copy(replayed.damaged, kept))
            replayed.keptAside.prepend(kept);
    }
    if (!replayed.lastJournal.isEmpty() &&
        (replayed.lastJournalTorn || replayed.lastJournal == replayed.damaged)) {
        PrivateFile journal;
        if (journal.open(replayed.lastJournal, PrivateFile::Mode::Append) == 0)
            (void)journal.truncate(replayed.lastJournalWholeBytes);
    }

    if (replayed.lastJournal.isEmpty()) {
        // Only the base came back: the next edit starts a journal on it.
        switch (found.chain.base()) {
        case RecoveryChain::BaseKind::Snapshot:
            m_base = Base::unknown();
            m_base.generation = found.chain.baseGeneration();
            m_base.length = document.length();
            break;
        case RecoveryChain::BaseKind::Empty:
            m_base = Base::empty();
            break;
        case RecoveryChain::BaseKind::File:
        case RecoveryChain::BaseKind::None:
            m_base = Base::ofFile(found.chain.basePath(), found.chain.baseLength());
            break;
        }
        m_nextGeneration = found.chain.baseGeneration() + 1;
        return replayed;
    }
    // The records from here on go on the chain that was replayed.
    m_nextGeneration = replayed.lastGeneration + 1;
    RecoveryJournal::Header header;
    header.generation = m_nextGeneration++;
    header.chained = true;
    header.base = RecoveryJournal::Base::Snapshot;
    header.baseLength = document.length();
    header.currentFile = m_currentFile;
    if (startJournal(header))
        scheduleSnapshot(); // a snapshot soon makes the chain short again
    return replayed;
}
