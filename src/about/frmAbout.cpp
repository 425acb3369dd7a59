#include "about/frmAbout.h"

#include "about/CrLfTextEdit.h"

#include "platform/DesignFont.h"
#include "platform/SystemInformation.h"
#include "platform/TextRoom.h"
#include "platform/Twips.h"
#include "platform/UserPrompts.h"

#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>

namespace {

// The client area, in twips.
constexpr int kClientWidth = 5820;
constexpr int kClientHeight = 2220;

constexpr double kFontPoints = 9.75;

QFrame *makeLine(QWidget *parent, const QColor &color)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::NoFrame);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, color);
    line->setPalette(palette);
    return line;
}

} // namespace

frmAbout::frmAbout(UserPrompts &prompts, const SystemInformation &systemInformation, QWidget *owner)
    : QDialog(owner), m_prompts(prompts), m_systemInformation(systemInformation)
{
    setWindowTitle(QStringLiteral("About Mirotype"));
    // A fixed tool window: no minimise or maximise box, no task-bar entry.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFont(DesignFont::font(kFontPoints, this));

    createControls();
    placeControls();
    Text1->setPlainText(aboutText());

    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdSysInfo, &QPushButton::clicked, this, &frmAbout::StartSysInfo);
    cmdOK->setFocus();
}

QString frmAbout::aboutText()
{
    const QString crlf = QStringLiteral("\r\n");
    return QStringLiteral("Mirotype") + crlf +
           QStringLiteral("A small, fast and trustworthy plain-text editor.") + crlf +
           QStringLiteral("Built with the Qt toolkit.") + crlf + crlf +
           QStringLiteral("Pictures and icon drawn for Mirotype.");
}

void frmAbout::StartSysInfo()
{
    // Any failure on the way, a failed start included, ends in the one message.
    try {
        const std::optional<SystemInformation::Command> command = m_systemInformation.lookup();
        if (command && m_systemInformation.start(*command))
            return;
    } catch (...) {
    }
    UserPrompts::Message message;
    message.text = QStringLiteral("System Information Is Unavailable At This Time");
    message.buttons = UserPrompts::Buttons::Ok;
    message.icon = UserPrompts::Icon::None;
    m_prompts.showMessage(this, message);
}

bool frmAbout::eventFilter(QObject *watched, QEvent *event)
{
    // With a default button on the box, Enter in the text presses it, as it does
    // everywhere else in the box; Ctrl+Enter still breaks the line.
    if (watched == Text1 && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (key->modifiers() & Qt::ControlModifier)
                Text1->insertPlainText(QStringLiteral("\n"));
            else
                cmdOK->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmAbout::createControls()
{
    // Created in focus order: cmdOK, cmdSysInfo, Text1.
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true); // Enter presses it; Esc closes the box as well

    cmdSysInfo = new QPushButton(QStringLiteral("&System Info..."), this);
    cmdSysInfo->setObjectName(QStringLiteral("cmdSysInfo"));

    Text1 = new CrLfTextEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setAccessibleName(QStringLiteral("About Mirotype")); // it has no label of its own
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Text1->setTabChangesFocus(true);
    // A classic text box's narrow inner margin.
    Text1->document()->setDocumentMargin(2);
    Text1->installEventFilter(this);

    Line1_1 = makeLine(this, QColor(0x80, 0x80, 0x80));
    Line1_1->setObjectName(QStringLiteral("Line1_1"));
    Line1_0 = makeLine(this, QColor(0xFF, 0xFF, 0xFF));
    Line1_0->setObjectName(QStringLiteral("Line1_0"));

    setTabOrder(cmdOK, cmdSysInfo);
    setTabOrder(cmdSysInfo, Text1);
}

void frmAbout::placeControls()
{
    const auto x = [this](int twips) { return Twips::toPixelsX(twips, this); };
    const auto y = [this](int twips) { return Twips::toPixelsY(twips, this); };

    // The box keeps its design size whatever the font: a text box scrolls, so a
    // substitute font that needs more room than the design font costs a scroll, not
    // a larger box; it breaks long lines at its width.
    setFixedSize(x(kClientWidth), y(kClientHeight));
    Text1->setGeometry(x(120), y(120), x(5535), y(1215));
    // The etched separator: a one-pixel grey line with a two-pixel white one under it.
    Line1_1->setGeometry(x(225), y(1470), x(5657) - x(225), 1);
    Line1_0->setGeometry(x(240), y(1485), x(5657) - x(240), 2);
    cmdSysInfo->setGeometry(x(2640), y(1680), x(1452), y(345));
    cmdOK->setGeometry(x(4245), y(1665), x(1467), y(345));
    // A button whose caption needs a few pixels more than the design gives grows by
    // those, within the box.
    TextRoom::fit(cmdSysInfo);
    TextRoom::fit(cmdOK);

    if (const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}
