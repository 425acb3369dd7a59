#include "documents/recovery/RecoveryJournalWriter.h"

#include "documents/recovery/Checksum.h"
#include "text/TextDocument.h"

#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace {

// One record of a typed key or a small paste is gathered and written at once; a larger
// one goes piece by piece.
constexpr qint64 kGatherBytes = 64 * 1024;

} // namespace

RecoveryJournalWriter::RecoveryJournalWriter(bool withThread)
{
    // Room for a whole small record now, so that appending allocates nothing even when
    // memory is short.
    m_record.reserve(
        size_t(RecoveryJournal::kRecordStart + kGatherBytes + RecoveryJournal::kRecordSuffix));
    if (!withThread)
        return;
    try {
        m_thread = std::thread([this] { run(); });
    } catch (const std::system_error &) {
        // No thread to be had: the owner syncs through syncIfDue().
    }
}

RecoveryJournalWriter::~RecoveryJournalWriter()
{
    (void)finish();
    if (!m_thread.joinable())
        return;
    {
        const std::lock_guard<std::mutex> lock(m_state);
        m_quit = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void RecoveryJournalWriter::run()
{
    std::unique_lock<std::mutex> state(m_state);
    for (;;) {
        m_wake.wait(state, [this] { return m_quit || m_dirty; });
        if (m_quit)
            return; // the owner syncs what is left as it finishes
        const Clock::time_point due = m_lastSync + kSyncInterval;
        if (Clock::now() < due) {
            m_wake.wait_until(state, due, [this] { return m_quit; });
            continue;
        }
        m_dirty = false;
        state.unlock();
        int error = 0;
        {
            const std::lock_guard<std::mutex> syncing(m_syncing);
            if (m_syncFile)
                error = m_syncFile->sync();
        }
        state.lock();
        m_lastSync = Clock::now();
        if (error != 0 && m_syncError == 0)
            m_syncError = error;
    }
}

int RecoveryJournalWriter::start(const QString &path, const RecoveryJournal::Header &header)
{
    (void)finish(); // the journal before is closed, whatever its last sync met
    if (const int error = m_file.open(path, PrivateFile::Mode::Create); error != 0)
        return error;
    m_bytes = 0;
    m_records = 0;
    const QByteArray bytes = RecoveryJournal::encodeHeader(header);
    if (const int error = write(bytes.constData(), bytes.size()); error != 0)
        return error;
    if (m_thread.joinable()) {
        int error = 0;
        std::unique_ptr<PrivateFile> syncFile = m_file.forSyncing(&error);
        if (!syncFile) {
            m_file.close();
            return error;
        }
        const std::lock_guard<std::mutex> syncing(m_syncing);
        m_syncFile = std::move(syncFile);
    }
    dirtied();
    return 0;
}

int RecoveryJournalWriter::write(const char *data, qint64 count)
{
    if (const int error = m_file.write(data, count); error != 0) {
        // What was written before stays a journal of whole records and one torn one.
        m_file.close();
        const std::lock_guard<std::mutex> syncing(m_syncing);
        m_syncFile.reset();
        return error;
    }
    m_bytes += count;
    return 0;
}

void RecoveryJournalWriter::dirtied()
{
    if (!m_thread.joinable()) {
        m_dirty = true;
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(m_state);
        m_dirty = true;
    }
    m_wake.notify_one();
}

int RecoveryJournalWriter::append(const TextDocument &document, qint64 position, qint64 removed,
                                  qint64 inserted)
{
    if (!m_file.isOpen())
        return EBADF;
    const qint64 start = RecoveryJournal::kRecordStart;
    const qint64 gathered = qMin(inserted, kGatherBytes);
    m_record.resize(size_t(start + gathered + RecoveryJournal::kRecordSuffix));
    char *out = m_record.data();
    RecoveryJournal::encodeRecordPrefix(out, position, removed, inserted);
    Checksum sum;
    sum.add(out, start);
    qint64 at = start;
    int error = 0;
    // The inserted bytes as they stand in the document now, read in place.
    document.forEachPiece(position, position + inserted,
                          [&](const char *piece, qint64, qint64 count) {
                              sum.add(piece, count);
                              if (inserted <= kGatherBytes) {
                                  std::memcpy(out + at, piece, size_t(count));
                                  at += count;
                                  return true;
                              }
                              if (at > 0) {
                                  error = write(out, at);
                                  at = 0;
                              }
                              if (error == 0)
                                  error = write(piece, count);
                              return error == 0;
                          });
    if (error != 0)
        return error;
    qToLittleEndian(sum.value(), out + at);
    if (const int written = write(out, at + RecoveryJournal::kRecordSuffix); written != 0)
        return written;
    ++m_records;
    dirtied();
    return 0;
}

int RecoveryJournalWriter::syncIfDue()
{
    if (m_thread.joinable() || !m_dirty || !m_file.isOpen())
        return 0;
    const Clock::time_point now = Clock::now();
    if (now < m_lastSync + kSyncInterval)
        return 0;
    m_dirty = false;
    m_lastSync = now;
    return m_file.sync();
}

int RecoveryJournalWriter::finish()
{
    if (!m_file.isOpen())
        return 0;
    int error = m_file.sync();
    {
        // A sync in flight ends first; the thread finds no file from here on.
        const std::lock_guard<std::mutex> syncing(m_syncing);
        m_syncFile.reset();
    }
    {
        const std::lock_guard<std::mutex> lock(m_state);
        m_dirty = false;
        if (error == 0)
            error = std::exchange(m_syncError, 0);
        else
            m_syncError = 0;
    }
    m_file.close();
    return error;
}
