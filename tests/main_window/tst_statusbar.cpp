// The status bar's height: its design height where the panels' font fits in it, else
// just what the font needs; run at 96 and at 144 dots per inch (see CMakeLists.txt).
#include "controls/TextBox.h"
#include "main_window/frmMain.h"
#include "main_window/StatusBar.h"
#include "platform/Twips.h"
#include "support/EventCounter.h"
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
    void aTextOfTheSameWidthKeepsTheLayout();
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

void tst_StatusBar::aTextOfTheSameWidthKeepsTheLayout()
{
    StatusBar bar(270);
    auto *panel = new QLabel(&bar);
    panel->setMinimumWidth(40);
    bar.addPermanentWidget(panel);
    bar.resize(400, bar.height());
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    // Line numbers of one width, as digits of one advance give in most fonts.
    const QFontMetrics metrics(panel->font());
    QStringList texts;
    for (int line = 10; line < 100; ++line) {
        const QString text = QStringLiteral("Line %1").arg(line);
        if (metrics.horizontalAdvance(text) == metrics.horizontalAdvance(QStringLiteral("Line 10")))
            texts.append(text);
    }
    if (texts.size() < 4)
        QSKIP("the font's digits differ in width");
    bar.setPanelText(panel, texts.at(0));
    QTRY_COMPARE(panel->width(), qMax(40, panel->sizeHint().width()));
    EventCounter requests(QEvent::LayoutRequest);
    bar.installEventFilter(&requests);
    bar.setPanelText(panel, texts.at(1)); // held from here on
    // Holding it asks for one new layout, which may ask for more: wait until they stop.
    for (int quiet = 0; quiet < 3;) {
        const int before = requests.count;
        QCoreApplication::processEvents();
        quiet = requests.count == before ? quiet + 1 : 0;
    }
    const QRect geometry = panel->geometry();
    requests.count = 0;
    for (const QString &text : texts.mid(2)) {
        bar.setPanelText(panel, text);
        QCOMPARE(panel->text(), text);
        QCoreApplication::processEvents();
    }
    QCOMPARE(requests.count, 0);
    QCOMPARE(panel->geometry(), geometry);

    // A wider text: the layout sizes the panel afresh, with its own limits.
    const QString wide = QStringLiteral("Line 1234567890");
    bar.setPanelText(panel, wide);
    QTRY_VERIFY(panel->width() >= metrics.horizontalAdvance(wide));
    QCOMPARE(panel->minimumWidth(), 40);
    QCOMPARE(panel->maximumWidth(), QWIDGETSIZE_MAX);

    // Held again, then a larger font: the panel grows with the bar.
    bar.setPanelText(panel, QStringLiteral("Line 1234567891"));
    bar.setPanelText(panel, QStringLiteral("Line 1234567890"));
    QFont large = bar.font();
    large.setPointSizeF(large.pointSizeF() * 2);
    bar.setFont(large);
    QTRY_VERIFY(panel->height() >= QFontMetrics(large).height());
    QTRY_VERIFY(panel->width() >= QFontMetrics(large).horizontalAdvance(wide));
}

QTEST_MAIN(tst_StatusBar)
#include "tst_statusbar.moc"
