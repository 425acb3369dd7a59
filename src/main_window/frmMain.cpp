#include "main_window/frmMain.h"

#include "about/frmAbout.h"
#include "controls/TextBox.h"
#include "documents/ChunkedReader.h"
#include "documents/DocumentReader.h"
#include "documents/DocumentWriter.h"
#include "documents/LastFileEntry.h"
#include "documents/RecoveryKeeper.h"
#include "documents/RecoveryMessages.h"
#include "documents/RewriteBackup.h"
#include "editing/EditCommands.h"
#include "main_window/StartupArguments.h"
#include "main_window/StatusBar.h"
#include "main_window/ToolbarButtons.h"
#include "main_window/WindowPlacement.h"
#include "platform/SettingsStore.h"
#include "platform/SystemInformation.h"
#include "platform/Twips.h"
#include "platform/UserPrompts.h"
#include "resources/Resources.h"
#include "search/FindNext.h"
#include "search/frmFind.h"
#include "styles/frmStyles.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDate>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QProgressDialog>
#include <QScopedValueRollback>
#include <QScreen>
#include <QSessionManager>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include <new>

namespace {

const QString kFileFilter = QStringLiteral("ASCII Text Files (*.txt)|*.txt|All Files (*.*)|*.*");

constexpr double kDefaultPositionTwips = 1000;
constexpr double kOffsetStartTwips = 1000;
constexpr double kDesignClientWidthTwips = 6015;
constexpr double kDesignClientHeightTwips = 4545;
constexpr double kPanelMinimumTwips = 1440;
constexpr double kToolbarHeightTwips = 360;
constexpr double kStatusFontPoints = 9.75;
constexpr double kStatusBarHeightTwips = 270;
constexpr int kTitleIntervalMs = 300;
constexpr int kDateIntervalMs = 60 * 1000;
constexpr int kFileNameLimit = 255;

// Keeps the window's editing and commands out of reach while a long read lets events
// run: the menu bar (and with it every shortcut), the toolbar and the text box.
class HoldBack
{
public:
    explicit HoldBack(const QList<QWidget *> &widgets)
    {
        for (QWidget *widget : widgets) {
            if (widget && widget->isEnabled()) {
                widget->setEnabled(false);
                m_widgets.append(widget);
            }
        }
    }
    ~HoldBack()
    {
        for (const QPointer<QWidget> &widget : m_widgets) {
            if (widget)
                widget->setEnabled(true);
        }
    }
    HoldBack(const HoldBack &) = delete;
    HoldBack &operator=(const HoldBack &) = delete;

private:
    QList<QPointer<QWidget>> m_widgets;
};

// Puts a loaded text into the window's text box, which takes it whole or, when memory
// runs out, keeps the text it held (with the window's Saved): then the result is false.
template <typename Text> bool putLoadedText(frmMain &window, const Text &text)
{
    try {
        window.Text1->setText(text);
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

QList<QRect> availableScreenAreas()
{
    QList<QRect> areas;
    for (const QScreen *screen : QGuiApplication::screens())
        areas.append(screen->availableGeometry());
    return areas;
}

} // namespace

frmMain::frmMain(UserPrompts &prompts, SettingsStore &settings, QWidget *parent)
    : QMainWindow(parent), dlgCommonDialog(prompts, this), m_prompts(prompts), m_settings(settings)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Untitled - Mirotype"));
    setWindowIcon(Resources::picture(QStringLiteral(":/icons/mirotype.png")));

    Text1 = new TextBox(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    setCentralWidget(Text1);
    connect(Text1, &TextBox::Change, this, &frmMain::Text1_Change);
    connect(Text1, &TextBox::KeyPress, this, &frmMain::Text1_KeyPress);
    connect(Text1, &TextBox::KeyUp, this, &frmMain::Text1_KeyUp);
    connect(Text1, &TextBox::FileDropped, this, &frmMain::openDroppedFile);
    setAcceptDrops(true);
    connect(Text1, &TextBox::outOfMemory, this,
            [this] { EditCommands::tellOutOfMemory(this, m_prompts); });

    createMenus();

    tbToolBar = addToolBar(QStringLiteral("Toolbar"));
    tbToolBar->setObjectName(QStringLiteral("tbToolBar"));
    tbToolBar->setMovable(false);
    tbToolBar->setFloatable(false);
    // Only View > Toolbar shows or hides it, so its check mark always agrees.
    tbToolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    createToolbar();

    createStatusBar();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(kTitleIntervalMs);
    connect(Timer1, &QTimer::timeout, this, &frmMain::Timer1_Timer);
    Timer1->start();

#if QT_CONFIG(sessionmanager)
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::commitDataRequest, this, &frmMain::commitData);
#endif

    // The design client area (below the menu bar) is 6015 x 4545 twips.
    resize(Twips::toPixelsX(kDesignClientWidthTwips, this),
           Twips::toPixelsY(kDesignClientHeightTwips, this) + menuBar()->sizeHint().height());
    Text1->setFocus();

    Form_Load();
}

frmMain::~frmMain() = default;

// --- construction -----------------------------------------------------------------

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

void frmMain::createStatusBar()
{
    sbStatusBar = new StatusBar(kStatusBarHeightTwips, this);
    sbStatusBar->setObjectName(QStringLiteral("sbStatusBar"));
    QFont statusFont(QStringLiteral("MS Sans Serif"));
    statusFont.setPointSizeF(kStatusFontPoints);
    sbStatusBar->setFont(statusFont);
    setStatusBar(sbStatusBar);

    const int minimumWidth = Twips::toPixelsX(kPanelMinimumTwips, this);
    auto panel = [&](const char *name) {
        auto *label = new QLabel(sbStatusBar);
        label->setObjectName(QLatin1String(name));
        label->setMinimumWidth(minimumWidth);
        return label;
    };
    sbPanel1 = panel("sbPanel1");
    sbPanel2 = panel("sbPanel2");
    sbPanel3 = panel("sbPanel3");
    sbStatusBar->addWidget(sbPanel1, 1);
    sbStatusBar->addPermanentWidget(sbPanel2);
    sbStatusBar->addPermanentWidget(sbPanel3);

    refreshDate();
    // The date panel follows the clock past midnight.
    m_dateTimer = new QTimer(this);
    m_dateTimer->setObjectName(QStringLiteral("sbDateTimer"));
    m_dateTimer->setInterval(kDateIntervalMs);
    connect(m_dateTimer, &QTimer::timeout, this, &frmMain::refreshDate);
    m_dateTimer->start();
}

void frmMain::refreshDate()
{
    sbPanel2->setText(EditCommands::shortDate(QDate::currentDate(), QLocale::system()));
}

// --- start-up and title -----------------------------------------------------------

void frmMain::Form_Load()
{
    CurrentFile = SettingsKeys::Untitled;
    Saved = true;
    DoLastFile();
}

double frmMain::storedTwips(const QString &key) const
{
    const QString stored = m_settings.read(SettingsKeys::Section, key, QString());
    return WindowPlacement::twipsOrDefault(stored, kDefaultPositionTwips);
}

void frmMain::Initialize(const QString &argumentText)
{
    const StartupArguments arguments = StartupArguments::parse(argumentText);
    const double offset = arguments.offsetStart ? kOffsetStartTwips : 0.0;
    const double top = storedTwips(SettingsKeys::MainTop) + offset;
    const double left = storedTwips(SettingsKeys::MainLeft) + offset;

    const QPoint wanted(Twips::toPixelsX(left, this), Twips::toPixelsY(top, this));
    move(WindowPlacement::ontoScreens(wanted, frameGeometry().size(), availableScreenAreas()));

    // A save cut short last time kept a file's earlier text aside: say where.
    if (const QString notice = RewriteBackup::leftoversNotice(); !notice.isEmpty())
        m_prompts.showMessage(this, {notice, QString(), UserPrompts::Buttons::Ok,
                                     UserPrompts::Icon::Warning, UserPrompts::Answer::Ok});

    // Made absolute, so that the path kept as "LastFile" names the same file from any
    // folder the next run starts in.
    if (!arguments.path.isEmpty())
        OpenFile(QDir::toNativeSeparators(QFileInfo(arguments.path).absoluteFilePath()));
    restoreUnsavedText(!arguments.path.isEmpty());
    GetCurrentPos();
}

void frmMain::Timer1_Timer()
{
    // Qt reads "[*]" in a title as its modified mark; doubled it shows as it stands.
    QString name = GetFile(CurrentFile);
    name.replace(QLatin1String("[*]"), QLatin1String("[*][*]"));
    setWindowTitle(name + QLatin1String(" - Mirotype"));
}

QString frmMain::GetFile(const QString &file)
{
    if (file == SettingsKeys::Untitled)
        return SettingsKeys::Untitled;
    qsizetype last = file.lastIndexOf(QLatin1Char('\\'));
#ifndef Q_OS_WIN
    // Outside Windows the slash is the native separator, so it ends a folder too.
    last = qMax(last, file.lastIndexOf(QLatin1Char('/')));
#endif
    return file.mid(last + 1, kFileNameLimit);
}

// --- loading ------------------------------------------------------------------------

bool frmMain::takeLoadedText(const QString &path, const ReadResult &read)
{
    if (!read.ok()) {
        showOpenFailure(path, read.error);
        return false;
    }
    if (!putLoadedText(*this, read.text)) {
        showOpenFailure(path, DocumentReader::tooLarge(read.text.length()));
        return false;
    }
    return true;
}

void frmMain::showOpenFailure(const QString &path, const QString &reason)
{
    UserPrompts::Message message;
    message.text = tr("Cannot open %1:\n%2").arg(QDir::toNativeSeparators(path), reason);
    message.icon = UserPrompts::Icon::Warning;
    m_prompts.showMessage(this, message);
}

bool frmMain::OpenFile(const QString &file)
{
    if (!takeLoadedText(file, DocumentReader::readWhole(file)))
        return false;
    CurrentFile = QDir::toNativeSeparators(file);
    Saved = true;
    return true;
}

void frmMain::mnuFileOpen_Click()
{
    if (isLoading())
        return;
    dlgCommonDialog.DialogTitle = QStringLiteral("Open");
    dlgCommonDialog.CancelError = false;
    dlgCommonDialog.Filter = kFileFilter;
    dlgCommonDialog.ShowOpen();
    if (dlgCommonDialog.FileName.isEmpty())
        return;
    openChosenFile(dlgCommonDialog.FileName);
}

void frmMain::openChosenFile(const QString &path)
{
    const ReadResult read = DocumentReader::readWhole(path);
    if (!read.ok()) {
        TryNormalOpen(path);
        return;
    }
    // Read, but too large for the box: the fallback would only read it once more.
    if (!takeLoadedText(path, read))
        return;
    // Unsaved even when the new text equals the old one and no Change came.
    Saved = false;
    GetCurrentPos();
    CurrentFile = path;
    DoLastFile();
}

bool frmMain::TryNormalOpen(const QString &path)
{
    if (isLoading())
        return false;

    ChunkedReader reader;
    connect(&reader, &ChunkedReader::progress, this, &frmMain::loadProgress);

    QProgressDialog progress(this);
    progress.setWindowTitle(QStringLiteral("Mirotype"));
    progress.setLabelText(tr("Loading %1...").arg(QDir::toNativeSeparators(path)));
    progress.setRange(0, 1000);
    progress.setMinimumDuration(500);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setValue(0);
    connect(&progress, &QProgressDialog::canceled, &reader, &ChunkedReader::cancel);
    connect(&reader, &ChunkedReader::progress, &progress,
            [&progress, &reader](qint64 done, qint64 expected) {
                // Cancelled also by Escape or its close box, which emit no canceled().
                if (progress.wasCanceled())
                    reader.cancel();
                else if (expected > 0)
                    progress.setValue(int(qMin<qint64>(1000, done * 1000 / expected)));
            });

    ReadResult read;
    {
        const HoldBack holdBack({menuBar(), tbToolBar, Text1});
        m_activeLoad = &reader;
        read = reader.read(path);
        m_activeLoad = nullptr;
    }
    progress.close();
    Text1->setFocus();

    if (m_closeAfterLoad) {
        // The window was closed meanwhile: the read was stopped, now close properly.
        m_closeAfterLoad = false;
        QTimer::singleShot(0, this, &QWidget::close);
        return false;
    }
    if (read.cancelled || !takeLoadedText(path, read))
        return false;
    Saved = false;
    GetCurrentPos();
    CurrentFile = QDir::toNativeSeparators(path);
    return true;
}

void frmMain::openDroppedFile(const QString &path)
{
    // As File > Open leaves it, without the dialog.
    if (isLoading() || path.isEmpty())
        return;
    openChosenFile(QDir::toNativeSeparators(path)); // as the dialogs hand paths over
}

void frmMain::dragEnterEvent(QDragEnterEvent *event)
{
    // Outside the text box (toolbar, status bar) a file is taken; text only by the box.
    if (!TextBox::droppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void frmMain::dragMoveEvent(QDragMoveEvent *event)
{
    if (!TextBox::droppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void frmMain::dropEvent(QDropEvent *event)
{
    const QString path = TextBox::droppedFile(event->mimeData());
    if (path.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    openDroppedFile(path);
}

// --- the text box's events and the line indicator -----------------------------------

void frmMain::Text1_Change()
{
    Saved = false;
    m_unloadAnswered = false;
    if (m_recovery)
        m_recovery->documentChanged();
    GetCurrentPos();
}

void frmMain::Text1_KeyPress(int keyAscii)
{
    Q_UNUSED(keyAscii);
    GetCurrentPos();
}

void frmMain::Text1_KeyUp(int key, Qt::KeyboardModifiers modifiers)
{
    Q_UNUSED(key);
    Q_UNUSED(modifiers);
    // Working on after a session end that did not happen: the next close asks again.
    m_unloadAnswered = false;
    GetCurrentPos();
}

qint64 frmMain::GetCurrentLine()
{
    LineCount = 0;
    if (Text1->length() == 0)
        return 0;
    LineCount = Text1->crlfCountBefore(Text1->selStart());
    return LineCount;
}

void frmMain::GetCurrentPos()
{
    const qint64 line = GetCurrentLine();
    sbPanel3->setText(QLatin1String("Line ") + QString::number(line));
}

// --- saving and New -------------------------------------------------------------------

bool frmMain::saveTo(const QString &path)
{
    QString failure;
    try {
        // Written from the document's own blocks: a large text is never held twice.
        const TextSnapshot text = Text1->snapshot();
        failure = DocumentWriter::write(
            path, text.length(), [&text](const DocumentWriter::PieceSink &sink) {
                return text.forEachPiece(
                    [&sink](const char *bytes, qint64 count) { return sink(bytes, count); });
            });
    } catch (const std::bad_alloc &) {
        failure = tr("There is not enough memory to write it.");
    }
    if (!failure.isEmpty()) {
        UserPrompts::Message message;
        message.text = tr("Cannot save %1:\n%2").arg(QDir::toNativeSeparators(path), failure);
        message.icon = UserPrompts::Icon::Warning;
        m_prompts.showMessage(this, message);
        return false;
    }
    CurrentFile = path;
    Saved = true;
    if (m_recovery)
        m_recovery->discard();
    m_settings.write(SettingsKeys::Section, SettingsKeys::LastFile, path);
    return true;
}

void frmMain::mnuFileSave_Click()
{
    if (CurrentFile != SettingsKeys::Untitled) {
        saveTo(CurrentFile);
        return;
    }
    dlgCommonDialog.DialogTitle = QStringLiteral("Save As...");
    dlgCommonDialog.CancelError = true;
    dlgCommonDialog.Filter = kFileFilter;
    if (!dlgCommonDialog.ShowSave() || dlgCommonDialog.FileName.isEmpty())
        return;
    saveTo(dlgCommonDialog.FileName);
}

void frmMain::mnuFileSaveAs_Click()
{
    dlgCommonDialog.DialogTitle = QStringLiteral("Save As...");
    dlgCommonDialog.CancelError = false;
    dlgCommonDialog.Filter = kFileFilter;
    dlgCommonDialog.ShowSave();
    if (dlgCommonDialog.FileName.isEmpty())
        return;
    saveTo(dlgCommonDialog.FileName);
}

void frmMain::mnuFileNew_Click()
{
    Text1->setText(QByteArray());
    CurrentFile = SettingsKeys::Untitled;
}

void frmMain::newwindow_mnu_Click()
{
    // File > New > Window has no action.
}

// --- layout ---------------------------------------------------------------------------

void frmMain::ResizeTextBox()
{
    // The main window's layout puts Text1 between the visible bars; apply it now
    // rather than at the next event.
    if (QLayout *windowLayout = layout()) {
        windowLayout->invalidate();
        windowLayout->activate();
    }
}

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

// --- shutdown -------------------------------------------------------------------------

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
    if (!mayAsk) {
        // Nothing may be asked, and the quit that follows must not ask either: keep
        // what can be kept without the user, the unsaved text first.
        if (m_recovery && !Saved) {
            // A failure cannot be told now: a message box would be a question too.
            const QSignalBlocker untold(m_recovery);
            m_recovery->writeNow(Text1->snapshot(), CurrentFile);
        } else if (m_recovery)
            m_recovery->discard(); // nothing unsaved: an end like any other
        if (!isMinimized())
            storePosition();
        m_unloadAnswered = true;
        return true;
    }
    m_unloadAnswered = Form_Unload();
    return m_unloadAnswered;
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
                    QLatin1String("\r\n\r\n") + GetFile(CurrentFile);
    question.title = QStringLiteral("Mirotype - Exit");
    question.buttons = UserPrompts::Buttons::YesNoCancel;
    question.defaultAnswer = UserPrompts::Answer::Yes;
    question.icon = UserPrompts::Icon::None;
    switch (m_prompts.showMessage(this, question)) {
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

// --- recovery snapshots -----------------------------------------------------------------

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
        const QString name = GetFile(found.newest.currentFile);
        if (fileNamed) {
            parts.append(RecoveryMessages::waiting(name, found.newest.writtenAt));
        } else if (putLoadedText(*this, found.newest.text)) {
            CurrentFile = found.newest.currentFile;
            Saved = false;
            parts.append(RecoveryMessages::restored(name, found.newest.writtenAt));
        } else {
            m_recovery->giveBack();
            parts.append(RecoveryMessages::unreadable({found.path}) + QLatin1Char('\n') +
                         DocumentReader::tooLarge(found.newest.text.size()));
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
    m_prompts.showMessage(this, message);
}

// --- the Edit menu and the last-file entry ----------------------------------------------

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

void frmMain::DoLastFile()
{
    const LastFileEntry::Look look =
        LastFileEntry::look(LastFileEntry::readForMenu(m_settings), &frmMain::GetFile);
    LastFile->setText(look.caption);
    LastFile->setEnabled(look.enabled);
}

void frmMain::LastFile_Click()
{
    if (isLoading())
        return;
    const QString path = LastFileEntry::pathToOpen(LastFileEntry::readForClick(m_settings));
    if (path.isEmpty()) {
        // Nothing saved yet: "Untitled" is the value's default, not a file to open.
        UserPrompts::Message message;
        message.text = LastFileEntry::nothingSavedMessage();
        message.icon = UserPrompts::Icon::Information;
        m_prompts.showMessage(this, message);
        return;
    }
    // A file that has gone or cannot be read: OpenFile names it and the reason, and
    // the document stays as it was.
    if (OpenFile(path))
        GetCurrentPos();
}

// --- the toolbar, styles and About ------------------------------------------------------

void frmMain::createToolbar()
{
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

void frmMain::styles_mnu_Click()
{
    if (isLoading())
        return;
    // Built afresh for each opening from the text box's current look; destroyed on close.
    frmStyles dialog(*Text1, m_prompts, this);
    dialog.exec();
}

void frmMain::mnuHelpAbout_Click()
{
    if (isLoading())
        return;
    const SystemInformation systemInformation;
    frmAbout dialog(m_prompts, systemInformation, this);
    dialog.exec();
}
