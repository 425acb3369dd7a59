// frmMain's members are split by job across files; here the menu bar and the toolbar.
#include "main_window/frmMain.h"

#include "main_window/ToolbarButtons.h"
#include "platform/Twips.h"
#include "resources/Resources.h"

#include <QAction>
#include <QEvent>
#include <QKeySequence>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

namespace {

constexpr double kToolbarHeightTwips = 360;

} // namespace

void frmMain::createMenus()
{
    QMenuBar *bar = menuBar();
    auto menu = [](QMenu *owner, const char *name) {
        owner->setObjectName(QLatin1String(name));
        return owner;
    };
    auto item = [](QMenu *owner, const char *name, const QString &caption,
                   const QKeySequence &shortcut = QKeySequence()) {
        QAction *action = owner->addAction(caption);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(shortcut);
        // The window's shortcuts reach the menu before the text box sees the key.
        action->setShortcutContext(Qt::WindowShortcut);
        return action;
    };
    auto separator = [](QMenu *owner, const char *name) {
        QAction *action = owner->addSeparator();
        action->setObjectName(QLatin1String(name));
        return action;
    };

    mnuFile = menu(bar->addMenu(QStringLiteral("&File")), "mnuFile");
    new_mnu = menu(mnuFile->addMenu(QStringLiteral("New")), "new_mnu");
    newwindow_mnu = item(new_mnu, "newwindow_mnu", QStringLiteral("&Window"), Qt::Key_F2);
    mnuFileNew = item(new_mnu, "mnuFileNew", QStringLiteral("&New File"),
                      QKeySequence(Qt::CTRL | Qt::Key_N));
    mnuFileOpen = item(mnuFile, "mnuFileOpen", QStringLiteral("&Open..."),
                       QKeySequence(Qt::CTRL | Qt::Key_O));
    mnuFileSave =
        item(mnuFile, "mnuFileSave", QStringLiteral("&Save"), QKeySequence(Qt::CTRL | Qt::Key_S));
    mnuFileSaveAs = item(mnuFile, "mnuFileSaveAs", QStringLiteral("Save &As..."));
    mnuFileBar1 = separator(mnuFile, "mnuFileBar1");
    mnuFilePrintPreview = item(mnuFile, "mnuFilePrintPreview", QStringLiteral("Print Setup..."));
    mnuFilePrint = item(mnuFile, "mnuFilePrint", QStringLiteral("&Print..."),
                        QKeySequence(Qt::CTRL | Qt::Key_P));
    mnuFileBar2 = separator(mnuFile, "mnuFileBar2");
    LastFile = item(mnuFile, "LastFile", QStringLiteral("none"));
    mnuFileBar3 = separator(mnuFile, "mnuFileBar3");
    mnuFileExit = item(mnuFile, "mnuFileExit", QStringLiteral("E&xit"));

    mnuEdit = menu(bar->addMenu(QStringLiteral("&Edit")), "mnuEdit");
    undo_mnu =
        item(mnuEdit, "undo_mnu", QStringLiteral("&Undo"), QKeySequence(Qt::CTRL | Qt::Key_Z));
    line2 = separator(mnuEdit, "line2");
    mnuEditCut =
        item(mnuEdit, "mnuEditCut", QStringLiteral("Cu&t"), QKeySequence(Qt::CTRL | Qt::Key_X));
    mnuEditCopy =
        item(mnuEdit, "mnuEditCopy", QStringLiteral("&Copy"), QKeySequence(Qt::CTRL | Qt::Key_C));
    mnuEditPaste =
        item(mnuEdit, "mnuEditPaste", QStringLiteral("&Paste"), QKeySequence(Qt::CTRL | Qt::Key_V));
    delete_mnu = item(mnuEdit, "delete_mnu", QStringLiteral("&Delete"), Qt::Key_Delete);
    line1 = separator(mnuEdit, "line1");
    find_mnu =
        item(mnuEdit, "find_mnu", QStringLiteral("Find..."), QKeySequence(Qt::CTRL | Qt::Key_F));
    find_next = item(mnuEdit, "find_next", QStringLiteral("Find Next"), Qt::Key_F3);
    replace_mnu = item(mnuEdit, "replace_mnu", QStringLiteral("Replace..."),
                       QKeySequence(Qt::CTRL | Qt::Key_H));
    mnuEditBar1 = separator(mnuEdit, "mnuEditBar1");
    selectall_mnu = item(mnuEdit, "selectall_mnu", QStringLiteral("Select All"));
    mnuEditdatetime_mnu =
        item(mnuEdit, "mnuEditdatetime_mnu", QStringLiteral("Date && Time"), Qt::Key_F5);

    mnuView = menu(bar->addMenu(QStringLiteral("&View")), "mnuView");
    mnuViewToolbar = item(mnuView, "mnuViewToolbar", QStringLiteral("&Toolbar"));
    mnuViewToolbar->setCheckable(true);
    mnuViewToolbar->setChecked(true);
    mnuViewStatusBar = item(mnuView, "mnuViewStatusBar", QStringLiteral("Status &Bar"));
    mnuViewStatusBar->setCheckable(true);
    mnuViewStatusBar->setChecked(true);
    mnuViewBar0 = separator(mnuView, "mnuViewBar0");
    styles_mnu = item(mnuView, "styles_mnu", QStringLiteral("&Styles..."));

    mnuHelp = menu(bar->addMenu(QStringLiteral("&Help")), "mnuHelp");
    // There is no help file: these two stay greyed out for the window's whole life.
    mnuHelpContents = item(mnuHelp, "mnuHelpContents", QStringLiteral("&Contents"));
    mnuHelpContents->setEnabled(false);
    mnuHelpSearchForHelpOn =
        item(mnuHelp, "mnuHelpSearchForHelpOn", QStringLiteral("&Search For Help On..."));
    mnuHelpSearchForHelpOn->setEnabled(false);
    mnuHelpBar0 = separator(mnuHelp, "mnuHelpBar0");
    mnuHelpAbout = item(mnuHelp, "mnuHelpAbout", QStringLiteral("&About "));

    // Print Setup and Print have no command; Help > Contents and Search have none.
    connect(newwindow_mnu, &QAction::triggered, this, &frmMain::newwindow_mnu_Click);
    connect(mnuFileNew, &QAction::triggered, this, &frmMain::mnuFileNew_Click);
    connect(mnuFileOpen, &QAction::triggered, this, &frmMain::mnuFileOpen_Click);
    connect(mnuFileSave, &QAction::triggered, this, &frmMain::mnuFileSave_Click);
    connect(mnuFileSaveAs, &QAction::triggered, this, &frmMain::mnuFileSaveAs_Click);
    connect(LastFile, &QAction::triggered, this, &frmMain::LastFile_Click);
    connect(mnuFileExit, &QAction::triggered, this, &frmMain::mnuFileExit_Click);
    connect(undo_mnu, &QAction::triggered, this, &frmMain::undo_mnu_Click);
    connect(mnuEditCut, &QAction::triggered, this, &frmMain::mnuEditCut_Click);
    connect(mnuEditCopy, &QAction::triggered, this, &frmMain::mnuEditCopy_Click);
    connect(mnuEditPaste, &QAction::triggered, this, &frmMain::mnuEditPaste_Click);
    connect(delete_mnu, &QAction::triggered, this, &frmMain::delete_mnu_Click);
    connect(find_mnu, &QAction::triggered, this, &frmMain::find_mnu_Click);
    connect(find_next, &QAction::triggered, this, &frmMain::find_next_Click);
    connect(replace_mnu, &QAction::triggered, this, &frmMain::replace_mnu_Click);
    connect(selectall_mnu, &QAction::triggered, this, &frmMain::selectall_mnu_Click);
    connect(mnuEditdatetime_mnu, &QAction::triggered, this, &frmMain::mnuEditdatetime_mnu_Click);
    connect(mnuViewToolbar, &QAction::triggered, this, &frmMain::mnuViewToolbar_Click);
    connect(mnuViewStatusBar, &QAction::triggered, this, &frmMain::mnuViewStatusBar_Click);
    connect(styles_mnu, &QAction::triggered, this, &frmMain::styles_mnu_Click);
    connect(mnuHelpAbout, &QAction::triggered, this, &frmMain::mnuHelpAbout_Click);
}

void frmMain::createToolbar()
{
    tbToolBar = addToolBar(QStringLiteral("Toolbar"));
    tbToolBar->setObjectName(QStringLiteral("tbToolBar"));
    tbToolBar->setMovable(false);
    tbToolBar->setFloatable(false);
    // Only View > Toolbar shows or hides it, so its check mark always agrees.
    tbToolBar->setContextMenuPolicy(Qt::PreventContextMenu);

    // 16 x 16 pictures on 23 x 22 pixel buttons (at 96 dots per inch), no text.
    constexpr double kButtonWidthTwips = 345;
    constexpr double kButtonHeightTwips = 330;
    tbToolBar->setIconSize(QSize(16, 16));
    tbToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    const QSize buttonSize(Twips::toPixelsX(kButtonWidthTwips, this),
                           Twips::toPixelsY(kButtonHeightTwips, this));
    fitToolbar();
    // A new style puts the style's margins back, after this filter has seen the event.
    tbToolBar->installEventFilter(this);
    for (const QString &key : ToolbarButtons::imageKeys())
        imlToolbarIcons.insert(key, Resources::picture(ToolbarButtons::imagePath(key)));
    for (const ToolbarButtons::Button &button : ToolbarButtons::all()) {
        if (button.isSeparator()) {
            tbToolBar->addSeparator();
            continue;
        }
        QAction *action =
            tbToolBar->addAction(imlToolbarIcons.value(button.imageKey), button.toolTip);
        action->setToolTip(button.toolTip);
        action->setData(button.key);
        connect(action, &QAction::triggered, this,
                [this, key = button.key] { tbToolBar_ButtonClick(key); });
        if (QWidget *widget = tbToolBar->widgetForAction(action)) {
            widget->setFixedSize(buttonSize);
            widget->setAccessibleName(button.toolTip);
        }
    }
}

void frmMain::fitToolbar()
{
    // The bar keeps its design height: the style's margins would make it taller, or
    // cut the buttons off at this height.
    tbToolBar->setFixedHeight(Twips::toPixelsY(kToolbarHeightTwips, this));
    if (QLayout *layout = tbToolBar->layout()) {
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
}

bool frmMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == tbToolBar && event->type() == QEvent::StyleChange)
        QMetaObject::invokeMethod(this, &frmMain::fitToolbar, Qt::QueuedConnection);
    return QMainWindow::eventFilter(watched, event);
}

void frmMain::tbToolBar_ButtonClick(const QString &key)
{
    // Tested in this order, exactly and case-sensitively; the first equal key decides.
    // "Print" is a key with no command.
    using Handler = void (frmMain::*)();
    static const struct
    {
        const char *key;
        Handler handler;
    } dispatch[] = {
        {"New", &frmMain::mnuFileNew_Click},     {"Open", &frmMain::mnuFileOpen_Click},
        {"Save", &frmMain::mnuFileSave_Click},   {"Print", nullptr},
        {"Cut", &frmMain::mnuEditCut_Click},     {"Copy", &frmMain::mnuEditCopy_Click},
        {"Paste", &frmMain::mnuEditPaste_Click}, {"About", &frmMain::mnuHelpAbout_Click},
        {"Delete", &frmMain::delete_mnu_Click},  {"Find", &frmMain::find_mnu_Click},
    };
    for (const auto &entry : dispatch) {
        if (key != QLatin1String(entry.key))
            continue;
        if (entry.handler) {
            // A failure inside the command ends that command, without a message; the
            // program goes on.
            try {
                (this->*entry.handler)();
            } catch (...) {
            }
        }
        return;
    }
}
