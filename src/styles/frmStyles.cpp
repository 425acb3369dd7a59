#include "styles/frmStyles.h"

#include "controls/TextBox.h"
#include "platform/DesignFont.h"
#include "platform/TextRoom.h"
#include "platform/Twips.h"
#include "platform/UserPrompts.h"
#include "styles/ColorSwatch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The client area, in twips.
constexpr int kClientWidth = 4920;
constexpr int kClientHeight = 2505;
// The least room between a caption and the swatch it names.
constexpr int kCaptionGapTwips = 60;

constexpr double kExampleSize = 9.75; // points, the editor's own size
// The layout's twips were measured against the classic 8 point dialog font; a wider
// default font would push "BackColor" under its swatch.
constexpr int kDialogFontPoints = 8;

QStringList sortedFontFamilies()
{
    QStringList families = QFontDatabase::families();
    // The list reads alphabetically whatever the case of a name.
    std::sort(families.begin(), families.end(), [](const QString &a, const QString &b) {
        const int order = a.compare(b, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a < b;
    });
    families.erase(std::unique(families.begin(), families.end()), families.end());
    return families;
}

QComboBox *makeEditableCombo(QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    combo->setEditable(true);
    // What is typed stays as typed: no completion that could turn "3" into "30" on
    // Enter, and no typed entry added to the list.
    combo->setCompleter(nullptr);
    combo->setInsertPolicy(QComboBox::NoInsert);
    return combo;
}

// Shows text in an editable combo box, selecting the list entry that bears it.
void showInCombo(QComboBox *combo, const QString &text)
{
    const int index = combo->findText(text);
    if (index >= 0)
        combo->setCurrentIndex(index);
    combo->setEditText(text);
}

} // namespace

frmStyles::frmStyles(TextBox &editor, UserPrompts &prompts, QWidget *owner)
    : QDialog(owner), m_editor(editor), m_prompts(prompts)
{
    setWindowTitle(QStringLiteral("Editor Style Options"));
    // A fixed tool window: no minimise or maximise box, no task-bar entry.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFont(DesignFont::font(kDialogFontPoints, this));
    createControls();
    placeControls();
    Form_Load();
    Combo1->setFocus();
}

QString frmStyles::formatSize(double points, const QLocale &locale)
{
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    QString text = plain.toString(points, 'f', 4);
    const QString decimalPoint = plain.decimalPoint();
    if (text.contains(decimalPoint)) {
        const QString zero = plain.zeroDigit();
        while (text.endsWith(zero))
            text.chop(zero.size());
        if (text.endsWith(decimalPoint))
            text.chop(decimalPoint.size());
    }
    return text;
}

std::optional<double> frmStyles::parseSize(const QString &text, const QLocale &locale)
{
    bool ok = false;
    const double points = locale.toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(points) || points <= 0.0 || points > kMaxFontSize)
        return std::nullopt;
    return points;
}

QStringList frmStyles::sizeList()
{
    return {QStringLiteral("8"),  QStringLiteral("9"),  QStringLiteral("10"), QStringLiteral("12"),
            QStringLiteral("14"), QStringLiteral("18"), QStringLiteral("24"), QStringLiteral("26"),
            QStringLiteral("30"), QStringLiteral("32"), QStringLiteral("36"), QStringLiteral("44"),
            QStringLiteral("48"), QStringLiteral("56"), QStringLiteral("64")};
}

void frmStyles::Command1_Click()
{
    pickColor(Picture1);
}

void frmStyles::Command2_Click()
{
    pickColor(Picture2);
}

void frmStyles::Command4_Click()
{
    // Every value is checked before the first is applied, so that a refused one
    // never leaves the editor half restyled.
    const QLocale locale = QLocale::system();
    const QString sizeText = Combo2->currentText();
    const std::optional<double> points = parseSize(sizeText, locale);
    if (!points) {
        const QString rule =
            QStringLiteral("Enter a number of points above 0 and up to %1, "
                           "for example %2.")
                .arg(formatSize(kMaxFontSize, locale), formatSize(kExampleSize, locale));
        refuse(sizeText.trimmed().isEmpty()
                   ? QStringLiteral("Please enter a font size. ") + rule
                   : QStringLiteral("\"%1\" is not a font size. ").arg(sizeText) + rule,
               Combo2);
        return;
    }
    const QString name = Combo1->currentText();
    if (name.trimmed().isEmpty()) {
        refuse(QStringLiteral("Please enter the name of a font, or pick one from the list."),
               Combo1);
        return;
    }

    m_editor.setFontName(name); // as typed: an unknown name is drawn with a substitute
    m_editor.setFontSize(*points);
    m_editor.setForeColor(Picture1->color());
    m_editor.setBackColor(Picture2->color());
    m_editor.setFontBold(Check1->isChecked());
    accept();
}

void frmStyles::Command3_Click()
{
    reject();
}

void frmStyles::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void frmStyles::createControls()
{
    // Created in focus order, then chained explicitly below.
    Frame1 = new QGroupBox(QStringLiteral("Editor Style"), this);
    Label1 = new QLabel(QStringLiteral("Font"), Frame1);
    Combo1 = makeEditableCombo(Frame1);
    Combo1->addItems(sortedFontFamilies());
    Label2 = new QLabel(QStringLiteral("Size"), Frame1);
    Combo2 = makeEditableCombo(Frame1);
    Combo2->addItems(sizeList());
    Label3 = new QLabel(QStringLiteral("ForeColor"), Frame1);
    Picture1 = new ColorSwatch(Frame1);
    Picture1->setColor(Qt::black);
    Command1 = new QPushButton(QStringLiteral("..."), Frame1);
    Check1 = new QCheckBox(QStringLiteral("Bold"), Frame1);
    Label4 = new QLabel(QStringLiteral("BackColor"), Frame1);
    Picture2 = new ColorSwatch(Frame1);
    Picture2->setColor(Qt::white);
    Command2 = new QPushButton(QStringLiteral("..."), Frame1);
    Command4 = new QPushButton(QStringLiteral("&OK"), this);
    Command4->setDefault(true); // Enter presses it, from the combo boxes too
    Command3 = new QPushButton(QStringLiteral("&Cancel"), this);

    Label1->setBuddy(Combo1);
    Label2->setBuddy(Combo2);
    // Where the platform names a combo box (Windows); AT-SPI names it by its text and
    // gives its label through the buddy. The box to type in is named alike.
    for (const auto &[combo, name] :
         {std::pair{Combo1, QStringLiteral("Font")}, std::pair{Combo2, QStringLiteral("Size")}}) {
        combo->setAccessibleName(name);
        combo->lineEdit()->setAccessibleName(name);
    }
    Picture1->setAccessibleName(QStringLiteral("ForeColor"));
    Picture2->setAccessibleName(QStringLiteral("BackColor"));
    Command1->setAccessibleName(QStringLiteral("Choose ForeColor"));
    Command2->setAccessibleName(QStringLiteral("Choose BackColor"));

    const QList<QWidget *> focusOrder = {Combo1,   Combo2, Picture1, Picture2, Command1,
                                         Command2, Check1, Command3, Command4};
    for (int i = 1; i < focusOrder.size(); ++i)
        setTabOrder(focusOrder[i - 1], focusOrder[i]);

    const struct
    {
        QObject *object;
        const char *name;
    } names[] = {{Frame1, "Frame1"},     {Label1, "Label1"},     {Combo1, "Combo1"},
                 {Label2, "Label2"},     {Combo2, "Combo2"},     {Label3, "Label3"},
                 {Picture1, "Picture1"}, {Command1, "Command1"}, {Check1, "Check1"},
                 {Label4, "Label4"},     {Picture2, "Picture2"}, {Command2, "Command2"},
                 {Command4, "Command4"}, {Command3, "Command3"}};
    for (const auto &entry : names)
        entry.object->setObjectName(QString::fromLatin1(entry.name));

    connect(Command1, &QPushButton::clicked, this, &frmStyles::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &frmStyles::Command2_Click);
    connect(Command4, &QPushButton::clicked, this, &frmStyles::Command4_Click);
    connect(Command3, &QPushButton::clicked, this, &frmStyles::Command3_Click);
}

void frmStyles::placeControls()
{
    const auto place = [this](QWidget *widget, int left, int top, int width, int height) {
        Twips::place(widget, left, top, width, height, this);
    };
    const auto placeCombo = [&](QComboBox *combo, int left, int top, int width, int height) {
        place(combo, left, top, width, height);
        // A style whose combo box needs more height than the classic one still shows
        // its text whole; the box grows downwards into the free space below it.
        if (combo->sizeHint().height() > combo->height())
            combo->resize(combo->width(), combo->sizeHint().height());
    };

    setFixedSize(Twips::toPixelsX(kClientWidth, this), Twips::toPixelsY(kClientHeight, this));
    place(Frame1, 120, 120, 4695, 1815);
    place(Label1, 240, 360, 1095, 255);
    placeCombo(Combo1, 720, 360, 3735, 315);
    place(Label2, 240, 840, 735, 255);
    placeCombo(Combo2, 720, 840, 1455, 315);
    place(Label3, 2280, 840, 975, 255);
    place(Picture1, 3120, 840, 1095, 255);
    place(Command1, 4200, 840, 255, 255);
    place(Check1, 720, 1320, 1455, 255);
    place(Label4, 2280, 1320, 975, 255);
    place(Picture2, 3120, 1320, 1095, 255);
    place(Command2, 4200, 1320, 255, 255);
    place(Command4, 2520, 2040, 1095, 375);
    place(Command3, 3720, 2040, 1095, 375);
    // A substitute for the design font, or the rounding of another DPI, may need a few
    // pixels more than the design gives: each control grows by just that much.
    for (QWidget *control : {static_cast<QWidget *>(Label1), static_cast<QWidget *>(Combo1),
                             static_cast<QWidget *>(Label2), static_cast<QWidget *>(Combo2),
                             static_cast<QWidget *>(Label3), static_cast<QWidget *>(Command1),
                             static_cast<QWidget *>(Check1), static_cast<QWidget *>(Label4),
                             static_cast<QWidget *>(Command2), static_cast<QWidget *>(Command4),
                             static_cast<QWidget *>(Command3)})
        TextRoom::fit(control);
    TextRoom::keepClear(Label1, Combo1, 1);
    TextRoom::keepClear(Label2, Combo2, 1);
    alignRows();

    if (const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void frmStyles::alignRows()
{
    // The swatches and their buttons as tall as the combo boxes, so that each row
    // lines up whatever height the style gives a combo box.
    const int rowHeight = Combo2->height();
    for (QWidget *widget : {static_cast<QWidget *>(Picture1), static_cast<QWidget *>(Picture2),
                            static_cast<QWidget *>(Command1), static_cast<QWidget *>(Command2)})
        widget->resize(widget->width(), rowHeight);

    // A caption wider in the substitute font than in the design font keeps a gap
    // before its swatch: the swatches start later, their right edges stay.
    const int gap = Twips::toPixelsX(kCaptionGapTwips, this);
    const int captionsEnd =
        Label3->x() + qMax(Label3->sizeHint().width(), Label4->sizeHint().width());
    for (QWidget *swatch : {static_cast<QWidget *>(Picture1), static_cast<QWidget *>(Picture2)}) {
        const int left = qMax(swatch->x(), captionsEnd + gap);
        swatch->setGeometry(left, swatch->y(), swatch->geometry().right() + 1 - left,
                            swatch->height());
    }

    // Each caption (and the Bold box) centred on the box it names.
    const struct
    {
        QWidget *caption;
        QWidget *box;
    } rows[] = {{Label1, Combo1},
                {Label2, Combo2},
                {Label3, Picture1},
                {Label4, Picture2},
                {Check1, Picture2}};
    for (const auto &row : rows) {
        QWidget *caption = row.caption;
        const int height = caption->height();
        caption->move(caption->x(), row.box->y() + (row.box->height() - height) / 2);
    }
}

void frmStyles::Form_Load()
{
    showInCombo(Combo1, m_editor.fontName());
    showInCombo(Combo2, formatSize(m_editor.fontSize(), QLocale::system()));
    Picture1->setColor(m_editor.foreColor());
    Picture2->setColor(m_editor.backColor());
    Check1->setChecked(m_editor.fontBold());
}

void frmStyles::pickColor(ColorSwatch *swatch)
{
    // Cancelling the picker, or any failure in it, leaves the swatch as it was.
    try {
        const std::optional<QColor> chosen = m_prompts.askColor(this, swatch->color());
        if (chosen && chosen->isValid())
            swatch->setColor(*chosen);
    } catch (...) {
    }
}

void frmStyles::refuse(const QString &text, QComboBox *box)
{
    UserPrompts::Message message;
    message.text = text;
    message.buttons = UserPrompts::Buttons::Ok;
    message.icon = UserPrompts::Icon::Warning;
    m_prompts.showMessage(this, message);
    box->setFocus();
    if (QLineEdit *edit = box->lineEdit())
        edit->selectAll();
}
