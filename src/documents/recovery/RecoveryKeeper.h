// Keeps the unsaved document on the disk, so that a crash, a kill or a session end that
// may not ask loses nothing. Every edit goes into a journal as it happens (handed to
// the system at once, synced at most once a second); the journal starts on something
// already on the disk: the empty text, the file the text was loaded from or saved to,
// or a snapshot of the whole text. A new snapshot is written in the background when the
// journal outgrows its bounds, and a short quiet time after the first edits when the
// journal starts on a file (which may change under it); the journal then starts again.
// The owner answers snapshotDue() with write(), handing over a cheap snapshot of the text.
//
// What is kept goes only when the owner says so (discard(): the document was saved, the
// user chose not to save it, New replaced it, or the program ends with nothing unsaved).
// An instance that ends otherwise leaves its files behind, unlocked, for the next start
// to restore. A document replaced by another (Open) keeps them as last written until the
// first edit of the new one.
#pragma once

#include "documents/recovery/RecoveryChain.h"
#include "documents/recovery/RecoveryJournal.h"
#include "documents/recovery/RecoveryStore.h"
#include "documents/recovery/RecoveryWriter.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <memory>

class RecoveryJournalWriter;
class RecoveryLock;
class TextDocument;
class TextSnapshot;
struct TextChange;

class RecoveryKeeper : public QObject
{
    Q_OBJECT

public:
    // How unsaved text is being kept, for the user to be told.
    enum class Keeping
    {
        Normally,
        Slowly, // on the window's thread, for want of the threads that keep it otherwise
        Not,    // nothing can be written (a full disk, a refused folder)
    };

    // What the document holds right after it was replaced whole: what its journal can
    // start on without a snapshot.
    struct Base
    {
        RecoveryJournal::Base kind = RecoveryJournal::Base::Snapshot;
        quint64 generation = 0; // a snapshot already on the disk; 0 for none
        QString file;
        qint64 length = 0;
        qint64 fileSize = 0;
        qint64 fileModified = 0;

        // Nothing on the disk holds it: a snapshot has to.
        static Base unknown() { return Base(); }
        static Base empty();
        // The first length bytes of the file at path, as it stands now (a load: all of
        // it; a save: all but the line break a save adds).
        static Base ofFile(const QString &path, qint64 length);
    };

    // What a start found in the folder: text left by runs that did not end normally.
    struct Found
    {
        QString path;           // the instance restored from (its snapshot path), or empty
        RecoveryChain chain;    // how its text comes back
        QStringList unreadable; // files that hold text that cannot come back, kept
        int othersWaiting = 0;  // readable ones left for later starts
        bool any() const { return !path.isEmpty() || !unreadable.isEmpty(); }
    };

    // What tests make go wrong.
    struct Faults
    {
        RecoveryWriter::Fault writer = RecoveryWriter::Fault::None;
        bool noSyncThread = false;
    };

    explicit RecoveryKeeper(const QString &folder, QObject *parent = nullptr);
    RecoveryKeeper(const QString &folder, const Faults &faults, QObject *parent = nullptr);
    ~RecoveryKeeper() override;

    static constexpr std::chrono::milliseconds kQuietDelay{5000};
    static constexpr std::chrono::milliseconds kCeilingDelay{30000};
    // Tests shorten the delays.
    void setDelays(std::chrono::milliseconds quiet, std::chrono::milliseconds ceiling);
    // The journal outgrows its bounds past this many records, or past this many bytes
    // (or a quarter of the text, when that is more).
    static constexpr int kJournalRecords = 10000;
    static constexpr qint64 kJournalBytes = 4 << 20;
    void setJournalBounds(int records, qint64 bytes);
    // A document at most this long gets its first snapshot at once, on this thread.
    static constexpr qint64 kSnapshotAtOnce = 1 << 20;

    QString folder() const { return m_store.folder(); }
    // This instance's snapshot file; it and its journals exist only while there is
    // something to keep.
    QString snapshotPath() const { return m_path; }
    // The journal being written, or the empty text.
    QString journalPath() const;
    bool isWriting() const;
    bool isDue() const { return m_quiet.isActive() || m_ceiling.isActive() || m_pending; }
    Keeping keeping() const { return m_keeping; }

    // The document was replaced whole (a load, New, a save, a restore not taken): what
    // it holds now. Called after the change.
    void documentReplaced(const Base &base);
    // The unsaved document changed; currentFile is its file (or "Untitled"). Journals
    // the edit, or on a replacement ends the journal.
    void documentChanged(const TextDocument &document, const TextChange &change,
                         const QString &currentFile);
    // The reply to snapshotDue(): writes text and the document's file name in the
    // background, and starts the journal again from this text. A write in flight first
    // finishes, then the next becomes due.
    void write(const TextSnapshot &text, const QString &currentFile);
    // Syncs the journal and writes text at once on this thread (the last chance before
    // the session ends), after the write in flight, which it supersedes. Returns
    // whether the text is on the disk.
    bool writeNow(const TextSnapshot &text, const QString &currentFile);
    // The document was saved, or the user chose to drop it: everything kept goes.
    void discard();

    // A start without a file: takes over the newest instance whose text can come back,
    // left by a run that did not end normally (its lock is ours from now on, so that a
    // later discard() removes it). Nothing is read but headers.
    Found takeOverNewest();
    // Once the caller has put the base that found.chain names into document: replays
    // the journals, keeps damaged ones aside for the user, and goes on keeping the text
    // from there.
    RecoveryChain::Replayed restoreInto(TextDocument &document, const Found &found);
    // Lets go of what was taken over (its text could not be put in place), leaving it
    // for a later start; this instance keeps files of its own from now on.
    void giveBack();
    // A start with a file: what waits, looked at without taking anything over.
    Found waiting();

Q_SIGNALS:
    void snapshotDue();
    // A snapshot of this instance reached the disk.
    void written(const QString &path);
    // A snapshot or the journal could not be written: told once per run (message is
    // for the user); later failures are silent, and editing goes on.
    void cannotWrite(const QString &message);
    void keepingChanged(RecoveryKeeper::Keeping keeping);

private:
    // A snapshot once the typing pauses (m_quiet), at the latest m_ceiling after the
    // first change since the last one.
    void scheduleSnapshot();
    void due();
    bool prepare(); // the folder and this instance's lock; tells a failure
    void failed(const QString &reason);
    void updateKeeping();
    void onWriterFinished(const QString &path, quint64 generation, const QString &error,
                          bool stopped);
    // The first edit on m_base: a new chain of journals, starting on it.
    bool startChain(const TextDocument &document, const TextChange &change);
    bool startJournal(const RecoveryJournal::Header &header);
    bool journalFailed(int error);
    void endJournal();
    void keepSyncing();
    bool journalOutgrown(qint64 textLength) const;
    Found look(bool takeOver);

    RecoveryStore m_store;
    QString m_path;
    QString m_currentFile;
    std::unique_ptr<RecoveryLock> m_lock;     // held while m_path is ours
    std::unique_ptr<RecoveryWriter> m_writer; // declared after the lock: goes first
    std::unique_ptr<RecoveryJournalWriter> m_journal;
    QTimer m_quiet;
    QTimer m_ceiling;
    QTimer m_syncTimer; // without the journal's sync thread
    Base m_base;        // what the next chain starts on
    quint64 m_nextGeneration = 1;
    quint64 m_writingGeneration = 0; // the snapshot in flight
    int m_recordBound = kJournalRecords;
    qint64 m_byteBound = kJournalBytes;
    bool m_pending = false;   // due while a write was in flight
    bool m_told = false;      // a failure has been told this run
    bool m_failing = false;   // the last attempt to keep the text failed
    bool m_replaying = false; // restoreInto() is applying records
    Keeping m_keeping = Keeping::Normally;
};
