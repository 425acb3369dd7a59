// frmMain's members are split by job across files; here closing, exit prompt, session end.
#include "main_window/frmMain.h"

#include "controls/TextBox.h"
#include "documents/ChunkedReader.h"
#include "documents/recovery/RecoveryKeeper.h"
#include "main_window/WindowPlacement.h"
#include "platform/core/FileNames.h"
#include "platform/SettingsStore.h"
#include "platform/Twips.h"
#include "platform/UserPrompts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScopedValueRollback>
#include <QSessionManager>
#include <QSignalBlocker>

void frmMain::mnuFileExit_Click()
{
    close();
}

void frmMain::closeEvent(QCloseEvent *event)
{
    if (isLoading()) {
        // Stop the read first; the window closes once it has unwound.
        m_closeAfterLoad = true;
        m_activeLoad->cancel();
        event->ignore();
        return;
    }
    if (m_unloadAnswered || Form_Unload())
        event->accept();
    else
        event->ignore();
}

#if QT_CONFIG(sessionmanager)
void frmMain::commitData(QSessionManager &manager)
{
    // Restarted by the session, the program comes back on its own: a start without a
    // file, which restores unsaved text. Qt's default adds "-session" and its id, which
    // would reach the program as the name of a file to open.
    manager.setRestartCommand({QCoreApplication::applicationFilePath()});
    // Qt no longer closes the windows when the session ends, so the shutdown steps run
    // here; the quit that follows then finds them done.
    const bool mayAsk = manager.allowsInteraction();
    const bool mayEnd = sessionEnding(mayAsk);
    if (mayAsk)
        manager.release();
    if (!mayEnd)
        manager.cancel();
}
#endif

bool frmMain::sessionEnding(bool mayAsk)
{
    if (isLoading())
        m_activeLoad->cancel();
    // The unsaved text first: the session may end before the question is answered, or
    // without a word.
    if (m_recovery && !Saved) {
        // A failure cannot be told now: a message box would be a question too.
        const QSignalBlocker untold(m_recovery);
        m_recovery->writeNow(Text1->snapshot(), CurrentFile);
    }
    if (!mayAsk) {
        // Nothing may be asked, and the quit that follows must not ask either: keep
        // what can be kept without the user.
        if (m_recovery && Saved)
            m_recovery->discard(); // nothing unsaved: an end like any other
        if (!isMinimized())
            storePosition();
        m_unloadAnswered = true;
        m_endingWithoutAsking = true;
        return true;
    }
    m_unloadAnswered = Form_Unload();
    return m_unloadAnswered;
}

void frmMain::endWithoutAsking()
{
    if (!m_endingWithoutAsking)
        sessionEnding(false);
    close();
}

void frmMain::storePosition()
{
    // A store that cannot be written must not stop the exit: the position is a
    // convenience, the text is not.
    m_settings.write(SettingsKeys::Section, SettingsKeys::MainLeft,
                     WindowPlacement::twipsText(Twips::fromPixelsX(pos().x(), this)));
    m_settings.write(SettingsKeys::Section, SettingsKeys::MainTop,
                     WindowPlacement::twipsText(Twips::fromPixelsY(pos().y(), this)));
}

bool frmMain::Form_Unload()
{
    // A second request while the exit prompt is open (a session end, another close)
    // waits for the answer to the first.
    if (m_unloading)
        return false;
    const QScopedValueRollback<bool> unloading(m_unloading, true);
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        QWidget *window = *it;
        if (window != this && window->isVisible())
            window->close();
    }

    if (!isMinimized())
        storePosition();

    if (Saved) {
        if (m_recovery)
            m_recovery->discard();
        return true;
    }

    UserPrompts::Message question;
    question.text = QStringLiteral("Do you want to save your work before you exit?") +
                    QLatin1String("\r\n\r\n") + FileNames::shown(GetFile(CurrentFile));
    question.title = QStringLiteral("Mirotype - Exit");
    question.buttons = UserPrompts::Buttons::YesNoCancel;
    question.defaultAnswer = UserPrompts::Answer::Yes;
    question.icon = UserPrompts::Icon::None;
    const UserPrompts::Answer answer = m_prompts.showMessage(this, question);
    // The program was told to end while the question was open: the text is kept, and
    // whatever ended the question is no answer.
    if (m_endingWithoutAsking)
        return true;
    switch (answer) {
    case UserPrompts::Answer::Yes:
        mnuFileSave_Click();
        // Only a saved text may be left behind; a cancelled or failed save keeps it open.
        return Saved;
    case UserPrompts::Answer::No:
        if (m_recovery)
            m_recovery->discard();
        return true;
    case UserPrompts::Answer::Cancel:
    case UserPrompts::Answer::Ok:
        break;
    }
    return false;
}
