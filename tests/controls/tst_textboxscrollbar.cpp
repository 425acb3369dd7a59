// The text box's scroll bars repaint when what they show changes, and only then: a step
// too small to move the slider paints nothing; a move, an end reached or left, or a new
// range paints the bar again.
#include "controls/TextBoxScrollBar.h"
#include "support/EventCounter.h"

#include <QTest>

namespace {

// A scroll bar in a window beside a marker widget. Both repaint in the same pass over
// the window, so once the marker has painted after an update of its own, every repaint
// the bar asked for before it has happened too: the tests wait for that, not for a time.
class Fixture
{
public:
    Fixture(int maximum, int value)
    {
        bar = new TextBoxScrollBar(Qt::Vertical, &window);
        bar->setRange(0, maximum);
        bar->setValue(value);
        bar->setGeometry(0, 0, 16, 300);
        marker = new QWidget(&window);
        marker->setGeometry(20, 0, 16, 16);
        window.resize(40, 300);
        window.show();
    }
    // True once the window is shown and has painted all it was asked to.
    bool ready()
    {
        bar->installEventFilter(&barPaints);
        marker->installEventFilter(&markerPaints);
        return QTest::qWaitForWindowExposed(&window) && flush();
    }
    // Waits for the window's next repaint pass; false if it never comes.
    bool flush()
    {
        const int before = markerPaints.count;
        marker->update();
        return QTest::qWaitFor([&] { return markerPaints.count > before; }, 10000);
    }

    EventCounter barPaints{QEvent::Paint}; // outlive the window they watch
    EventCounter markerPaints{QEvent::Paint};
    QWidget window;
    TextBoxScrollBar *bar = nullptr;
    QWidget *marker = nullptr;
};

} // namespace

class tst_TextBoxScrollBar : public QObject
{
    Q_OBJECT

private slots:
    void repaintsWhenItsLookChanges_data();
    void repaintsWhenItsLookChanges();
    void smallStepsThatAddUpRepaint();
};

void tst_TextBoxScrollBar::repaintsWhenItsLookChanges_data()
{
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<bool>("repaints");
    constexpr int lines = 10'000'000;
    QTest::newRow("a line of ten million") << lines << lines / 2 << lines / 2 + 1 << false;
    QTest::newRow("a page of ten million") << lines << lines / 2 << lines / 2 + 50 << false;
    QTest::newRow("a page of a hundred") << 100 << 10 << 60 << true;
    QTest::newRow("reaching the start") << lines << 1 << 0 << true;
    QTest::newRow("leaving the start") << lines << 0 << 1 << true;
    QTest::newRow("reaching the end") << lines << lines - 1 << lines << true;
    QTest::newRow("leaving the end") << lines << lines << lines - 1 << true;
}

void tst_TextBoxScrollBar::repaintsWhenItsLookChanges()
{
    QFETCH(int, maximum);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(bool, repaints);
    Fixture fixture(maximum, from);
    QVERIFY(fixture.ready());
    fixture.barPaints.count = 0;
    fixture.bar->setValue(to);
    QVERIFY(fixture.flush());
    QCOMPARE(fixture.bar->value(), to);
    QCOMPARE(fixture.barPaints.count > 0, repaints);
    // A new range always paints again.
    fixture.barPaints.count = 0;
    fixture.bar->setMaximum(maximum / 2);
    QVERIFY(fixture.flush());
    QVERIFY(fixture.barPaints.count > 0);
}

void tst_TextBoxScrollBar::smallStepsThatAddUpRepaint()
{
    // Each step moves the slider by a fraction of a pixel; their sum moves it by many.
    // What was last painted is the reference, not the step before.
    Fixture fixture(10'000'000, 0);
    QVERIFY(fixture.ready());
    fixture.barPaints.count = 0;
    constexpr int steps = 60;
    for (int step = 1; step <= steps; ++step) {
        fixture.bar->setValue(step * 6000);
        QVERIFY(fixture.flush());
    }
    QVERIFY(fixture.barPaints.count > 0);
    QVERIFY2(fixture.barPaints.count < steps / 2,
             qPrintable(QString::number(fixture.barPaints.count)));
}

QTEST_MAIN(tst_TextBoxScrollBar)
#include "tst_textboxscrollbar.moc"
