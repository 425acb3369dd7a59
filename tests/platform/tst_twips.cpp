/*
 * Checks the conversion between twips, 1440 to the inch, and pixels at a screen's logical DPI.
 * Without a widget the primary screen counts, with one the widget's own; the two axes are checked
 * separately, since their DPI may differ.
 */
#include "platform/Twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtTest>
#include <QWidget>

class tst_Twips : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void oneInchIsTheLogicalDpi();
    void roundsToNearestPixel_data();
    void roundsToNearestPixel();
    void pixelsBackToTwips();
    void widgetUsesItsScreen();
};

void tst_Twips::oneInchIsTheLogicalDpi()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    QCOMPARE(Twips::dpiX(), screen->logicalDotsPerInchX());
    // At 96 DPI one inch gives 96 pixels, and the two inches below give 192.
    QCOMPARE(Twips::toPixelsX(1440), qRound(screen->logicalDotsPerInchX()));
    QCOMPARE(Twips::toPixelsY(2880), qRound(2 * screen->logicalDotsPerInchY()));
}

void tst_Twips::roundsToNearestPixel_data()
{
    QTest::addColumn<double>("twips");
    QTest::newRow("zero") << 0.0;
    QTest::newRow("thousand") << 1000.0;
    QTest::newRow("negative") << -1000.0;
    QTest::newRow("design width") << 6015.0;
    QTest::newRow("fraction") << 7.4;
}

void tst_Twips::roundsToNearestPixel()
{
    QFETCH(double, twips);
    const double exact = twips * Twips::dpiX() / 1440.0;
    const int pixels = Twips::toPixelsX(twips);
    // Half a pixel is the most that rounding to nearest can be off: at 96 DPI, 1000 twips are
    // 66.67 pixels and must give 67.
    QVERIFY2(qAbs(pixels - exact) <= 0.5, qPrintable(QString::number(exact)));
}

void tst_Twips::pixelsBackToTwips()
{
    for (int pixels : {-200, -1, 0, 1, 67, 401, 5000}) {
        const double twips = Twips::fromPixelsX(pixels);
        // Whole pixels must survive the way there and back, negative ones too.
        QCOMPARE(Twips::toPixelsX(twips), pixels);
        QCOMPARE(Twips::toPixelsY(Twips::fromPixelsY(pixels)), pixels);
    }
}

void tst_Twips::widgetUsesItsScreen()
{
    QWidget widget;
    QCOMPARE(Twips::dpiX(&widget), widget.screen()->logicalDotsPerInchX());
    QCOMPARE(Twips::toPixelsY(1440, &widget), qRound(widget.screen()->logicalDotsPerInchY()));
}

QTEST_MAIN(tst_Twips)
#include "tst_twips.moc"
