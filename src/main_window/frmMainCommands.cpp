// frmMain's members are split by job across files; here the Edit, View and Help commands.
#include "main_window/frmMain.h"

#include "about/frmAbout.h"
#include "controls/TextBox.h"
#include "editing/EditCommands.h"
#include "platform/SystemInformation.h"
#include "platform/UserPrompts.h"
#include "search/FindNext.h"
#include "search/frmFind.h"
#include "styles/frmStyles.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QStatusBar>
#include <QToolBar>

// --- Edit -----------------------------------------------------------------------------

void frmMain::undo_mnu_Click()
{
    EditCommands::runGuarded(this, m_prompts, [this] { EditCommands::undo(*Text1); });
}

void frmMain::mnuEditCut_Click()
{
    EditCommands::runGuarded(this, m_prompts,
                             [this] { EditCommands::cut(*Text1, *QGuiApplication::clipboard()); });
}

void frmMain::mnuEditCopy_Click()
{
    EditCommands::runGuarded(this, m_prompts,
                             [this] { EditCommands::copy(*Text1, *QGuiApplication::clipboard()); });
}

void frmMain::mnuEditPaste_Click()
{
    EditCommands::runGuarded(
        this, m_prompts, [this] { EditCommands::paste(*Text1, *QGuiApplication::clipboard()); });
}

void frmMain::delete_mnu_Click()
{
    EditCommands::runGuarded(this, m_prompts, [this] { EditCommands::deleteSelection(*Text1); });
}

void frmMain::find_mnu_Click()
{
    if (isLoading())
        return;
    // Built afresh for each opening and destroyed when it closes.
    frmFind dialog(*Text1, FindString, m_prompts, this);
    dialog.exec();
}

void frmMain::find_next_Click()
{
    if (!FindNext(*Text1, FindString, m_prompts))
        find_mnu_Click();
}

void frmMain::replace_mnu_Click()
{
    // The same dialog, in the same state, as Edit > Find...
    find_mnu_Click();
}

void frmMain::selectall_mnu_Click()
{
    EditCommands::selectAll(*Text1);
}

void frmMain::mnuEditdatetime_mnu_Click()
{
    EditCommands::runGuarded(this, m_prompts, [this] { EditCommands::insertTimeAndDate(*Text1); });
}

// --- View -----------------------------------------------------------------------------

void frmMain::mnuViewToolbar_Click()
{
    // From the bar's own state, so a menu choice (which has toggled the check
    // already) and a direct call both end with bar and check mark agreeing.
    const bool show = tbToolBar->isHidden();
    mnuViewToolbar->setChecked(show);
    tbToolBar->setVisible(show);
    ResizeTextBox();
}

void frmMain::mnuViewStatusBar_Click()
{
    const bool show = sbStatusBar->isHidden();
    mnuViewStatusBar->setChecked(show);
    sbStatusBar->setVisible(show);
    ResizeTextBox();
}

void frmMain::styles_mnu_Click()
{
    if (isLoading())
        return;
    // Built afresh for each opening from the text box's current look; destroyed on close.
    frmStyles dialog(*Text1, m_prompts, this);
    dialog.exec();
}

// --- Help -----------------------------------------------------------------------------

void frmMain::mnuHelpAbout_Click()
{
    if (isLoading())
        return;
    const SystemInformation systemInformation;
    frmAbout dialog(m_prompts, systemInformation, this);
    dialog.exec();
}
