// Writes recovery snapshots on a worker thread of its own, so that typing never waits
// for the disk. The worker only reads the snapshot it was handed (a shared, unchanging
// copy of the document's chunks) and drops it; the result comes back to the owner's
// thread by an event. At most one write is in flight at a time.
//
// Without a worker (none could be started, or it died) every write happens on the
// owner's thread instead, told the same way; workerLost() says so once.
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
    // What tests make go wrong with the worker.
    enum class Fault
    {
        None,
        NoThread,      // as when no thread can be started
        DiesAtNextJob, // the worker ends in the middle of its next job
    };

    explicit RecoveryWriter(Fault fault = Fault::None, QObject *parent = nullptr);
    // Lets the write in flight, and one handed over but not yet begun, finish (either
    // may be the last copy of the text), then stops the worker.
    ~RecoveryWriter() override;

    bool isBusy() const { return m_busy; }
    // False when no worker thread runs: write() then writes on the calling thread.
    bool hasWorker() const;

    // Starts writing the snapshot to path on the worker; finished() tells the outcome.
    // Returns false (and starts nothing) while another write is in flight.
    bool write(const QString &path, const QString &currentFile, quint64 generation,
               const TextSnapshot &text);
    // Writes on the calling thread at once, after stopping the write in flight (this one
    // is newer). Returns the empty text, or why it could not be written.
    QString writeNow(const QString &path, const QString &currentFile, quint64 generation,
                     const TextSnapshot &text);
    // Stops the write in flight and waits until it has stopped: afterwards none of it
    // reaches the disk, and an earlier snapshot there stays as it was.
    void stop();
    // Waits until the write in flight has ended, and tells it (finished()).
    void finishPending();

protected:
    bool event(QEvent *event) override;

Q_SIGNALS:
    // A write started by write() has ended: error is empty when the snapshot is on the
    // disk; stopped is true when stop() or writeNow() broke it off.
    void finished(const QString &path, quint64 generation, const QString &error, bool stopped);
    // The worker is gone (or never was): writes happen on the owner's thread from now on.
    void workerLost();

private:
    struct Job
    {
        quint64 ticket = 0;
        QString path;
        QString currentFile;
        quint64 generation = 0;
        TextSnapshot text;
        QEvent *done = nullptr; // posted back to this object once the job is done
    };
    struct Outcome
    {
        QString path;
        quint64 generation = 0;
        QString error;
        bool stopped = false;
        std::optional<Job> undone; // the worker died before it wrote this one
    };

    static QEvent::Type doneEventType();
    void run(); // the worker's loop
    Outcome perform(const Job &job);
    QString writeLocked(quint64 ticket, const QString &path, const QString &currentFile,
                        quint64 generation, const TextSnapshot &text);
    // On the owner's thread: takes the outcome the worker left and tells it.
    void deliver();
    void loseWorker();

    std::mutex m_state; // guards the members up to m_dead, between the two threads
    std::condition_variable m_wake;
    std::condition_variable m_delivered;
    std::optional<Job> m_job;
    std::optional<Outcome> m_outcome;
    bool m_quit = false;
    bool m_dead = false; // the worker's loop has ended by a failure

    std::mutex m_writing; // held by whoever writes a snapshot file
    // Every write has a ticket; one whose ticket is below this is broken off.
    std::atomic<quint64> m_stopBelow{0};
    quint64 m_nextTicket = 1;
    bool m_busy = false;
    bool m_toldLost = false;
    Fault m_fault;
    std::thread m_worker; // last: it starts once everything above is there
};
