// frmMain's members are split by job across files; here the menu bar and the toolbar.
#include "main_window/frmMain.h"

#include "main_window/ToolbarButtons.h"
#include "platform/Twips.h"
#include "resources/Resources.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QStyle>
#include <QToolBar>

#include <vector>

namespace {

constexpr double kToolbarHeightTwips = 360;

// One row of the menu bar, in display order: a submenu, an item or a separator ("-").
// Depth 0 is the bar itself; the rows below a submenu, one deeper, are its contents.
struct MenuRow
{
    enum class Start
    {
        Plain,
        Checked,
        Disabled
    };

    int depth = 0;
    const char *name = nullptr;
    const char *caption = nullptr;
    QKeySequence shortcut;
    QMenu *frmMain::*menu = nullptr;     // a submenu: the member that holds it
    QAction *frmMain::*action = nullptr; // an item or a separator: the member that holds it
    void (frmMain::*click)() = nullptr;  // the item's command; none when null
    Start start = Start::Plain;
};

MenuRow submenu(int depth, QMenu *frmMain::*menu, const char *name, const char *caption)
{
    return {depth, name, caption, QKeySequence(), menu};
}

MenuRow item(int depth, QAction *frmMain::*action, const char *name, const char *caption,
             const QKeySequence &shortcut, void (frmMain::*click)(),
             MenuRow::Start start = MenuRow::Start::Plain)
{
    return {depth, name, caption, shortcut, nullptr, action, click, start};
}

MenuRow separator(int depth, QAction *frmMain::*action, const char *name)
{
    return {depth, name, "-", QKeySequence(), nullptr, action};
}

std::vector<MenuRow> menuRows()
{
    using Start = MenuRow::Start;
    const QKeySequence none;
    const auto ctrl = [](Qt::Key key) { return QKeySequence(Qt::CTRL | key); };
    return {
        submenu(0, &frmMain::mnuFile, "mnuFile", "&File"),
        submenu(1, &frmMain::new_mnu, "new_mnu", "New"),
        item(2, &frmMain::newwindow_mnu, "newwindow_mnu", "&Window", Qt::Key_F2,
             &frmMain::newwindow_mnu_Click),
        item(2, &frmMain::mnuFileNew, "mnuFileNew", "&New File", ctrl(Qt::Key_N),
             &frmMain::mnuFileNew_Click),
        item(1, &frmMain::mnuFileOpen, "mnuFileOpen", "&Open...", ctrl(Qt::Key_O),
             &frmMain::mnuFileOpen_Click),
        item(1, &frmMain::mnuFileSave, "mnuFileSave", "&Save", ctrl(Qt::Key_S),
             &frmMain::mnuFileSave_Click),
        item(1, &frmMain::mnuFileSaveAs, "mnuFileSaveAs", "Save &As...", none,
             &frmMain::mnuFileSaveAs_Click),
        separator(1, &frmMain::mnuFileBar1, "mnuFileBar1"),
        // Print Setup and Print have no command.
        item(1, &frmMain::mnuFilePrintPreview, "mnuFilePrintPreview", "Print Setup...", none,
             nullptr),
        item(1, &frmMain::mnuFilePrint, "mnuFilePrint", "&Print...", ctrl(Qt::Key_P), nullptr),
        separator(1, &frmMain::mnuFileBar2, "mnuFileBar2"),
        item(1, &frmMain::LastFile, "LastFile", "none", none, &frmMain::LastFile_Click),
        separator(1, &frmMain::mnuFileBar3, "mnuFileBar3"),
        item(1, &frmMain::mnuFileExit, "mnuFileExit", "E&xit", none, &frmMain::mnuFileExit_Click),

        submenu(0, &frmMain::mnuEdit, "mnuEdit", "&Edit"),
        item(1, &frmMain::undo_mnu, "undo_mnu", "&Undo", ctrl(Qt::Key_Z), &frmMain::undo_mnu_Click),
        separator(1, &frmMain::line2, "line2"),
        item(1, &frmMain::mnuEditCut, "mnuEditCut", "Cu&t", ctrl(Qt::Key_X),
             &frmMain::mnuEditCut_Click),
        item(1, &frmMain::mnuEditCopy, "mnuEditCopy", "&Copy", ctrl(Qt::Key_C),
             &frmMain::mnuEditCopy_Click),
        item(1, &frmMain::mnuEditPaste, "mnuEditPaste", "&Paste", ctrl(Qt::Key_V),
             &frmMain::mnuEditPaste_Click),
        item(1, &frmMain::delete_mnu, "delete_mnu", "&Delete", Qt::Key_Delete,
             &frmMain::delete_mnu_Click),
        separator(1, &frmMain::line1, "line1"),
        item(1, &frmMain::find_mnu, "find_mnu", "Find...", ctrl(Qt::Key_F),
             &frmMain::find_mnu_Click),
        item(1, &frmMain::find_next, "find_next", "Find Next", Qt::Key_F3,
             &frmMain::find_next_Click),
        item(1, &frmMain::replace_mnu, "replace_mnu", "Replace...", ctrl(Qt::Key_H),
             &frmMain::replace_mnu_Click),
        separator(1, &frmMain::mnuEditBar1, "mnuEditBar1"),
        item(1, &frmMain::selectall_mnu, "selectall_mnu", "Select All", none,
             &frmMain::selectall_mnu_Click),
        item(1, &frmMain::mnuEditdatetime_mnu, "mnuEditdatetime_mnu", "Date && Time", Qt::Key_F5,
             &frmMain::mnuEditdatetime_mnu_Click),

        submenu(0, &frmMain::mnuView, "mnuView", "&View"),
        item(1, &frmMain::mnuViewToolbar, "mnuViewToolbar", "&Toolbar", none,
             &frmMain::mnuViewToolbar_Click, Start::Checked),
        item(1, &frmMain::mnuViewStatusBar, "mnuViewStatusBar", "Status &Bar", none,
             &frmMain::mnuViewStatusBar_Click, Start::Checked),
        separator(1, &frmMain::mnuViewBar0, "mnuViewBar0"),
        item(1, &frmMain::styles_mnu, "styles_mnu", "&Styles...", none, &frmMain::styles_mnu_Click),

        submenu(0, &frmMain::mnuHelp, "mnuHelp", "&Help"),
        // There is no help file: these two stay greyed out for the window's whole life.
        item(1, &frmMain::mnuHelpContents, "mnuHelpContents", "&Contents", none, nullptr,
             Start::Disabled),
        item(1, &frmMain::mnuHelpSearchForHelpOn, "mnuHelpSearchForHelpOn",
             "&Search For Help On...", none, nullptr, Start::Disabled),
        separator(1, &frmMain::mnuHelpBar0, "mnuHelpBar0"),
        item(1, &frmMain::mnuHelpAbout, "mnuHelpAbout", "&About ", none,
             &frmMain::mnuHelpAbout_Click),
    };
}

} // namespace

void frmMain::createMenus()
{
    // owners[d] receives the rows of depth d + 1; the bar takes the rows of depth 0.
    std::vector<QMenu *> owners;
    for (const MenuRow &row : menuRows()) {
        Q_ASSERT(row.depth <= int(owners.size()));
        owners.resize(size_t(row.depth));
        const QString caption = QString::fromLatin1(row.caption);
        const auto name = QLatin1String(row.name);
        if (row.menu) {
            QMenu *menu =
                row.depth == 0 ? menuBar()->addMenu(caption) : owners.back()->addMenu(caption);
            menu->setObjectName(name);
            this->*row.menu = menu;
            owners.push_back(menu);
            continue;
        }
        QMenu *owner = owners.back();
        if (qstrcmp(row.caption, "-") == 0) {
            QAction *action = owner->addSeparator();
            action->setObjectName(name);
            this->*row.action = action;
            continue;
        }
        QAction *action = owner->addAction(caption);
        action->setObjectName(name);
        action->setShortcut(row.shortcut);
        // The window's shortcuts reach the menu before the text box sees the key.
        action->setShortcutContext(Qt::WindowShortcut);
        action->setCheckable(row.start == MenuRow::Start::Checked);
        action->setChecked(row.start == MenuRow::Start::Checked);
        action->setEnabled(row.start != MenuRow::Start::Disabled);
        if (row.click)
            connect(action, &QAction::triggered, this, row.click);
        this->*row.action = action;
    }

    auto *menuBarKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    menuBarKey->setObjectName(QStringLiteral("menuBarKey"));
    menuBarKey->setContext(Qt::WindowShortcut);
    connect(menuBarKey, &QShortcut::activated, this, &frmMain::enterMenuBar);
}

void frmMain::enterMenuBar()
{
    QMenuBar *bar = menuBar();
    const bool wasOpen = bar->activeAction() != nullptr;
    if (style()->styleHint(QStyle::SH_MenuBar_AltKeyNavigation, nullptr, bar)) {
        // The bar's own keyboard mode is what Alt alone starts and ends: F10 hands it an
        // Alt pressed and released where the keyboard is, so that the two keys behave
        // alike in every style that offers it.
        QWidget *target = QApplication::focusWidget();
        if (!target || target->window() != this)
            target = this;
        QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Alt, Qt::AltModifier);
        QCoreApplication::sendEvent(target, &override);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
        QCoreApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &release);
        if (wasOpen || bar->activeAction())
            return;
    }
    // A style without keyboard navigation of the bar: the first menu opens instead.
    if (!wasOpen && !bar->actions().isEmpty())
        bar->setActiveAction(bar->actions().constFirst());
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
