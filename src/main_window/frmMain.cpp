// frmMain's members are split by job across files; here construction, start-up, title, events.
#include "main_window/frmMain.h"

#include "controls/TextBox.h"
#include "documents/DocumentMessages.h"
#include "documents/recovery/RecoveryKeeper.h"
#include "documents/saving/RewriteBackup.h"
#include "editing/EditCommands.h"
#include "main_window/StartupArguments.h"
#include "main_window/StatusBar.h"
#include "main_window/WindowPlacement.h"
#include "platform/BlockedCloseRequests.h"
#include "platform/DesignFont.h"
#include "platform/core/FileNames.h"
#include "platform/SettingsStore.h"
#include "platform/Twips.h"
#include "platform/UserPrompts.h"
#include "resources/Resources.h"

#include <QDate>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLocale>
#include <QMenuBar>
#include <QScreen>
#include <QShowEvent>
#include <QStatusBar>
#include <QTimer>

namespace {

constexpr double kDefaultPositionTwips = 1000;
constexpr double kOffsetStartTwips = 1000;
constexpr double kDesignClientWidthTwips = 6015;
constexpr double kDesignClientHeightTwips = 4545;
constexpr double kPanelMinimumTwips = 1440;
constexpr double kStatusFontPoints = 9.75;
constexpr double kStatusBarHeightTwips = 270;
constexpr int kTitleIntervalMs = 300;
constexpr int kDateIntervalMs = 60 * 1000;
constexpr int kFileNameLimit = 255;

QList<QRect> availableScreenAreas()
{
    QList<QRect> areas;
    for (const QScreen *screen : QGuiApplication::screens())
        areas.append(screen->availableGeometry());
    return areas;
}

// A named timer of the window's that runs from now on.
QTimer *namedTimer(QObject *owner, const char *name, int intervalMs)
{
    auto *timer = new QTimer(owner);
    timer->setObjectName(QLatin1String(name));
    timer->setInterval(intervalMs);
    timer->start();
    return timer;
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
    Text1->setAccessibleName(QStringLiteral("Text"));
    setCentralWidget(Text1);
    connect(Text1, &TextBox::Change, this, &frmMain::Text1_Change);
    // After the box's own handling (connected when it was made), so after Text1_Change.
    connect(Text1->document(), &TextDocument::changed, this, &frmMain::recordEdit);
    connect(Text1, &TextBox::KeyPress, this, &frmMain::Text1_KeyPress);
    connect(Text1, &TextBox::KeyUp, this, &frmMain::Text1_KeyUp);
    connect(Text1, &TextBox::FileDropped, this, &frmMain::openDroppedFile);
    setAcceptDrops(true);
    connect(Text1, &TextBox::outOfMemory, this,
            [this] { EditCommands::tellOutOfMemory(this, m_prompts); });

    createMenus();
    createToolbar();
    createStatusBar();

    Timer1 = namedTimer(this, "Timer1", kTitleIntervalMs);
    connect(Timer1, &QTimer::timeout, this, &frmMain::Timer1_Timer);

#if QT_CONFIG(sessionmanager)
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::commitDataRequest, this, &frmMain::commitData);
#endif
    // Closed by the window system while a dialog is open: the shutdown steps run as for
    // any close, closing the dialog first.
    connect(new BlockedCloseRequests(this), &BlockedCloseRequests::closeRequested, this,
            &QWidget::close);

    // The design client area (below the menu bar) is 6015 x 4545 twips.
    resize(Twips::toPixelsX(kDesignClientWidthTwips, this),
           Twips::toPixelsY(kDesignClientHeightTwips, this) + menuBar()->sizeHint().height());
    Text1->setFocus();

    Form_Load();
}

frmMain::~frmMain() = default;

void frmMain::createStatusBar()
{
    sbStatusBar = new StatusBar(kStatusBarHeightTwips, this);
    sbStatusBar->setObjectName(QStringLiteral("sbStatusBar"));
    sbStatusBar->setFont(DesignFont::font(kStatusFontPoints, this));
    setStatusBar(sbStatusBar);

    const int minimumWidth = Twips::toPixelsX(kPanelMinimumTwips, this);
    // Screen readers name a panel by its role; its text is its description.
    auto panel = [&](const char *name, const QString &role) {
        auto *label = new QLabel(sbStatusBar);
        label->setObjectName(QLatin1String(name));
        label->setAccessibleName(role);
        label->setMinimumWidth(minimumWidth);
        return label;
    };
    sbPanel1 = panel("sbPanel1", QStringLiteral("Status"));
    sbPanel2 = panel("sbPanel2", QStringLiteral("Date"));
    sbPanel3 = panel("sbPanel3", QStringLiteral("Line"));
    sbStatusBar->addWidget(sbPanel1, 1);
    sbStatusBar->addPermanentWidget(sbPanel2);
    sbStatusBar->addPermanentWidget(sbPanel3);

    refreshDate();
    // The date panel follows the clock past midnight.
    m_dateTimer = namedTimer(this, "sbDateTimer", kDateIntervalMs);
    connect(m_dateTimer, &QTimer::timeout, this, &frmMain::refreshDate);
}

void frmMain::refreshDate()
{
    sbStatusBar->setPanelText(sbPanel2,
                              EditCommands::shortDate(QDate::currentDate(), QLocale::system()));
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

    // A save cut short last time kept a file's earlier text aside: say where, once the
    // window shows.
    if (const QString notice = DocumentMessages::rewriteLeftovers(RewriteBackup::leftovers());
        !notice.isEmpty())
        m_startupNotices.append({notice, QString(), UserPrompts::Buttons::Ok,
                                 UserPrompts::Icon::Warning, UserPrompts::Answer::Ok});

    // Made absolute, so that the path kept as "LastFile" names the same file from any
    // folder the next run starts in; every byte of its name kept.
    if (!arguments.path.isEmpty())
        OpenFile(QDir::toNativeSeparators(FileNames::absolute(arguments.path)));
    restoreUnsavedText(!arguments.path.isEmpty());
    GetCurrentPos();
    if (isVisible())
        QMetaObject::invokeMethod(this, &frmMain::showStartupNotices, Qt::QueuedConnection);
}

void frmMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // After the window system has the window: the notices stand over it, not alone.
    if (!event->spontaneous() && !m_startupNotices.isEmpty())
        QMetaObject::invokeMethod(this, &frmMain::showStartupNotices, Qt::QueuedConnection);
}

void frmMain::showStartupNotices()
{
    while (!m_startupNotices.isEmpty())
        m_prompts.showMessage(this, m_startupNotices.takeFirst());
}

void frmMain::Timer1_Timer()
{
    // Qt reads "[*]" in a title as its modified mark; doubled it shows as it stands.
    QString name = FileNames::shown(GetFile(CurrentFile));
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

// --- the text box's events and the line indicator -----------------------------------

void frmMain::Text1_Change()
{
    Saved = false;
    m_unloadAnswered = false;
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
    sbStatusBar->setPanelText(sbPanel3, QLatin1String("Line ") + QString::number(line));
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
