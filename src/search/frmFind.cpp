#include "search/frmFind.h"

#include "controls/TextBox.h"
#include "platform/core/CodePage.h"
#include "platform/DesignFont.h"
#include "platform/TextRoom.h"
#include "platform/Twips.h"
#include "platform/UserPrompts.h"
#include "search/SearchText.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

#include <climits>

namespace {

constexpr int kClientWidthTwips = 5745;
constexpr int kClientHeightTwips = 1665;
// The classic dialog font, for which the design sizes were made: the application's
// larger default font would cut the captions off.
constexpr int kDialogFontPoints = 8;
// Pixels between a caption's text and the control beside it, at the least.
constexpr int kCaptionGap = 1;

} // namespace

frmFind::frmFind(TextBox &editor, QString &findString, UserPrompts &prompts, QWidget *owner)
    : QDialog(owner), m_editor(editor), m_findString(findString), m_prompts(prompts)
{
    setObjectName(QStringLiteral("frmFind"));
    setWindowTitle(QStringLiteral("Find"));
    setFont(DesignFont::font(kDialogFontPoints, this));
    // A fixed tool window: small title bar with only a close box, no task-bar entry.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(Twips::toPixelsX(kClientWidthTwips, this),
                 Twips::toPixelsY(kClientHeightTwips, this));
    setSizeGripEnabled(false);

    createControls();
    Form_Load();
}

frmFind::~frmFind() = default;

void frmFind::fitText()
{
    // A substitute for the design font, or the rounding of another DPI, may need a few
    // pixels more than the design gives: each control grows by just that much, and a
    // caption's text keeps clear of the control to its right.
    for (QWidget *control : {static_cast<QWidget *>(Text1), static_cast<QWidget *>(Command1),
                             static_cast<QWidget *>(Command2), static_cast<QWidget *>(Text2),
                             static_cast<QWidget *>(Command3)})
        TextRoom::fit(control);
    TextRoom::fitBeside(Label1, Text1, kCaptionGap);
    TextRoom::fitBeside(Check1, Command2, kCaptionGap);
    TextRoom::fitBeside(Label2, Text2, kCaptionGap);
}

void frmFind::createControls()
{
    Label1 = new QLabel(QStringLiteral("Find What:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Twips::place(Label1, 120, 120, 1095, 255, this);

    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Twips::place(Text1, 1080, 120, 3255, 285, this);

    Command1 = new QPushButton(QStringLiteral("&Find"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Twips::place(Command1, 4440, 120, 1215, 285, this);
    Command1->setDefault(true);

    Check1 = new QCheckBox(QStringLiteral("UnCase Sensitive"), this);
    Check1->setObjectName(QStringLiteral("Check1"));
    Twips::place(Check1, 1080, 480, 1815, 255, this);

    Command2 = new QPushButton(QStringLiteral("&Close"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    Twips::place(Command2, 4440, 480, 1215, 285, this);

    Frame1 = new QGroupBox(QStringLiteral("Replace"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Twips::place(Frame1, 120, 840, 5535, 735, this);

    Label2 = new QLabel(QStringLiteral("With What"), Frame1);
    Label2->setObjectName(QStringLiteral("Label2"));
    Twips::place(Label2, 120, 240, 855, 255, this);

    Text2 = new QLineEdit(Frame1);
    Text2->setObjectName(QStringLiteral("Text2"));
    Twips::place(Text2, 1080, 240, 3015, 285, this);

    Command3 = new QPushButton(QStringLiteral("&Replace"), Frame1);
    Command3->setObjectName(QStringLiteral("Command3"));
    Twips::place(Command3, 4200, 240, 1215, 285, this);
    fitText();
    fitReplaceRow();

    // Screen readers name each box by its label, without the colon; the buttons and the
    // check box by their captions.
    Label1->setBuddy(Text1);
    Label2->setBuddy(Text2);
    Text1->setAccessibleName(QStringLiteral("Find What"));
    Text2->setAccessibleName(QStringLiteral("With What"));

    setTabOrder(Text1, Command1);
    setTabOrder(Command1, Command3);
    setTabOrder(Command3, Text2);
    setTabOrder(Text2, Command2);
    setTabOrder(Command2, Check1);

    // Enter in the search box reaches Command1 as the default button, and only so:
    // a second path from the box itself would run Find twice.
    connect(Command1, &QPushButton::clicked, this, &frmFind::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &frmFind::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &frmFind::Command3_Click);
}

void frmFind::fitReplaceRow()
{
    // The style decides how much of the frame its caption and border take. The row
    // keeps its design place when it lies inside; otherwise it is centred in the room
    // left, and the frame and the dialog grow only when the row is taller than that.
    const QList<QWidget *> row = {Label2, Text2, Command3};
    int top = INT_MAX;
    int bottom = INT_MIN;
    for (const QWidget *widget : row) {
        top = qMin(top, widget->geometry().top());
        bottom = qMax(bottom, widget->geometry().bottom());
    }
    QRect room = Frame1->contentsRect();
    if (top >= room.top() && bottom <= room.bottom())
        return;
    const int rowHeight = bottom - top + 1;
    if (const int grow = rowHeight - room.height(); grow > 0) {
        Frame1->resize(Frame1->width(), Frame1->height() + grow);
        setFixedSize(width(), height() + grow);
        room = Frame1->contentsRect();
    }
    const int shift = room.top() + (room.height() - rowHeight) / 2 - top;
    for (QWidget *widget : row)
        widget->move(widget->x(), widget->y() + shift);
}

void frmFind::Form_Load()
{
    Text1->setText(m_findString);
    // Decided once: a successful Find while the dialog is open does not change it.
    Command3->setEnabled(m_editor.selLength() > 0 && !SearchText::isBlank(m_findString));
    Text1->setFocus();
}

void frmFind::Command1_Click()
{
    const QString searchText = Text1->text();
    const bool ignoreCase = Check1->isChecked();
    const qint64 found = SearchText::find(*m_editor.document(), searchText, 0, ignoreCase);
    if (found < 0) {
        UserPrompts::Message message;
        message.text = QStringLiteral("No Matches Found!");
        message.title = SearchText::messageTitle();
        message.icon = UserPrompts::Icon::Information;
        m_prompts.showMessage(this, message);
        return;
    }
    m_editor.setSelStart(found);
    m_findString = searchText;
    m_editor.setSelLength(SearchText::matchLength(searchText));
}

void frmFind::Command2_Click()
{
    close();
}

void frmFind::Command3_Click()
{
    m_editor.setSelText(CodePage::encode(Text2->text()));
    accept();
}

void frmFind::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void frmFind::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Qt centres a dialog with its owner's frame for its own, which a tool window's
    // smaller frame is not; by now the window exists and its own frame is known.
    if (!event->spontaneous() && parentWidget()) {
        const QRect owner = parentWidget()->window()->frameGeometry();
        const QSize frame = frameGeometry().size();
        move(owner.center() - QPoint(frame.width() / 2, frame.height() / 2));
    }
    // Some platforms show a tool window without activating it; a modal dialog that
    // does not take the keyboard would leave the user typing into nothing.
    if (!event->spontaneous())
        activateWindow();
}
