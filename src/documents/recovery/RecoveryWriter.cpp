#include "documents/recovery/RecoveryWriter.h"

#include "documents/recovery/RecoveryFile.h"

#include <QDateTime>

RecoveryWriter::RecoveryWriter(QObject *parent) : QObject(parent), m_worker(new QObject)
{
    m_thread.setObjectName(QStringLiteral("RecoveryWriter"));
    m_worker->moveToThread(&m_thread);
    m_thread.start(QThread::LowPriority);
}

RecoveryWriter::~RecoveryWriter()
{
    m_thread.quit();
    m_thread.wait();
    m_worker.reset(); // its thread has ended, so it may go from here
}

bool RecoveryWriter::write(const QString &path, const QString &currentFile,
                           const TextSnapshot &text)
{
    if (m_busy)
        return false;
    m_busy = true;
    const quint64 ticket = m_nextTicket++;
    QMetaObject::invokeMethod(
        m_worker.get(),
        [this, ticket, path, currentFile, text] {
            QString error;
            bool stopped = false;
            {
                const std::lock_guard<std::mutex> writing(m_writing);
                error = writeLocked(ticket, path, currentFile, text);
                stopped = error == RecoveryFile::stoppedError();
            }
            QMetaObject::invokeMethod(
                this, [this, path, error, stopped] { onFinished(path, error, stopped); },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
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

void RecoveryWriter::onFinished(const QString &path, const QString &error, bool stopped)
{
    m_busy = false;
    Q_EMIT finished(path, error, stopped);
}
