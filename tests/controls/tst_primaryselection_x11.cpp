// The primary selection of X11: selecting text offers it, a middle click pastes it.
// Runs on a real X display (registered to run under xvfb-run with the xcb platform).
#include "controls/ShownTextBox.h"
#include "controls/TextBox.h"
#include "platform/core/CodePage.h"

#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

// Drives a shown text box with key and mouse events and compares what the X11 primary selection
// holds afterwards. Before each data row init() shows the box and puts a different marker text in
// each clipboard mode, so a test can tell an untouched clipboard from an overwritten one. The
// selecting tests then read the primary selection, while the middle-click tests fill it first and
// read the box, its caret and its Change count.
class TestPrimarySelection : public QObject
{
    Q_OBJECT

private:
    ShownTextBox m_shown;
    TextBox *m_box = nullptr;

    static QClipboard *clipboard() { return QGuiApplication::clipboard(); }
    // Works from the current layout, so the text has to be set before a point is asked for.
    QPoint pointOf(qint64 offset) const
    {
        // The left edge of the character: a click there puts the caret before it.
        const QRect box = m_box->characterRect(offset);
        return QPoint(box.left() + 1, box.center().y());
    }

private Q_SLOTS:
    // A failure here makes Qt Test skip the test functions, so no row runs on a platform without a
    // primary selection.
    void initTestCase() { QVERIFY2(clipboard()->supportsSelection(), "needs X11 (xcb)"); }
    void init()
    {
        QVERIFY(m_shown.show(ShownTextBox::Focus::Given));
        m_box = m_shown.box();
        clipboard()->setText(QStringLiteral("before"), QClipboard::Selection);
        clipboard()->setText(QStringLiteral("clipboard"), QClipboard::Clipboard);
    }
    void cleanup() { m_shown.close(); }

    void selectingOffersThePrimarySelection_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("expected");
        // The text holds byte 0x80, the euro sign of the code page.
        QTest::newRow("Shift+End") << "keys" << QString::fromUtf8("two \u20AC");
        QTest::newRow("double click") << "word" << QStringLiteral("two");
        QTest::newRow("mouse drag") << "drag" << QString::fromUtf8("one\r\ntwo \u20AC");
        QTest::newRow("Select All") << "all" << QString::fromUtf8("one\r\ntwo \u20AC\r\nthree");
    }
    void selectingOffersThePrimarySelection()
    {
        QFETCH(QString, how);
        // Offsets count bytes: the second line starts at 5, the euro byte is 9 and its CR is 10.
        // Shift+End from 5 therefore takes 5 to 10, and the drag from 0 to 10 includes the first
        // CR LF.
        m_box->setText("one\r\ntwo \x80\r\nthree");
        QWidget *view = m_box->viewport();
        if (how == QLatin1String("keys")) {
            m_box->setSelStart(5);
            QTest::keyClick(m_box, Qt::Key_End, Qt::ShiftModifier);
        } else if (how == QLatin1String("word")) {
            QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, pointOf(6));
            QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, pointOf(6));
        } else if (how == QLatin1String("drag")) {
            QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, pointOf(0));
            QTest::mouseMove(view, pointOf(8));
            QTest::mouseMove(view, pointOf(10));
            // Queued work runs first, so an offer made too early would show in the comparison.
            QCoreApplication::processEvents();
            // Offered once the drag ends, not on the way.
            QCOMPARE(clipboard()->text(QClipboard::Selection), QStringLiteral("before"));
            QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, pointOf(10));
        } else {
            m_box->selectAll();
        }
        QFETCH(QString, expected);
        // The offer may arrive through the event loop, so this polls. The ordinary clipboard must
        // still hold the marker from init().
        QTRY_COMPARE(clipboard()->text(QClipboard::Selection), expected);
        QCOMPARE(clipboard()->text(QClipboard::Clipboard), QStringLiteral("clipboard"));

        // A click that only places the caret leaves the primary selection as it was.
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, pointOf(2));
        QCoreApplication::processEvents();
        // Shows that the click did drop the selection; without that, the unchanged offer below
        // would prove nothing.
        QCOMPARE(m_box->selLength(), 0);
        QCOMPARE(clipboard()->text(QClipboard::Selection), expected);
    }

    void offersTheSelectionAsItWas_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("to");
        QByteArray large;
        for (int i = 0; large.size() < 300 * 1024; ++i)
            large += "line " + QByteArray::number(i) + " \x80\xE9\r\n";
        // Bytes 4 to 9 are "two", a blank and the euro byte, so this row needs the code page as
        // well.
        QTest::newRow("a word") << QByteArray("one two \x80 three") << 4LL << 9LL;
        // The document's chunks are 64 KiB: these start inside one.
        QTest::newRow("inside a chunk") << large << 200000LL << 200100LL;
        // With chunks of 65536 bytes, 70001 falls in the second and 220001 in the fourth, so the
        // offered text spans three.
        QTest::newRow("across chunks") << large << 70001LL << 220001LL;
        QTest::newRow("to the end") << large << 1000LL << qint64(large.size());
    }
    void offersTheSelectionAsItWas()
    {
        QFETCH(QByteArray, text);
        QFETCH(qint64, from);
        QFETCH(qint64, to);
        const QString expected = CodePage::decode(text.mid(from, to - from));
        m_box->setText(text);
        m_box->document()->setSelection(from, to);
        QTRY_COMPARE(clipboard()->text(QClipboard::Selection), expected);
        // Typed over, then the whole text replaced: what was offered stays as it was.
        QTest::keyClick(m_box, Qt::Key_X);
        m_box->setText("new");
        QCoreApplication::processEvents();
        QCOMPARE(clipboard()->text(QClipboard::Selection), expected);
    }

    void middleClickPastesAtThePoint_data()
    {
        QTest::addColumn<QString>("primary");
        QTest::addColumn<qint64>("selFrom"); // a selection elsewhere is not replaced
        QTest::addColumn<qint64>("selTo");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("plain text") << "XY" << 0LL << 0LL << QByteArray("one\r\ntXYwo\r\nthree");
        // The first two characters have a byte in the code page and the third becomes '?', so
        // three bytes go in and the caret ends at 9.
        QTest::newRow("through the code page") << QString::fromUtf8("\u00E9\u20AC\u03A9") << 0LL
                                               << 0LL << QByteArray("one\r\nt\xE9\x80?wo\r\nthree");
        QTest::newRow("line breaks, with a selection elsewhere")
            << "a\r\nb" << 0LL << 3LL << QByteArray("one\r\nta\r\nbwo\r\nthree");
    }
    void middleClickPastesAtThePoint()
    {
        QFETCH(QString, primary);
        QFETCH(qint64, selFrom);
        QFETCH(qint64, selTo);
        QFETCH(QByteArray, expected);
        const QByteArray before = "one\r\ntwo\r\nthree";
        m_box->setText(before);
        m_box->document()->setSelection(selFrom, selTo);
        // Set after the selection above, because selecting is itself an offer and could replace
        // this text.
        clipboard()->setText(primary, QClipboard::Selection);
        QSignalSpy changes(m_box, &TextBox::Change);
        QTest::mouseClick(m_box->viewport(), Qt::MiddleButton, Qt::NoModifier, pointOf(6));
        QCOMPARE(m_box->text(), expected);
        QCOMPARE(m_box->selLength(), 0);
        // The caret ends behind the pasted bytes: "XY" turns 15 bytes into 17, so it stands at 6 +
        // 2 = 8.
        QCOMPARE(m_box->selStart(), 6 + (expected.size() - before.size()));
        QCOMPARE(changes.count(), 1);
        m_box->undo(); // one step
        QCOMPARE(m_box->text(), before);
    }

    void middleClickWithNothingOfferedOnlyMovesTheCaret()
    {
        m_box->setText("one\r\ntwo");
        clipboard()->clear(QClipboard::Selection);
        QSignalSpy changes(m_box, &TextBox::Change);
        QTest::mouseClick(m_box->viewport(), Qt::MiddleButton, Qt::NoModifier, pointOf(6));
        QCOMPARE(m_box->text(), QByteArray("one\r\ntwo"));
        QCOMPARE(m_box->selStart(), 6);
        QCOMPARE(changes.count(), 0);
    }
};

// The class with Q_OBJECT is defined in this .cpp, so its moc output has to be included below it.
QTEST_MAIN(TestPrimarySelection)
#include "tst_primaryselection_x11.moc"
