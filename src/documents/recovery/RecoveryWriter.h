// Writes recovery snapshots on a worker thread of its own, so that typing never waits
// for the disk. The worker only reads the snapshot it was handed (a shared, unchanging
// copy of the document's chunks) and drops it; the result comes back to the owner's
// thread by a queued signal. At most one write is in flight at a time.
#pragma once

#include "text/TextSnapshot.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <memory>
#include <mutex>

class RecoveryWriter : public QObject
{
    Q_OBJECT

public:
    explicit RecoveryWriter(QObject *parent = nullptr);
    // Lets the write in flight finish (it may be the last copy of the text), then stops.
    ~RecoveryWriter() override;

    bool isBusy() const { return m_busy; }

    // Starts writing the snapshot to path on the worker; finished() tells the outcome.
    // Returns false (and starts nothing) while another write is in flight.
    bool write(const QString &path, const QString &currentFile, const TextSnapshot &text);
    // Writes on the calling thread at once, after stopping the write in flight (this one
    // is newer). Returns the empty text, or why it could not be written.
    QString writeNow(const QString &path, const QString &currentFile, const TextSnapshot &text);
    // Stops the write in flight and waits until it has stopped: afterwards none of it
    // reaches the disk, and an earlier snapshot there stays as it was.
    void stop();

Q_SIGNALS:
    // A write started by write() has ended: error is empty when the snapshot is on the
    // disk; stopped is true when stop() or writeNow() broke it off.
    void finished(const QString &path, const QString &error, bool stopped);

private:
    QString writeLocked(quint64 ticket, const QString &path, const QString &currentFile,
                        const TextSnapshot &text);
    void onFinished(const QString &path, const QString &error, bool stopped);

    QThread m_thread;
    std::unique_ptr<QObject> m_worker; // lives in m_thread; runs the queued writes
    std::mutex m_writing;              // held by whoever writes a snapshot file
    // Every write has a ticket; one whose ticket is below this is broken off.
    std::atomic<quint64> m_stopBelow{0};
    quint64 m_nextTicket = 1;
    bool m_busy = false;
};
