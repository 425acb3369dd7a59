// frmMain's members are split by job across files; here the snapshots of unsaved text.
#include "main_window/frmMain.h"

#include "controls/TextBox.h"
#include "documents/DocumentMessages.h"
#include "documents/DocumentReader.h"
#include "documents/recovery/RecoveryKeeper.h"
#include "documents/recovery/RecoveryMessages.h"
#include "platform/core/FileNames.h"
#include "platform/UserPrompts.h"

void frmMain::keepRecoveryIn(const QString &folder)
{
    delete m_recovery;
    m_recovery = new RecoveryKeeper(folder, this);
    connect(m_recovery, &RecoveryKeeper::snapshotDue, this, &frmMain::writeRecoverySnapshot);
    connect(m_recovery, &RecoveryKeeper::cannotWrite, this, &frmMain::tellRecoveryFailure);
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
        const QString name = FileNames::shown(GetFile(found.newest.currentFile));
        if (fileNamed) {
            parts.append(RecoveryMessages::waiting(name, found.newest.writtenAt));
        } else if (putLoadedText(found.newest.text)) {
            CurrentFile = found.newest.currentFile;
            Saved = false;
            parts.append(RecoveryMessages::restored(name, found.newest.writtenAt));
        } else {
            m_recovery->giveBack();
            parts.append(RecoveryMessages::unreadable({found.path}) + QLatin1Char('\n') +
                         DocumentMessages::reason(ReadResult::tooLarge(found.newest.text.size())));
            icon = UserPrompts::Icon::Warning;
        }
    }
    if (found.othersWaiting > 0)
        parts.append(RecoveryMessages::othersWaiting(found.othersWaiting, m_recovery->folder()));
    if (!found.unreadable.isEmpty()) {
        parts.append(RecoveryMessages::unreadable(found.unreadable));
        if (found.path.isEmpty())
            icon = UserPrompts::Icon::Warning;
    }
    UserPrompts::Message message;
    message.text = parts.join(QStringLiteral("\n\n"));
    message.title = QStringLiteral("Mirotype");
    message.icon = icon;
    m_startupNotices.append(message);
}
