// Writes recovery snapshots on a worker thread of its own, so that typing never waits
// for the disk. The worker only reads the snapshot it was handed (a shared, unchanging
// copy of the document's chunks) and drops it; the result comes back to the owner's
// thread by an event. At most one write is in flight at a time.
//
// Every hand-over between the two threads goes through the standard mutex and condition
// variable below, so that what each thread sees of the other's work is ordered by them,
// and a thread checker sees that it is. The worker makes no Qt object: the event that
// brings the outcome back is made on the owner's thread, handed over with the job.
#pragma once

#include "text/TextSnapshot.h"

#include <QEvent>
#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

class RecoveryWriter : public QObject
{
    Q_OBJECT

public:
    explicit RecoveryWriter(QObject *parent = nullptr);
    // Lets the write in flight, and one handed over but not yet begun, finish (either
    // may be the last copy of the text), then stops the worker.
    ~RecoveryWriter() override;

    bool isBusy() const { return m_busy; }
    // False when no worker thread could be started: write() then writes on the calling
    // thread.
    bool hasWorker() const { return m_worker.joinable(); }

    // Starts writing the snapshot to path on the worker; finished() tells the outcome.
    // Returns false (and starts nothing) while another write is in flight.
    bool write(const QString &path, const QString &currentFile, const TextSnapshot &text);
    // Writes on the calling thread at once, after stopping the write in flight (this one
    // is newer). Returns the empty text, or why it could not be written.
    QString writeNow(const QString &path, const QString &currentFile, const TextSnapshot &text);
    // Stops the write in flight and waits until it has stopped: afterwards none of it
    // reaches the disk, and an earlier snapshot there stays as it was.
    void stop();

protected:
    bool event(QEvent *event) override;

Q_SIGNALS:
    // A write started by write() has ended: error is empty when the snapshot is on the
    // disk; stopped is true when stop() or writeNow() broke it off.
    void finished(const QString &path, const QString &error, bool stopped);

private:
    struct Job
    {
        quint64 ticket = 0;
        QString path;
        QString currentFile;
        TextSnapshot text;
        QEvent *done = nullptr; // posted back to this object once the job is done
    };
    struct Outcome
    {
        QString path;
        QString error;
        bool stopped = false;
    };

    static QEvent::Type doneEventType();
    void run(); // the worker's loop
    Outcome perform(const Job &job);
    QString writeLocked(quint64 ticket, const QString &path, const QString &currentFile,
                        const TextSnapshot &text);
    // On the owner's thread: takes the outcome the worker left and tells it.
    void deliver();

    std::mutex m_state; // guards the members up to m_quit, between the two threads
    std::condition_variable m_wake;
    std::optional<Job> m_job;
    std::optional<Outcome> m_outcome;
    bool m_quit = false;

    std::mutex m_writing; // held by whoever writes a snapshot file
    // Every write has a ticket; one whose ticket is below this is broken off.
    std::atomic<quint64> m_stopBelow{0};
    quint64 m_nextTicket = 1;
    bool m_busy = false;
    std::thread m_worker; // last: it starts once everything above is there
};
