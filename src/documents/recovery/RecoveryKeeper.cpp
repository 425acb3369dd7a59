#include "documents/recovery/RecoveryKeeper.h"

#include "documents/recovery/RecoveryMessages.h"

#include "documents/recovery/RecoveryWriter.h"

#include <QDir>
#include <QLockFile>

RecoveryKeeper::RecoveryKeeper(const QString &folder, QObject *parent)
    : QObject(parent), m_store(folder), m_path(m_store.newSnapshotPath()),
      m_writer(std::make_unique<RecoveryWriter>())
{
    m_quiet.setSingleShot(true);
    m_ceiling.setSingleShot(true);
    setDelays(kQuietDelay, kCeilingDelay);
    connect(&m_quiet, &QTimer::timeout, this, &RecoveryKeeper::due);
    connect(&m_ceiling, &QTimer::timeout, this, &RecoveryKeeper::due);
    connect(m_writer.get(), &RecoveryWriter::finished, this, &RecoveryKeeper::onWriterFinished);
}

RecoveryKeeper::~RecoveryKeeper() = default;

void RecoveryKeeper::setDelays(std::chrono::milliseconds quiet, std::chrono::milliseconds ceiling)
{
    m_quiet.setInterval(quiet);
    m_ceiling.setInterval(ceiling);
}

bool RecoveryKeeper::isWriting() const
{
    return m_writer->isBusy();
}

void RecoveryKeeper::documentChanged()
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
    QString reason = m_store.prepare();
    if (reason.isEmpty()) {
        m_lock = RecoveryStore::lock(m_path, &reason);
        if (m_lock)
            return true;
    }
    failed(reason);
    return false;
}

void RecoveryKeeper::failed(const QString &reason)
{
    if (m_told)
        return;
    m_told = true;
    Q_EMIT cannotWrite(RecoveryMessages::cannotKeep(m_store.folder(), reason));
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
    if (prepare())
        m_writer->write(m_path, currentFile, text);
}

bool RecoveryKeeper::writeNow(const TextSnapshot &text, const QString &currentFile)
{
    m_quiet.stop();
    m_ceiling.stop();
    m_pending = false;
    if (!prepare())
        return false;
    const QString error = m_writer->writeNow(m_path, currentFile, text);
    if (!error.isEmpty()) {
        failed(error);
        return false;
    }
    Q_EMIT written(m_path);
    return true;
}

void RecoveryKeeper::onWriterFinished(const QString &path, const QString &error, bool stopped)
{
    if (!stopped) {
        if (error.isEmpty())
            Q_EMIT written(path);
        else
            failed(error);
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
    if (!m_lock)
        return; // nothing of ours was ever written
    RecoveryStore::remove(m_path);
    m_lock.reset();
}

RecoveryKeeper::Found RecoveryKeeper::takeOverNewest()
{
    return look(true);
}

void RecoveryKeeper::giveBack()
{
    m_writer->stop();
    m_lock.reset();
    m_path = m_store.newSnapshotPath();
}

RecoveryKeeper::Found RecoveryKeeper::waiting()
{
    return look(false);
}

RecoveryKeeper::Found RecoveryKeeper::look(bool takeOver)
{
    Found found;
    for (const QString &path : m_store.orphans()) {
        if (!found.path.isEmpty()) {
            ++found.othersWaiting;
            continue;
        }
        // Held while it is read, so that another instance starting now cannot take it too.
        std::unique_ptr<QLockFile> lock = RecoveryStore::lock(path);
        if (!lock)
            continue;
        RecoveryFile::Contents contents = RecoveryFile::read(path, takeOver);
        if (!contents.ok()) {
            found.unreadable.append(path);
            continue;
        }
        found.path = path;
        found.newest = contents;
        if (takeOver && !m_lock) {
            m_path = path;
            m_lock = std::move(lock);
        }
    }
    return found;
}
