// The Editor Style Options dialog over a real text box: what it shows on opening,
// what OK, Cancel and the colour buttons do, refused sizes, and its keys.
#include "controls/TextBox.h"
#include "platform/Twips.h"
#include "styles/ColorSwatch.h"
#include "styles/frmStyles.h"
#include "support/ScriptedPrompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QtTest>

namespace {

// Captures the five settings the style dialog edits, so that a test can compare a TextBox before
// and after using it. The tests take a Look, open frmStyles over the box, work its controls and
// compare again: OK must carry over all five values, while Cancel, the close box and a refused
// entry must carry over none. ScriptedPrompts stands in for the colour picker and the message box,
// with its answers queued before the click that needs them.
struct Look
{
    QString name;
    double size;
    bool bold;
    QColor fore;
    QColor back;

    // The values are matched to the fields by position. fore and back have the same type, so
    // swapping them in one place alone would still compile.
    static Look of(const TextBox &box)
    {
        return {box.fontName(), box.fontSize(), box.fontBold(), box.foreColor(), box.backColor()};
    }
    // The size is compared with a relative tolerance, since it may have been through text and
    // back; the other fields must be equal.
    bool operator==(const Look &other) const
    {
        return name == other.name && qFuzzyCompare(size, other.size) && bold == other.bold &&
               fore == other.fore && back == other.back;
    }
};

// Text for a failure message, so that a mismatch shows all five values at once.
QByteArray describe(const Look &look)
{
    return QStringLiteral("%1 %2pt bold=%3 fore=%4 back=%5")
        .arg(look.name)
        .arg(look.size)
        .arg(look.bold)
        .arg(look.fore.name(), look.back.name())
        .toUtf8();
}

// Every setting different from a fresh text box's.
void restyle(TextBox &box)
{
    box.setFontName(QStringLiteral("Courier New"));
    // 14 is one of the sizes on the dialog's list, so reopening can select a list entry.
    box.setFontSize(14);
    // All six colour bytes differ between the two colours, so swapped channels or swapped colours
    // would show.
    box.setForeColor(QColor(0x12, 0x34, 0x56));
    box.setBackColor(QColor(0xfe, 0xdc, 0xba));
    box.setFontBold(true);
}

// Clicks a check box on its indicator, where a user would.
void clickTheBox(QCheckBox *box)
{
    // A plain mouseClick hits the middle of the widget, which in a wide check box can lie beyond
    // the part that reacts.
    QStyleOptionButton option;
    // The style needs the box's size, state and text direction to work out where the indicator is.
    option.initFrom(box);
    const QRect indicator =
        box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, {}, indicator.center());
}

} // namespace

// The constructor of frmStyles loads the editor's look into the controls, and from then on edits
// stay in the dialog until OK. Many tests therefore check the editor twice, before and after the
// click on Command4. Each test, or each table row, has its own editor and prompts; where a second
// dialog is opened on the same editor, it is to show that the look is read afresh.
class tst_frmStyles : public QObject
{
    Q_OBJECT

private slots:
    void firstOpeningShowsTheDesignLook();
    void opensWithTheEditorsCurrentLook();
    void captionLayoutAndWindow();
    void rowsLineUp();
    void swatchesHaveAVisibleBorder();
    void lists();
    void formatSize_data();
    void formatSize();
    void parseSize_data();
    void parseSize();
    void okWithoutChangesKeepsTheLook();
    void okAppliesEveryValue();
    void cancelAndCloseBoxApplyNothing_data();
    void cancelAndCloseBoxApplyNothing();
    void colourPick_data();
    void colourPick();
    void cancelledColourPickKeepsTheSwatch();
    void sizeTypedByHand();
    void boldOnAndOff();
    void refusedSize_data();
    void refusedSize();
    void emptyFontNameIsRefused();
    void unknownFontNameIsAppliedAsTyped();
    void escapeDoesNothing_data();
    void escapeDoesNothing();
    void enterPressesOk_data();
    void enterPressesOk();
    void focusOrder();
};

void tst_frmStyles::firstOpeningShowsTheDesignLook()
{
    TextBox editor;
    ScriptedPrompts prompts;
    frmStyles dialog(editor, prompts);
    QCOMPARE(dialog.Combo1->currentText(), QStringLiteral("MS Sans Serif"));
    // 9.75 is not on the size list, so it can only appear as edit text. It is written in the
    // system's locale, so a German machine shows a comma.
    QCOMPARE(dialog.Combo2->currentText(), QLocale::system().toString(9.75, 'f', 2));
    QVERIFY(!dialog.Check1->isChecked());
    // A fresh text box has no colours of its own, so the swatches have to show those of its
    // palette.
    QCOMPARE(dialog.Picture1->color(), editor.palette().color(QPalette::Text));
    QCOMPARE(dialog.Picture2->color(), editor.palette().color(QPalette::Base));
    QCOMPARE(prompts.asked().size(), 0);
}

void tst_frmStyles::opensWithTheEditorsCurrentLook()
{
    TextBox editor;
    restyle(editor);
    ScriptedPrompts prompts;
    frmStyles dialog(editor, prompts);
    QCOMPARE(dialog.Combo1->currentText(), QStringLiteral("Courier New"));
    QCOMPARE(dialog.Combo2->currentText(), QStringLiteral("14"));
    // The matching list entry must be current too, not just the text; "14" is at index 4.
    QCOMPARE(dialog.Combo2->currentIndex(), frmStyles::sizeList().indexOf(QStringLiteral("14")));
    QVERIFY(dialog.Check1->isChecked());
    QCOMPARE(dialog.Picture1->color(), QColor(0x12, 0x34, 0x56));
    QCOMPARE(dialog.Picture2->color(), QColor(0xfe, 0xdc, 0xba));
}

void tst_frmStyles::captionLayoutAndWindow()
{
    TextBox editor;
    ScriptedPrompts prompts;
    frmStyles dialog(editor, prompts);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Editor Style Options"));
    QCOMPARE(dialog.windowType(), Qt::Tool);
    QVERIFY(!(dialog.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(dialog.windowFlags() & Qt::WindowMaximizeButtonHint));
    // Equal limits make the window's size fixed.
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    // 328 x 167 pixels at 96 dots per inch, where a pixel is 15 twips.
    QCOMPARE(dialog.size(),
             QSize(Twips::toPixelsX(4920, &dialog), Twips::toPixelsY(2505, &dialog)));
    // OK is at 168, 136 and measures 73 x 25 pixels at 96 dots per inch.
    QCOMPARE(dialog.Command4->geometry(),
             QRect(Twips::toPixelsX(2520, &dialog), Twips::toPixelsY(2040, &dialog),
                   Twips::toPixelsX(1095, &dialog), Twips::toPixelsY(375, &dialog)));
    QCOMPARE(dialog.Picture1->parentWidget(), dialog.Frame1);
    // At its design row, its right edge where designed (its left edge may give way to a
    // wide caption).
    QCOMPARE(dialog.Picture1->y(), Twips::toPixelsY(840, &dialog));
    QVERIFY(dialog.Picture1->x() >= Twips::toPixelsX(3120, &dialog));
    // right() is the last pixel inside, so one is added to get the edge. At 96 dots per inch that
    // is 208 + 73 = 281, wherever the left edge ends up.
    QCOMPARE(dialog.Picture1->geometry().right() + 1,
             Twips::toPixelsX(3120, &dialog) + Twips::toPixelsX(1095, &dialog));
    QCOMPARE(dialog.Command4->text(), QStringLiteral("&OK"));
    QCOMPARE(dialog.Command3->text(), QStringLiteral("&Cancel"));
    QCOMPARE(dialog.Command1->text(), QStringLiteral("..."));
    QCOMPARE(dialog.Command2->text(), QStringLiteral("..."));
    QCOMPARE(dialog.Check1->text(), QStringLiteral("Bold"));
    // As the default button OK is pressed by Enter, which enterPressesOk relies on.
    QVERIFY(dialog.Command4->isDefault());
    QVERIFY(!dialog.Command3->isDefault());
}

void tst_frmStyles::rowsLineUp()
{
    // With the fonts this machine has: each caption centred on the box it names, clear
    // of it, and the swatches and their buttons as tall as the combo boxes.
    TextBox editor;
    ScriptedPrompts prompts;
    frmStyles dialog(editor, prompts);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Pairs each caption with the box in its row. Check1 shares the row of the second swatch, so
    // it is measured against Picture2.
    const struct
    {
        QWidget *caption;
        QWidget *box;
    } rows[] = {{dialog.Label1, dialog.Combo1},
                {dialog.Label2, dialog.Combo2},
                {dialog.Label3, dialog.Picture1},
                {dialog.Label4, dialog.Picture2},
                {dialog.Check1, dialog.Picture2}};
    for (const auto &row : rows) {
        const QString name = row.caption->objectName();
        // Halved as floating point, so that odd heights keep their half pixel. A caption 13 high
        // and a box 20 high with the same top are 3.5 apart and fail the one-pixel limit.
        const double captionMiddle = row.caption->y() + row.caption->height() / 2.0;
        const double boxMiddle = row.box->y() + row.box->height() / 2.0;
        QVERIFY2(qAbs(captionMiddle - boxMiddle) <= 1.0,
                 qPrintable(QStringLiteral("%1 centred at %2, its box at %3")
                                .arg(name)
                                .arg(captionMiddle)
                                .arg(boxMiddle)));
        // The cast gives null for Check1, which is not a label and has no such alignment to check.
        if (auto *label = qobject_cast<QLabel *>(row.caption))
            QVERIFY(label->alignment() & Qt::AlignVCenter);
        // The caption's text ends clear of its box.
        QVERIFY2(row.caption->x() + row.caption->sizeHint().width() + 2 <= row.box->x(),
                 qPrintable(QStringLiteral("%1 ends at %2, its box starts at %3")
                                .arg(name)
                                .arg(row.caption->x() + row.caption->sizeHint().width())
                                .arg(row.box->x())));
    }
    // Combo2 sets the height that the other boxes and buttons are compared with.
    const int comboHeight = dialog.Combo2->height();
    QCOMPARE(dialog.Combo1->height(), comboHeight);
    for (QWidget *widget :
         {static_cast<QWidget *>(dialog.Picture1), static_cast<QWidget *>(dialog.Picture2),
          static_cast<QWidget *>(dialog.Command1), static_cast<QWidget *>(dialog.Command2)})
        QCOMPARE(widget->height(), comboHeight);
    QCOMPARE(dialog.Picture1->x(), dialog.Picture2->x());
    // Everything stays inside the frame, below its caption.
    const QRect inside = dialog.Frame1->contentsRect();
    // Direct children only: the geometry of anything deeper is relative to another parent and
    // cannot be compared with the frame's inside.
    for (QWidget *child :
         dialog.Frame1->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        QVERIFY2(inside.contains(child->geometry()), qPrintable(child->objectName()));
}

void tst_frmStyles::swatchesHaveAVisibleBorder()
{
    // A white swatch on a light dialog still shows where it is: a plain border in a
    // colour far from both.
    TextBox editor;
    ScriptedPrompts prompts;
    frmStyles dialog(editor, prompts);
    // White makes this swatch the hardest one to see; Picture1 keeps the editor's text colour.
    dialog.Picture2->setColor(Qt::white);
    const QColor background = dialog.palette().color(QPalette::Window);
    for (ColorSwatch *swatch : {dialog.Picture1, dialog.Picture2}) {
        QVERIFY(swatch->frameWidth() >= 1);
        QCOMPARE(swatch->frameShadow(), QFrame::Plain);
        // A plain QFrame draws its border in the WindowText colour, so this is the one to measure.
        const QColor border = swatch->palette().color(QPalette::WindowText);
        // Grey values run from 0 to 255 and white is 255, so the border has to be darker than 159.
        QVERIFY(qAbs(qGray(border.rgb()) - qGray(QColor(Qt::white).rgb())) > 96);
        QVERIFY(qAbs(qGray(border.rgb()) - qGray(background.rgb())) > 96);
        // The colour is confined to the area inside the frame; a fill over the full width would
        // hide the border.
        QVERIFY(swatch->contentsRect().width() < swatch->width());
    }
}

void tst_frmStyles::lists()
{
    TextBox editor;
    ScriptedPrompts prompts;
    frmStyles dialog(editor, prompts);
    QVERIFY(dialog.Combo1->isEditable());
    QVERIFY(dialog.Combo2->isEditable());

    QCOMPARE(frmStyles::sizeList(), (QStringList{"8", "9", "10", "12", "14", "18", "24", "26", "30",
                                                 "32", "36", "44", "48", "56", "64"}));
    // Read back from the combo box itself, to show that it holds the same sizes in the same order
    // as sizeList().
    QStringList sizes;
    for (int i = 0; i < dialog.Combo2->count(); ++i)
        sizes.append(dialog.Combo2->itemText(i));
    QCOMPARE(sizes, frmStyles::sizeList());

    QStringList fonts;
    for (int i = 0; i < dialog.Combo1->count(); ++i)
        fonts.append(dialog.Combo1->itemText(i));
    QStringList families = QFontDatabase::families();
    // The font list shows each family name once, even if the system were to report one twice.
    families.removeDuplicates();
    // Equal counts, together with every family being present, mean that the list has no extra
    // entries and no repeats.
    QCOMPARE(fonts.size(), families.size());
    for (const QString &family : families)
        QVERIFY2(fonts.contains(family), qPrintable(family));
    // Compares neighbours, starting at 1 so that there is always one before. Case is ignored, so a
    // lower-case name is not sorted behind all the capitals.
    for (int i = 1; i < fonts.size(); ++i)
        QVERIFY2(fonts.at(i - 1).compare(fonts.at(i), Qt::CaseInsensitive) <= 0,
                 qPrintable(fonts.at(i - 1) + QStringLiteral(" / ") + fonts.at(i)));
}

// Each row names its locale, so the results do not depend on the machine's settings.
void tst_frmStyles::formatSize_data()
{
    QTest::addColumn<double>("points");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::newRow("design size") << 9.75 << "C"
                                 << "9.75";
    QTest::newRow("whole") << 12.0 << "C"
                           << "12";
    QTest::newRow("one decimal") << 10.5 << "C"
                                 << "10.5";
    // The fifth decimal rounds the fourth up: 9.123456 becomes 9.1235.
    QTest::newRow("four decimals at most") << 9.123456 << "C"
                                           << "9.1235";
    // Rounded to four decimals this is 12.0000, and the zeros are then dropped along with the
    // point.
    QTest::newRow("rounds up to whole") << 11.99999 << "C"
                                        << "12";
    QTest::newRow("German comma") << 9.75 << "de_DE"
                                  << "9,75";
    QTest::newRow("German whole") << 12.0 << "de_DE"
                                  << "12";
    // This locale would normally write 1,234.5; a size has to come out without the comma.
    QTest::newRow("no group separator") << 1234.5 << "en_US"
                                        << "1234.5";
    QTest::newRow("French comma") << 10.25 << "fr_FR"
                                  << "10,25";
}

void tst_frmStyles::formatSize()
{
    QFETCH(double, points);
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QCOMPARE(frmStyles::formatSize(points, QLocale(locale)), text);
}

void tst_frmStyles::parseSize_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("accepted");
    // Only compared in accepted rows; the zeros in the others are fillers.
    QTest::addColumn<double>("points");
    QTest::newRow("whole") << "11"
                           << "C" << true << 11.0;
    QTest::newRow("decimal") << "9.75"
                             << "C" << true << 9.75;
    QTest::newRow("spaces around") << " 12 "
                                   << "C" << true << 12.0;
    QTest::newRow("German comma") << "10,5"
                                  << "de_DE" << true << 10.5;
    // The upper limit itself is still accepted; 1000.5 further down is not.
    QTest::newRow("largest") << "1000"
                             << "C" << true << 1000.0;
    QTest::newRow("tiny") << "0.5"
                          << "C" << true << 0.5;
    QTest::newRow("empty") << ""
                           << "C" << false << 0.0;
    QTest::newRow("blank") << "   "
                           << "C" << false << 0.0;
    QTest::newRow("words") << "big"
                           << "C" << false << 0.0;
    // The whole text has to be a number: a valid beginning is not enough.
    QTest::newRow("trailing junk") << "12pt"
                                   << "C" << false << 0.0;
    QTest::newRow("zero") << "0"
                          << "C" << false << 0.0;
    QTest::newRow("negative") << "-3"
                              << "C" << false << 0.0;
    QTest::newRow("too large") << "1000.5"
                               << "C" << false << 0.0;
    // A perfectly valid double, so it is the range that must rule it out, not the parsing.
    QTest::newRow("huge exponent") << "1e300"
                                   << "C" << false << 0.0;
    QTest::newRow("infinity") << "inf"
                              << "C" << false << 0.0;
    // Qt can read this as a number. It compares false with everything, so a test for "below the
    // minimum or above the maximum" would let it through.
    QTest::newRow("not a number") << "nan"
                                  << "C" << false << 0.0;
    // In German the point separates groups of thousands. The text must be refused, not read as
    // 975.
    QTest::newRow("point in a comma locale") << "9.75"
                                             << "de_DE" << false << 0.0;
}

void tst_frmStyles::parseSize()
{
    QFETCH(QString, text);
    QFETCH(QString, locale);
    QFETCH(bool, accepted);
    QFETCH(double, points);
    const std::optional<double> parsed = frmStyles::parseSize(text, QLocale(locale));
    // Compared first, so that the value is read only when there is one and a row that wrongly
    // parses fails right here.
    QCOMPARE(parsed.has_value(), accepted);
    if (parsed)
        QCOMPARE(*parsed, points);
}

void tst_frmStyles::okWithoutChangesKeepsTheLook()
{
    // Runs once with the fresh look, whose 9.75 is not a listed size, and once with every setting
    // changed. In both cases the values pass through the controls and back without a loss.
    for (bool restyled : {false, true}) {
        TextBox editor;
        if (restyled)
            restyle(editor);
        const Look before = Look::of(editor);
        ScriptedPrompts prompts;
        frmStyles dialog(editor, prompts);
        // Shown so that the later visibility check proves that OK closed it.
        dialog.show();
        QTest::mouseClick(dialog.Command4, Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.isVisible());
        QVERIFY2(Look::of(editor) == before, describe(Look::of(editor)).constData());
        QCOMPARE(prompts.asked().size(), 0);
    }
}

void tst_frmStyles::okAppliesEveryValue()
{
    TextBox editor;
    ScriptedPrompts prompts;
    // Answers are used up in order: red goes to the first colour button clicked, Command1, and
    // yellow to Command2.
    prompts.answerColor(QColor(Qt::red));
    prompts.answerColor(QColor(Qt::yellow));
    frmStyles dialog(editor, prompts);
    dialog.Combo1->setEditText(QStringLiteral("Courier New"));
    dialog.Combo2->setEditText(QStringLiteral("18"));
    QTest::mouseClick(dialog.Command1, Qt::LeftButton);
    QTest::mouseClick(dialog.Command2, Qt::LeftButton);
    dialog.Check1->setChecked(true);
    // A new TextBox stands for the starting look, since this test has not touched the editor
    // itself.
    QVERIFY2(Look::of(editor) == Look::of(TextBox()), "nothing reaches the editor before OK");

    QTest::mouseClick(dialog.Command4, Qt::LeftButton);
    const Look expected{QStringLiteral("Courier New"), 18.0, true, QColor(Qt::red),
                        QColor(Qt::yellow)};
    QVERIFY2(Look::of(editor) == expected, describe(Look::of(editor)).constData());
}

void tst_frmStyles::cancelAndCloseBoxApplyNothing_data()
{
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("Cancel") << false;
    QTest::newRow("close box") << true;
}

// Changes all the controls but one swatch, leaves by either way out and expects the editor to be
// as before.
void tst_frmStyles::cancelAndCloseBoxApplyNothing()
{
    QFETCH(bool, closeBox);
    TextBox editor;
    restyle(editor);
    const Look before = Look::of(editor);
    ScriptedPrompts prompts;
    prompts.answerColor(QColor(Qt::green));
    {
        frmStyles dialog(editor, prompts);
        dialog.show();
        // Each new value differs from what restyle set, so applying even one of them would be
        // noticed.
        dialog.Combo1->setEditText(QStringLiteral("Arial"));
        dialog.Combo2->setEditText(QStringLiteral("30"));
        QTest::mouseClick(dialog.Command2, Qt::LeftButton);
        QCOMPARE(dialog.Picture2->color(), QColor(Qt::green));
        dialog.Check1->setChecked(false);
        if (closeBox)
            dialog.close();
        else
            QTest::mouseClick(dialog.Command3, Qt::LeftButton);
        // Rejected is also a dialog's result before it is closed, so the visibility check below is
        // needed to show that it really closed.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!dialog.isVisible());
    }
    // Compared after the dialog has been destroyed, so a late write from its destructor would be
    // caught as well.
    QVERIFY2(Look::of(editor) == before, describe(Look::of(editor)).constData());

    // Opening again shows the editor, not what was cancelled.
    frmStyles again(editor, prompts);
    QCOMPARE(again.Combo1->currentText(), before.name);
    QCOMPARE(again.Combo2->currentText(), QStringLiteral("14"));
    QCOMPARE(again.Picture2->color(), before.back);
    QVERIFY(again.Check1->isChecked());
}

void tst_frmStyles::colourPick_data()
{
    QTest::addColumn<bool>("background");
    QTest::newRow("ForeColor") << false;
    QTest::newRow("BackColor") << true;
}

// One body for both colour buttons; the row decides which swatch is under test and which must stay
// as it is.
void tst_frmStyles::colourPick()
{
    QFETCH(bool, background);
    TextBox editor;
    restyle(editor);
    ScriptedPrompts prompts;
    const QColor chosen(0x20, 0x80, 0x40);
    prompts.answerColor(chosen);
    frmStyles dialog(editor, prompts);
    ColorSwatch *swatch = background ? dialog.Picture2 : dialog.Picture1;
    ColorSwatch *other = background ? dialog.Picture1 : dialog.Picture2;
    const QColor before = swatch->color();
    const QColor otherBefore = other->color();

    QTest::mouseClick(background ? dialog.Command2 : dialog.Command1, Qt::LeftButton);
    QCOMPARE(prompts.count(ScriptedPrompts::Kind::Color), 1);
    // The picker has to open on the colour the swatch shows, not on some fixed default.
    QCOMPARE(prompts.last(ScriptedPrompts::Kind::Color)->initialColor, before);
    QCOMPARE(swatch->color(), chosen);
    QCOMPARE(other->color(), otherBefore);
    // The pick has reached the swatch only; the editor waits for OK.
    QCOMPARE(background ? editor.backColor() : editor.foreColor(), before);

    QTest::mouseClick(dialog.Command4, Qt::LeftButton);
    QCOMPARE(background ? editor.backColor() : editor.foreColor(), chosen);
    // OK writes both colours, so the one not picked must come back as it was.
    QCOMPARE(background ? editor.foreColor() : editor.backColor(), otherBefore);
}

void tst_frmStyles::cancelledColourPickKeepsTheSwatch()
{
    TextBox editor;
    restyle(editor);
    ScriptedPrompts prompts;
    // An empty optional stands for a picker closed without a choice; one is queued for each
    // button.
    prompts.answerColor(std::nullopt);
    prompts.answerColor(std::nullopt);
    frmStyles dialog(editor, prompts);
    QTest::mouseClick(dialog.Command1, Qt::LeftButton);
    QTest::mouseClick(dialog.Command2, Qt::LeftButton);
    // Both pickers were really opened, so the unchanged swatches below are due to the cancelling
    // and not to clicks that did nothing.
    QCOMPARE(prompts.count(ScriptedPrompts::Kind::Color), 2);
    QCOMPARE(dialog.Picture1->color(), QColor(0x12, 0x34, 0x56));
    QCOMPARE(dialog.Picture2->color(), QColor(0xfe, 0xdc, 0xba));
    QCOMPARE(prompts.count(ScriptedPrompts::Kind::Message), 0);
    QCOMPARE(prompts.unexpected(), 0);
}

void tst_frmStyles::sizeTypedByHand()
{
    TextBox editor;
    ScriptedPrompts prompts;
    frmStyles dialog(editor, prompts);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    dialog.Combo2->setFocus();
    // With the old size selected, the typed digits replace it; otherwise they would be added to
    // "9.75".
    dialog.Combo2->lineEdit()->selectAll();
    QTest::keyClicks(dialog.Combo2->lineEdit(), QStringLiteral("11"));
    QCOMPARE(dialog.Combo2->currentText(), QStringLiteral("11"));
    QTest::mouseClick(dialog.Command4, Qt::LeftButton);
    // 11 is not on the list, so a typed size is taken as it stands.
    QCOMPARE(editor.fontSize(), 11.0);
    QCOMPARE(editor.fontName(), QStringLiteral("MS Sans Serif"));

    // A single digit that begins a listed size stays that digit.
    frmStyles second(editor, prompts);
    second.show();
    QVERIFY(QTest::qWaitForWindowActive(&second));
    second.Combo2->setFocus();
    second.Combo2->lineEdit()->selectAll();
    // The list has 30, 32 and 36. An editable combo box normally completes typed text from its
    // list, which would turn this 3 into 30.
    QTest::keyClicks(second.Combo2->lineEdit(), QStringLiteral("3"));
    // Return straight after typing takes the text as it is and presses OK in one go.
    QTest::keyClick(second.Combo2->lineEdit(), Qt::Key_Return);
    QCOMPARE(editor.fontSize(), 3.0);
}

// Goes through two dialogs on one editor: the second must open with the box checked because the
// first applied it, and clearing it must work just as well.
void tst_frmStyles::boldOnAndOff()
{
    TextBox editor;
    ScriptedPrompts prompts;
    {
        frmStyles dialog(editor, prompts);
        QVERIFY(!dialog.Check1->isChecked());
        clickTheBox(dialog.Check1);
        // The check box alone changes nothing in the editor.
        QVERIFY(!editor.fontBold());
        QTest::mouseClick(dialog.Command4, Qt::LeftButton);
        QVERIFY(editor.fontBold());
    }
    {
        frmStyles dialog(editor, prompts);
        QVERIFY(dialog.Check1->isChecked());
        clickTheBox(dialog.Check1);
        QTest::mouseClick(dialog.Command4, Qt::LeftButton);
        QVERIFY(!editor.fontBold());
    }
}

void tst_frmStyles::refusedSize_data()
{
    QTest::addColumn<QString>("size");
    QTest::newRow("empty") << "";
    QTest::newRow("words") << "large";
    QTest::newRow("zero") << "0";
    QTest::newRow("negative") << "-2";
    // A proper number, but above the limit of 1000.
    QTest::newRow("absurd") << "50000";
}

// A size that cannot be used must hold back all the other settings too, and leave the dialog open
// with the entries as typed.
void tst_frmStyles::refusedSize()
{
    QFETCH(QString, size);
    TextBox editor;
    const Look before = Look::of(editor);
    ScriptedPrompts prompts;
    prompts.answerColor(QColor(Qt::blue));
    prompts.answerMessage(UserPrompts::Answer::Ok);
    frmStyles dialog(editor, prompts);
    dialog.show();
    // Font, colour and bold are valid and changed, so applying them before the size has been
    // checked would alter the editor.
    dialog.Combo1->setEditText(QStringLiteral("Courier New"));
    QTest::mouseClick(dialog.Command1, Qt::LeftButton);
    dialog.Check1->setChecked(true);
    dialog.Combo2->setEditText(size);

    QTest::mouseClick(dialog.Command4, Qt::LeftButton);
    QCOMPARE(prompts.count(ScriptedPrompts::Kind::Message), 1);
    const ScriptedPrompts::Asked *message = prompts.last(ScriptedPrompts::Kind::Message);
    QVERIFY2(message->text.contains(QStringLiteral("font size")), qPrintable(message->text));
    // The message has to quote what was typed. An empty entry is left out, since every text
    // contains the empty string.
    if (!size.isEmpty())
        QVERIFY2(message->text.contains(size), qPrintable(message->text));
    QCOMPARE(message->buttons, UserPrompts::Buttons::Ok);
    QVERIFY2(Look::of(editor) == before, describe(Look::of(editor)).constData());
    QVERIFY2(dialog.isVisible(), "the dialog stays open to put it right");
    QCOMPARE(dialog.Combo2->currentText(), size);
    QCOMPARE(dialog.Combo1->currentText(), QStringLiteral("Courier New"));

    // Put right, the same dialog applies everything.
    dialog.Combo2->setEditText(QStringLiteral("12"));
    // The same dialog is used again, so a refusal must not leave it in a state where OK no longer
    // works.
    QTest::mouseClick(dialog.Command4, Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    // The background was never picked and keeps its earlier colour; the other four values are the
    // ones entered, including the blue chosen before the refusal.
    const Look expected{QStringLiteral("Courier New"), 12.0, true, QColor(Qt::blue), before.back};
    QVERIFY2(Look::of(editor) == expected, describe(Look::of(editor)).constData());
    QCOMPARE(prompts.unexpected(), 0);
}

void tst_frmStyles::emptyFontNameIsRefused()
{
    TextBox editor;
    const Look before = Look::of(editor);
    ScriptedPrompts prompts;
    prompts.answerMessage(UserPrompts::Answer::Ok);
    frmStyles dialog(editor, prompts);
    dialog.show();
    // Spaces alone count as no name.
    dialog.Combo1->setEditText(QStringLiteral("  "));
    // A valid size, so the refusal can only come from the font name, and the 20 must not be
    // applied on its own.
    dialog.Combo2->setEditText(QStringLiteral("20"));
    QTest::mouseClick(dialog.Command4, Qt::LeftButton);
    QCOMPARE(prompts.count(ScriptedPrompts::Kind::Message), 1);
    QVERIFY2(Look::of(editor) == before, describe(Look::of(editor)).constData());
    QVERIFY(dialog.isVisible());
}

// A name that matches no installed font is not an error: it is stored as typed and shown again on
// the next opening.
void tst_frmStyles::unknownFontNameIsAppliedAsTyped()
{
    TextBox editor;
    ScriptedPrompts prompts;
    frmStyles dialog(editor, prompts);
    const QString name = QStringLiteral("No Such Face Mirotype");
    dialog.Combo1->setEditText(name);
    QTest::mouseClick(dialog.Command4, Qt::LeftButton);
    // The editor has to report the name it was given, not the font the system draws in its place.
    QCOMPARE(editor.fontName(), name);
    QCOMPARE(prompts.asked().size(), 0);

    frmStyles again(editor, prompts);
    QCOMPARE(again.Combo1->currentText(), name);
}

void tst_frmStyles::escapeDoesNothing_data()
{
    // Object name of the control that gets the focus, looked up with findChild.
    QTest::addColumn<QString>("focus");
    QTest::newRow("font box") << "Combo1";
    QTest::newRow("size box") << "Combo2";
    QTest::newRow("OK") << "Command4";
    QTest::newRow("Cancel") << "Command3";
    QTest::newRow("Bold") << "Check1";
}

// A plain QDialog would close on Escape. It is tried from several kinds of control because each
// may treat the key differently before the dialog sees it.
void tst_frmStyles::escapeDoesNothing()
{
    QFETCH(QString, focus);
    TextBox editor;
    ScriptedPrompts prompts;
    frmStyles dialog(editor, prompts);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QWidget *target = dialog.findChild<QWidget *>(focus);
    QVERIFY(target);
    target->setFocus();
    // Sent to the widget that really has the focus after setFocus, as a key from the keyboard
    // would be.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected)); // still the initial result
}

void tst_frmStyles::enterPressesOk_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("key");
    QTest::newRow("font box, Return") << "Combo1" << int(Qt::Key_Return);
    QTest::newRow("font box, keypad Enter") << "Combo1" << int(Qt::Key_Enter);
    QTest::newRow("size box, Return") << "Combo2" << int(Qt::Key_Return);
}

// Enter in either combo box must do all that a click on OK does: apply the typed values, close and
// accept.
void tst_frmStyles::enterPressesOk()
{
    QFETCH(QString, box);
    QFETCH(int, key);
    TextBox editor;
    ScriptedPrompts prompts;
    frmStyles dialog(editor, prompts);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // Both boxes are changed whichever one gets the key, so the entry in the box without the focus
    // is checked as well.
    dialog.Combo1->setEditText(QStringLiteral("Courier New"));
    dialog.Combo2->setEditText(QStringLiteral("24"));
    auto *combo = dialog.findChild<QComboBox *>(box);
    QVERIFY(combo);
    combo->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(editor.fontName(), QStringLiteral("Courier New"));
    QCOMPARE(editor.fontSize(), 24.0);
    // A typed entry is not added to the list.
    QCOMPARE(dialog.Combo2->count(), frmStyles::sizeList().size());
}

// Follows Tab once round the dialog. The two swatches take the focus too, and come before the
// buttons that change them.
void tst_frmStyles::focusOrder()
{
    TextBox editor;
    ScriptedPrompts prompts;
    frmStyles dialog(editor, prompts);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("Combo1"));
    // Ends with the control it starts from, which shows that the cycle closes and nothing else is
    // in it.
    const QStringList order = {"Combo2", "Picture1", "Picture2", "Command1", "Command2",
                               "Check1", "Command3", "Command4", "Combo1"};
    for (const QString &next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *focused = QApplication::focusWidget();
        // A combo box's line edit has the focus on its behalf.
        if (focused && qobject_cast<QLineEdit *>(focused) && focused->parentWidget() &&
            qobject_cast<QComboBox *>(focused->parentWidget()))
            focused = focused->parentWidget();
        QVERIFY(focused);
        QCOMPARE(focused->objectName(), next);
    }
}

QTEST_MAIN(tst_frmStyles)
#include "tst_frmstyles.moc"
