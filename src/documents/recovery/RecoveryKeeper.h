// Keeps a recovery snapshot of the document while it is unsaved, so that a crash, a
// kill or a session end that may not ask loses nothing: a snapshot is due a short quiet
// time after the last change, and at the latest a ceiling after the first change that
// no snapshot holds yet. The owner answers snapshotDue() with write(), handing over a
// cheap snapshot of the text; the writing happens on a worker thread.
//
// The snapshot goes only when the owner says so (discard(): the document was saved, the
// user chose not to save it, or the program ends with nothing unsaved). An instance that
// ends otherwise leaves its snapshot behind, unlocked, for the next start to restore.
// A document replaced by another (Open, New) keeps the snapshot as last written until
// the next snapshot of an unsaved document takes its place.
#pragma once

#include "documents/recovery/RecoveryFile.h"
#include "documents/recovery/RecoveryStore.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <memory>

class QLockFile;
class RecoveryWriter;
class TextSnapshot;

class RecoveryKeeper : public QObject
{
    Q_OBJECT

public:
    // What a start found in the folder: snapshots left by runs that did not end normally.
    struct Found
    {
        QString path;                  // the newest readable one, or empty
        RecoveryFile::Contents newest; // its contents (with the text when taken over)
        QStringList unreadable;        // kept where they are, newer than the one above
        int othersWaiting = 0;         // readable ones left for later starts
        bool any() const { return !path.isEmpty() || !unreadable.isEmpty(); }
    };

    explicit RecoveryKeeper(const QString &folder, QObject *parent = nullptr);
    ~RecoveryKeeper() override;

    static constexpr std::chrono::milliseconds kQuietDelay{5000};
    static constexpr std::chrono::milliseconds kCeilingDelay{30000};
    // Tests shorten the delays.
    void setDelays(std::chrono::milliseconds quiet, std::chrono::milliseconds ceiling);

    QString folder() const { return m_store.folder(); }
    // This instance's snapshot file; it exists only while there is something to keep.
    QString snapshotPath() const { return m_path; }
    bool isWriting() const;
    bool isDue() const { return m_quiet.isActive() || m_ceiling.isActive() || m_pending; }

    // The unsaved document changed: schedules the next snapshot.
    void documentChanged();
    // The reply to snapshotDue(): writes text and the document's file name in the
    // background. A write in flight first finishes, then the next becomes due.
    void write(const TextSnapshot &text, const QString &currentFile);
    // Writes at once on this thread (the last chance before the session ends), after
    // the write in flight, which it supersedes. Returns whether it reached the disk.
    bool writeNow(const TextSnapshot &text, const QString &currentFile);
    // The document was saved, or the user chose to drop it: the snapshot goes.
    void discard();

    // A start without a file: takes over the newest readable snapshot left by a run that
    // did not end normally (its lock is ours from now on, so that a later discard()
    // removes it), with its text. Nothing else is touched.
    Found takeOverNewest();
    // Lets go of a snapshot taken over (its text could not be put in place), leaving it
    // for a later start; this instance keeps a snapshot of its own from now on.
    void giveBack();
    // A start with a file: what waits, looked at without taking anything over.
    Found waiting();

Q_SIGNALS:
    void snapshotDue();
    // A snapshot of this instance reached the disk.
    void written(const QString &path);
    // A snapshot could not be written: told once per run (message is for the user);
    // later failures are silent, and editing goes on.
    void cannotWrite(const QString &message);

private:
    void due();
    bool prepare(); // the folder and this instance's lock; tells a failure
    void failed(const QString &reason);
    void onWriterFinished(const QString &path, const QString &error, bool stopped);
    Found look(bool takeOver);

    RecoveryStore m_store;
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;        // held while m_path is ours
    std::unique_ptr<RecoveryWriter> m_writer; // declared after the lock: goes first
    QTimer m_quiet;
    QTimer m_ceiling;
    bool m_pending = false; // due while a write was in flight
    bool m_told = false;    // a failure has been told this run
};
