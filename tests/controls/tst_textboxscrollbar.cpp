// The text box's scroll bars repaint when what they show changes, and only then: a step
// too small to move the slider paints nothing; a move, an end reached or left, or a new
// range paints the bar again.
#include "controls/TextBoxScrollBar.h"

#include <QTest>

namespace {

// Counts the paint events of the widget it watches.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// Lets a repaint that was asked for happen: a window's update waits for the platform's
// next frame, not only for the events queued now.
void settle()
{
    QTest::qWait(20);
}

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
    TextBoxScrollBar bar(Qt::Vertical);
    bar.setRange(0, maximum);
    bar.setValue(from);
    bar.resize(16, 300);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    settle();
    PaintCounter counter;
    bar.installEventFilter(&counter);
    bar.setValue(to);
    settle();
    QCOMPARE(bar.value(), to);
    QCOMPARE(counter.paints > 0, repaints);
    // A new range always paints again.
    counter.paints = 0;
    bar.setMaximum(maximum / 2);
    settle();
    QVERIFY(counter.paints > 0);
}

void tst_TextBoxScrollBar::smallStepsThatAddUpRepaint()
{
    // Each step moves the slider by a fraction of a pixel; their sum moves it by many.
    // What was last painted is the reference, not the step before.
    TextBoxScrollBar bar(Qt::Vertical);
    bar.setRange(0, 10'000'000);
    bar.resize(16, 300);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    settle();
    PaintCounter counter;
    bar.installEventFilter(&counter);
    constexpr int steps = 60;
    for (int step = 1; step <= steps; ++step) {
        bar.setValue(step * 6000);
        settle();
    }
    QVERIFY(counter.paints > 0);
    QVERIFY2(counter.paints < steps / 2, qPrintable(QString::number(counter.paints)));
}

QTEST_MAIN(tst_TextBoxScrollBar)
#include "tst_textboxscrollbar.moc"
