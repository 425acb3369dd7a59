// Appends edit records to a recovery journal. Each record is handed to the system as
// it is appended, on the caller's thread (a kill of the process loses nothing appended
// before it); a thread of its own syncs the file to the disk at most once a second,
// soon after the records, so that a power cut costs at most about a second of typing
// and a sync never holds up a key.
//
// The sync thread and its owner hand over only through the standard mutexes and the
// condition variable below. Without that thread (it could not be started), syncIfDue()
// syncs on the owner's thread, which then calls it at least once a second.
#pragma once

#include "documents/recovery/PrivateFile.h"
#include "documents/recovery/RecoveryJournal.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TextDocument;

class RecoveryJournalWriter
{
public:
    // withThread false: no sync thread, as when one cannot be started (tests).
    explicit RecoveryJournalWriter(bool withThread = true);
    ~RecoveryJournalWriter(); // finishes the open journal, then stops the thread
    RecoveryJournalWriter(const RecoveryJournalWriter &) = delete;
    RecoveryJournalWriter &operator=(const RecoveryJournalWriter &) = delete;

    // Whether the sync thread runs.
    bool hasSyncThread() const { return m_thread.joinable(); }

    // Starts a journal at path (made anew, for the user alone) with the header. Returns
    // 0 or the system's error; on an error no journal is open.
    [[nodiscard]] int start(const QString &path, const RecoveryJournal::Header &header);
    bool isOpen() const { return m_file.isOpen(); }
    QString path() const { return m_file.path(); }
    qint64 bytes() const { return m_bytes; } // the file's length so far
    int records() const { return m_records; }

    // Appends the edit that replaced removed bytes at position by the inserted bytes
    // that now stand there in document. Costs the size of the edit. Returns 0 or the
    // system's error; after an error the journal is closed (its records so far stay).
    [[nodiscard]] int append(const TextDocument &document, qint64 position, qint64 removed,
                             qint64 inserted);
    // Without the sync thread: syncs when a second has passed since the last sync and
    // something is unsynced. Returns 0 or the system's error.
    [[nodiscard]] int syncIfDue();
    // Syncs what was appended, waits for a sync in flight, and closes the journal.
    // Returns 0 or the first error the syncing met.
    [[nodiscard]] int finish();

    static constexpr std::chrono::milliseconds kSyncInterval{1000};

private:
    using Clock = std::chrono::steady_clock;

    void run(); // the sync thread's loop
    [[nodiscard]] int write(const char *data, qint64 count);
    void dirtied();

    PrivateFile m_file;
    qint64 m_bytes = 0;
    int m_records = 0;
    std::vector<char> m_record; // one record's bytes, kept for the next one

    // Shared with the sync thread: the members up to m_quit under m_state; the file it
    // syncs (a handle of its own) under m_syncing, which it holds while it syncs.
    std::mutex m_state;
    std::condition_variable m_wake;
    bool m_dirty = false;
    int m_syncError = 0;
    Clock::time_point m_lastSync;
    bool m_quit = false;
    std::mutex m_syncing;
    std::unique_ptr<PrivateFile> m_syncFile;

    std::thread m_thread; // last: it starts once everything above is there
};
