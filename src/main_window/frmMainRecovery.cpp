// frmMain's members are split by job across files; here the keeping of unsaved text.
#include "main_window/frmMain.h"

#include "controls/TextBox.h"
#include "documents/DocumentMessages.h"
#include "documents/DocumentReader.h"
#include "documents/recovery/RecoveryFile.h"
#include "documents/recovery/RecoveryKeeper.h"
#include "documents/recovery/RecoveryMessages.h"
#include "platform/core/FileNames.h"
#include "platform/UserPrompts.h"

#include <QLabel>

void frmMain::keepRecoveryIn(const QString &folder)
{
    keepRecoveryIn(folder, RecoveryKeeper::Faults());
}

// May be called again: the old keeper goes first and takes its connections with it. Until the
// first call m_recovery has to be null, which recordEdit and restoreUnsavedText take to mean that
// nothing is kept.
void frmMain::keepRecoveryIn(const QString &folder, const RecoveryKeeper::Faults &faults)
{
    delete m_recovery;
    m_recovery = new RecoveryKeeper(folder, faults, this);
    connect(m_recovery, &RecoveryKeeper::snapshotDue, this, &frmMain::writeRecoverySnapshot);
    connect(m_recovery, &RecoveryKeeper::cannotWrite, this, &frmMain::tellRecoveryFailure);
    connect(m_recovery, &RecoveryKeeper::keepingChanged, this, &frmMain::showKeeping);
    // The text already in the box, whatever it is, has nothing on the disk yet.
    if (Text1->length() == 0)
        m_recovery->documentReplaced(RecoveryKeeper::Base::empty());
    // Whatever the keeper signalled while it was being built had no listener yet, so its present
    // state is fetched once by hand.
    showKeeping(m_recovery->keeping());
}

// Saved has to be false before an edit gets here: one that arrives while it is still true is not
// passed on, and the keeper would miss it.
void frmMain::recordEdit(const TextChange &change)
{
    if (m_recovery && !Saved)
        m_recovery->documentChanged(*Text1->document(), change, CurrentFile);
}

void frmMain::writeRecoverySnapshot()
{
    if (!Saved)
        m_recovery->write(Text1->snapshot(), CurrentFile);
}

void frmMain::tellRecoveryFailure(const QString &message)
{
    UserPrompts::Message warning;
    warning.text = message;
    warning.title = QStringLiteral("Mirotype");
    warning.icon = UserPrompts::Icon::Warning;
    m_prompts.showMessage(this, warning);
}

// Normally leaves the text empty, so setting it wipes an earlier warning from the panel.
void frmMain::showKeeping(RecoveryKeeper::Keeping keeping)
{
    QString text;
    switch (keeping) {
    case RecoveryKeeper::Keeping::Normally:
        break;
    case RecoveryKeeper::Keeping::Slowly:
        text = RecoveryMessages::keptSlowly();
        break;
    case RecoveryKeeper::Keeping::Not:
        text = RecoveryMessages::notKept();
        break;
    }
    sbStatusBar->setPanelText(sbPanel1, text);
}

// Reads the base, puts it in the box, then replays the recorded changes over it. If either of the
// first two steps fails, the find is given back and one part tells why. On success a second part
// is added only when something was kept aside; restoreUnsavedText knows that case by the count.
bool frmMain::putBackUnsavedText(const RecoveryKeeper::Found &found, QStringList &parts)
{
    const RecoveryChain &chain = found.chain;
    // The base is read as a load reads a file: into the blocks the box then takes over.
    TextSnapshot base;
    ReadResult read;
    QString damaged;
    switch (chain.base()) {
    case RecoveryChain::BaseKind::Snapshot: {
        read = DocumentReader::readWhole(chain.basePath());
        if (read.ok()) {
            const RecoveryFile::Contents contents = RecoveryFile::parse(read.text, &base);
            read.text = TextSnapshot(); // the file's blocks live on in base alone
            if (!contents.ok())
                damaged = contents.error;
        }
        break;
    }
    case RecoveryChain::BaseKind::File:
        read = DocumentReader::readWhole(chain.basePath());
        if (read.ok()) {
            // Only the first baseLength characters serve as the base. With a baseLength of 500, a
            // file of 520 gives its first 500, while one of 480 comes up short and counts as
            // damaged.
            base = read.text.mid(0, chain.baseLength());
            read.text = TextSnapshot();
            if (base.length() != chain.baseLength())
                damaged = RecoveryMessages::notASnapshot();
        }
        break;
    // base stays empty and read untouched; a default ReadResult must not count as failed, or the
    // test below would turn these away.
    case RecoveryChain::BaseKind::Empty:
    case RecoveryChain::BaseKind::None:
        break;
    }
    if (read.failed() || !damaged.isEmpty()) {
        m_recovery->giveBack();
        parts.append(RecoveryMessages::unreadable({chain.basePath()}) + QLatin1Char('\n') +
                     (damaged.isEmpty() ? DocumentMessages::reason(read) : damaged));
        return false;
    }
    if (!putLoadedText(base)) {
        m_recovery->giveBack();
        parts.append(RecoveryMessages::unreadable({found.path}) + QLatin1Char('\n') +
                     DocumentMessages::reason(ReadResult::tooLarge(base.length())));
        return false;
    }
    base = TextSnapshot();
    const RecoveryChain::Replayed replayed = m_recovery->restoreInto(*Text1->document(), found);
    CurrentFile = chain.currentFile();
    // Restored text counts as unsaved, so later edits are recorded and closing asks about it.
    Saved = false;
    parts.append(RecoveryMessages::restored(FileNames::shown(GetFile(chain.currentFile())),
                                            chain.writtenAt()));
    if (!replayed.keptAside.isEmpty())
        parts.append(RecoveryMessages::partlyRestored(replayed.keptAside));
    return true;
}

// With fileNamed, text found is only announced, not loaded; otherwise the newest is taken over and
// put back. The outcome is queued in m_startupNotices as one message.
void frmMain::restoreUnsavedText(bool fileNamed)
{
    if (!m_recovery)
        return;
    const RecoveryKeeper::Found found =
        fileNamed ? m_recovery->waiting() : m_recovery->takeOverNewest();
    if (!found.any())
        return;
    QStringList parts;
    UserPrompts::Icon icon = UserPrompts::Icon::Information;
    if (!found.path.isEmpty()) {
        if (fileNamed) {
            parts.append(RecoveryMessages::waiting(
                FileNames::shown(GetFile(found.chain.currentFile())), found.chain.writtenAt()));
        } else if (!putBackUnsavedText(found, parts)) {
            icon = UserPrompts::Icon::Warning;
        } else if (parts.size() > 1) {
            icon = UserPrompts::Icon::Warning; // part of it could not be read
        }
    }
    if (found.othersWaiting > 0)
        parts.append(RecoveryMessages::othersWaiting(found.othersWaiting, m_recovery->folder()));
    if (!found.unreadable.isEmpty()) {
        parts.append(RecoveryMessages::unreadable(found.unreadable));
        // With a text found, the icon chosen above stands: one restored whole beside an unreadable
        // file stays Information.
        if (found.path.isEmpty())
            icon = UserPrompts::Icon::Warning;
    }
    UserPrompts::Message message;
    message.text = parts.join(QStringLiteral("\n\n"));
    message.title = QStringLiteral("Mirotype");
    message.icon = icon;
    m_startupNotices.append(message);
}
