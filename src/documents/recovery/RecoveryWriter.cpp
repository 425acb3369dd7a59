#include "documents/recovery/RecoveryWriter.h"

#include "documents/recovery/RecoveryFile.h"

#include <QCoreApplication>
#include <QDateTime>

#include <system_error>

RecoveryWriter::RecoveryWriter(QObject *parent) : QObject(parent)
{
    try {
        m_worker = std::thread([this] { run(); });
    } catch (const std::system_error &) {
        // No thread to be had: writes happen on the caller's thread instead.
    }
}

RecoveryWriter::~RecoveryWriter()
{
    if (!m_worker.joinable())
        return;
    {
        const std::lock_guard<std::mutex> lock(m_state);
        m_quit = true;
    }
    m_wake.notify_one();
    m_worker.join();
}

void RecoveryWriter::run()
{
    std::unique_lock<std::mutex> lock(m_state);
    for (;;) {
        m_wake.wait(lock, [this] { return m_job || m_quit; });
        if (!m_job)
            return; // quitting, with nothing handed over
        const Job job = std::move(*m_job);
        m_job.reset();
        lock.unlock();
        Outcome outcome = perform(job);
        lock.lock();
        m_outcome = std::move(outcome);
        QCoreApplication::postEvent(this, job.done);
    }
}

RecoveryWriter::Outcome RecoveryWriter::perform(const Job &job)
{
    const std::lock_guard<std::mutex> writing(m_writing);
    Outcome outcome;
    outcome.path = job.path;
    outcome.error = writeLocked(job.ticket, job.path, job.currentFile, job.text);
    outcome.stopped = outcome.error == RecoveryFile::stoppedError();
    return outcome;
}

bool RecoveryWriter::write(const QString &path, const QString &currentFile,
                           const TextSnapshot &text)
{
    if (m_busy)
        return false;
    m_busy = true;
    Job job{m_nextTicket++, path, currentFile, text, new QEvent(doneEventType())};
    if (!m_worker.joinable()) {
        // Written here and now; told like a write on the worker, from the event loop.
        const std::lock_guard<std::mutex> lock(m_state);
        m_outcome = perform(job);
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
                                    const TextSnapshot &text)
{
    if (ticket < m_stopBelow.load())
        return RecoveryFile::stoppedError();
    return RecoveryFile::write(path, currentFile, QDateTime::currentDateTimeUtc(), text,
                               [this, ticket] { return ticket < m_stopBelow.load(); });
}

QString RecoveryWriter::writeNow(const QString &path, const QString &currentFile,
                                 const TextSnapshot &text)
{
    const quint64 ticket = m_nextTicket++;
    m_stopBelow.store(ticket);
    const std::lock_guard<std::mutex> writing(m_writing);
    return writeLocked(ticket, path, currentFile, text);
}

void RecoveryWriter::stop()
{
    m_stopBelow.store(m_nextTicket++);
    // The worker holds this while it writes: once we have it, it has let go.
    const std::lock_guard<std::mutex> writing(m_writing);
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

void RecoveryWriter::deliver()
{
    std::optional<Outcome> outcome;
    {
        const std::lock_guard<std::mutex> lock(m_state);
        outcome.swap(m_outcome);
    }
    if (!outcome)
        return;
    m_busy = false;
    Q_EMIT finished(outcome->path, outcome->error, outcome->stopped);
}
