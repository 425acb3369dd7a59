// The status bar's height: its design height where the panels' font fits in it, else
// just what the font needs; run at 96 and at 144 dots per inch (see CMakeLists.txt).
#include "controls/TextBox.h"
#include "main_window/frmMain.h"
#include "main_window/StatusBar.h"
#include "platform/Twips.h"
#include "support/ScriptedPrompts.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QtTest>

class tst_StatusBar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void runsAtTheAskedDpi();
    void designHeightWhereTheFontFits();
    void growsOnlyAsTheFontNeeds_data();
    void growsOnlyAsTheFontNeeds();
};

void tst_StatusBar::runsAtTheAskedDpi()
{
    const int asked = qEnvironmentVariableIntValue("MIROTYPE_EXPECTED_DPI");
    QVERIFY2(asked > 0, "MIROTYPE_EXPECTED_DPI is not set");
    QCOMPARE(qRound(Twips::dpiY()), asked);
}

void tst_StatusBar::designHeightWhereTheFontFits()
{
    TempSettings settings;
    ScriptedPrompts prompts;
    frmMain window(prompts, settings.store());
    window.Initialize(QString());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QStatusBar *bar = window.sbStatusBar;
    const int design = Twips::toPixelsY(270, &window);
    const int font = QFontMetrics(bar->font()).height();
    QTRY_VERIFY(bar->height() >= design);
    // Just what the panels and the size grip need beyond the design height, no more.
    int tallest = font;
    for (QWidget *child : bar->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        tallest = qMax(tallest, child->minimumSizeHint().height());
    QCOMPARE(bar->height(), qMax(design, StatusBar::kSpaceAbove + tallest));
    if (StatusBar::kSpaceAbove + font <= design)
        QCOMPARE(bar->height(), design);
    // Each panel shows its text whole, inside the bar.
    for (QLabel *panel : {window.sbPanel1, window.sbPanel2, window.sbPanel3}) {
        QVERIFY2(panel->height() >= QFontMetrics(panel->font()).height(),
                 qPrintable(panel->objectName()));
        QVERIFY(bar->rect().contains(panel->geometry()));
    }
    QCOMPARE(window.sbPanel3->text(), QStringLiteral("Line 0"));
    // The text box ends where the bar begins.
    QCOMPARE(window.Text1->geometry().bottom() + 1, bar->geometry().top());
}

void tst_StatusBar::growsOnlyAsTheFontNeeds_data()
{
    QTest::addColumn<double>("points");
    QTest::newRow("a small font: the design height") << 6.0;
    QTest::newRow("a large font: as tall as it needs") << 20.0;
}

void tst_StatusBar::growsOnlyAsTheFontNeeds()
{
    QFETCH(double, points);
    StatusBar bar(270);
    QFont font = bar.font();
    font.setPointSizeF(points);
    bar.setFont(font);
    auto *panel = new QLabel(QStringLiteral("Line 12345"), &bar);
    bar.addPermanentWidget(panel);
    bar.resize(400, bar.height());
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    const int design = Twips::toPixelsY(270, &bar);
    const int needed = StatusBar::kSpaceAbove + panel->minimumSizeHint().height();
    QTRY_COMPARE(bar.height(), qMax(design, needed));
    QTRY_VERIFY(panel->height() >= QFontMetrics(font).height());
    QVERIFY(bar.rect().contains(panel->geometry()));
}

QTEST_MAIN(tst_StatusBar)
#include "tst_statusbar.moc"
