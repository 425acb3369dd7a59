/*
 * Writes snapshots on a worker thread, one at a time, and reports each on the owner's thread
 * through finished(). A job goes from write() to run() under m_state, and its outcome comes back
 * the same way with a posted event that leads to deliver(). m_writing is held around each file
 * write, so the worker and writeNow() never write together. Tickets rise with each request, and
 * one below m_stopBelow gives up. With no worker, or one that died, the same work is done on the
 * owner's thread.
 */
#include "documents/recovery/RecoveryWriter.h"

#include "documents/recovery/RecoveryFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTimer>

#include <stdexcept>
#include <system_error>

RecoveryWriter::RecoveryWriter(Fault fault, QObject *parent) : QObject(parent), m_fault(fault)
{
    if (fault != Fault::NoThread) {
        try {
            // Started in the body, once all members are built, because run() uses the mutexes and
            // conditions at once.
            m_worker = std::thread([this] { run(); });
        } catch (const std::system_error &) {
            // No thread to be had: writes happen on the caller's thread instead.
        }
    }
    if (!m_worker.joinable()) {
        // Told from the event loop, once the owner has connected.
        QTimer::singleShot(0, this, &RecoveryWriter::loseWorker);
    }
}

RecoveryWriter::~RecoveryWriter()
{
    if (!m_worker.joinable())
        return;
    {
        const std::lock_guard<std::mutex> lock(m_state);
        // Set under the mutex so that the worker cannot miss it between its check and its sleep. A
        // job already handed over is still written before the join returns, but its finished() is
        // not emitted: Qt drops events posted to an object that is destroyed.
        m_quit = true;
    }
    m_wake.notify_one();
    m_worker.join();
}

bool RecoveryWriter::hasWorker() const
{
    return m_worker.joinable() && !m_toldLost;
}

void RecoveryWriter::run()
{
    std::unique_lock<std::mutex> lock(m_state);
    for (;;) {
        m_wake.wait(lock, [this] { return m_job || m_quit; });
        // The job is looked at before m_quit, so quitting never drops one that waits.
        if (!m_job)
            return; // quitting, with nothing handed over
        Job job = std::move(*m_job);
        m_job.reset();
        // Let go for the length of the write, so that the owner can take m_state meanwhile.
        lock.unlock();
        Outcome outcome;
        try {
            if (m_fault == Fault::DiesAtNextJob)
                throw std::runtime_error("the worker dies");
            outcome = perform(job);
        } catch (...) {
            // Whatever ended the worker, the text it held goes back to be written by
            // the owner.
            outcome.undone = std::move(job);
            lock.lock();
            m_dead = true;
            // Read before the outcome is moved away. Once posted, the event belongs to Qt, so
            // deliver() writes the undone job without posting it again.
            QEvent *done = outcome.undone->done;
            m_outcome = std::move(outcome);
            QCoreApplication::postEvent(this, done);
            m_delivered.notify_all();
            return;
        }
        lock.lock();
        // The outcome is stored before the event is posted, so deliver() finds it when the event
        // arrives.
        m_outcome = std::move(outcome);
        QCoreApplication::postEvent(this, job.done);
        m_delivered.notify_all();
    }
}

RecoveryWriter::Outcome RecoveryWriter::perform(const Job &job)
{
    const std::lock_guard<std::mutex> writing(m_writing);
    Outcome outcome;
    outcome.path = job.path;
    outcome.generation = job.generation;
    outcome.error = writeLocked(job.ticket, job.path, job.currentFile, job.generation, job.text);
    outcome.stopped = outcome.error == RecoveryFile::stoppedError();
    return outcome;
}

bool RecoveryWriter::write(const QString &path, const QString &currentFile, quint64 generation,
                           const TextSnapshot &text)
{
    // Busy lasts until deliver() runs, not just until the file is written; a refused caller has to
    // come again after finished().
    if (m_busy)
        return false;
    m_busy = true;
    Job job{m_nextTicket++, path, currentFile, generation, text, new QEvent(doneEventType())};
    if (!hasWorker()) {
        // Written here and now; told like a write on the worker, from the event loop.
        Outcome outcome = perform(job);
        const std::lock_guard<std::mutex> lock(m_state);
        m_outcome = std::move(outcome);
        QCoreApplication::postEvent(this, job.done);
        return true;
    }
    {
        const std::lock_guard<std::mutex> lock(m_state);
        m_job = std::move(job);
    }
    m_wake.notify_one();
    return true;
}

QString RecoveryWriter::writeLocked(quint64 ticket, const QString &path, const QString &currentFile,
                                    quint64 generation, const TextSnapshot &text)
{
    // Checked once m_writing is held: a job that waited behind writeNow() must not put its older
    // text over the newer one.
    if (ticket < m_stopBelow.load())
        return RecoveryFile::stoppedError();
    return RecoveryFile::write(path, currentFile, QDateTime::currentDateTimeUtc(), generation, text,
                               [this, ticket] { return ticket < m_stopBelow.load(); });
}

QString RecoveryWriter::writeNow(const QString &path, const QString &currentFile,
                                 quint64 generation, const TextSnapshot &text)
{
    const quint64 ticket = m_nextTicket++;
    // Stored before waiting for m_writing, so a write in flight stops early instead of running to
    // its end. If that one has ticket 5 and this one 6, 5 is below 6 and gives up, while 6 is not
    // below itself and goes on.
    m_stopBelow.store(ticket);
    const std::lock_guard<std::mutex> writing(m_writing);
    return writeLocked(ticket, path, currentFile, generation, text);
}

void RecoveryWriter::stop()
{
    // Uses up a ticket, so every request so far lies below the mark and every later one above it.
    m_stopBelow.store(m_nextTicket++);
    // The worker holds this while it writes: once we have it, it has let go.
    const std::lock_guard<std::mutex> writing(m_writing);
}

void RecoveryWriter::finishPending()
{
    if (!m_busy)
        return;
    if (m_worker.joinable()) {
        std::unique_lock<std::mutex> lock(m_state);
        // A dying worker stores an outcome as well, so this wait ends either way. Without a worker
        // write() has already stored it.
        m_delivered.wait(lock, [this] { return m_outcome.has_value(); });
    }
    deliver();
}

QEvent::Type RecoveryWriter::doneEventType()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

bool RecoveryWriter::event(QEvent *event)
{
    if (event->type() != doneEventType())
        return QObject::event(event);
    deliver();
    return true;
}

void RecoveryWriter::loseWorker()
{
    if (m_toldLost)
        return;
    m_toldLost = true;
    Q_EMIT workerLost();
}

void RecoveryWriter::deliver()
{
    std::optional<Outcome> outcome;
    bool dead = false;
    {
        const std::lock_guard<std::mutex> lock(m_state);
        outcome.swap(m_outcome);
        dead = m_dead;
    }
    // finishPending() may have delivered it before its event came; the late event then finds
    // nothing to do.
    if (!outcome)
        return;
    if (dead && m_worker.joinable()) {
        // The worker returns right after setting m_dead, so the join is short. From here on
        // m_worker is not joinable, and write() works on the caller's thread.
        m_worker.join();
        loseWorker();
    }
    if (outcome->undone) {
        // The worker died holding it: written here instead.
        const Job job = std::move(*outcome->undone);
        *outcome = perform(job);
    }
    // Cleared before the signal, so that a slot of finished() may call write() at once.
    m_busy = false;
    Q_EMIT finished(outcome->path, outcome->generation, outcome->error, outcome->stopped);
}
