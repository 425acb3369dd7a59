// The text box's desktop habits that work everywhere: triple-click, drops, and the
// keyboard's context menu at the caret. (The primary selection needs X11.)
#include "controls/ShownTextBox.h"
#include "controls/TextBox.h"
#include "support/TestDrops.h"

#include <QApplication>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

// Each test sends real Qt events to a text box in a shown window, then reads back its text,
// selection and signals. init() shows the window and fetches the box before each data row, and
// cleanup() closes it, so pointOf() and mouse() are usable only between the two. The mouse helper
// carries its own timestamps, which lets the click tests choose their timing without waiting.
class TestTextBoxDesktop : public QObject
{
    Q_OBJECT

private:
    ShownTextBox m_shown;
    // Borrowed from m_shown and fetched again by each init(); never deleted here.
    TextBox *m_box = nullptr;

    // The middle of the character at offset, in viewport coordinates.
    QPoint pointOf(qint64 offset) const { return m_box->characterRect(offset).center(); }

    void mouse(QEvent::Type type, const QPoint &pos, ulong time)
    {
        // In Qt, buttons() on a release no longer includes the button that went up, while a press
        // or double click does include it.
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, pos, m_box->viewport()->mapToGlobal(pos), Qt::LeftButton, held,
                          Qt::NoModifier);
        // Stamps the test's own clock in milliseconds, so a late click needs no real delay.
        // sendEvent() then delivers synchronously: the box has handled the event when mouse()
        // returns.
        event.setTimestamp(time);
        QApplication::sendEvent(m_box->viewport(), &event);
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_shown.show(ShownTextBox::Focus::WindowActive));
        m_box = m_shown.box();
    }
    void cleanup() { m_shown.close(); }

    // --- triple-click ------------------------------------------------------------------

    void tripleClickSelectsTheLine_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<qint64>("offset");    // where the three clicks land
        QTest::addColumn<int>("thirdLater");   // ms from the double click to the third press
        QTest::addColumn<int>("thirdMovedBy"); // pixels right of the double click
        QTest::addColumn<QByteArray>("selected");
        // "second words here" fills offsets 12 to 28, its CR LF is 29 and 30, and "last" starts at
        // 31. Offset 17 is thus the d of "second", and 32 the a of "last".
        const QByteArray text = "first line\r\nsecond words here\r\nlast";
        const int soon = 100;
        // Derived from the platform's own interval, so the press is too late whatever that setting
        // is.
        const int late = QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50;
        QTest::newRow("a middle line, without its CR LF")
            << text << 17LL << soon << 0 << QByteArray("second words here");
        QTest::newRow("the first line") << text << 2LL << soon << 0 << QByteArray("first line");
        QTest::newRow("the last line, no terminator")
            << text << 32LL << soon << 0 << QByteArray("last");
        QTest::newRow("a line ended by LF alone")
            << QByteArray("one\ntwo two") << 5LL << soon << 0 << QByteArray("two two");
        QTest::newRow("third press too late: a plain click")
            << text << 17LL << late << 0 << QByteArray();
        // Only the distance rules this press out: the time is the same as in the rows that select
        // a line.
        QTest::newRow("third press elsewhere: a plain click")
            << text << 14LL << soon << 40 << QByteArray();
    }
    void tripleClickSelectsTheLine()
    {
        QFETCH(QByteArray, text);
        QFETCH(qint64, offset);
        QFETCH(int, thirdLater);
        QFETCH(int, thirdMovedBy);
        m_box->setText(text);
        const QPoint at = pointOf(offset);
        // As the platform delivers them: press, release, press, double click, release.
        ulong t = 10000;
        mouse(QEvent::MouseButtonPress, at, t);
        mouse(QEvent::MouseButtonRelease, at, t += 20);
        // Second press and double click share one timestamp. The sequence is press 10000, release
        // 10020, press and double click 10100, release 10120, and the third press at 10120 +
        // thirdLater.
        mouse(QEvent::MouseButtonPress, at, t += 80);
        mouse(QEvent::MouseButtonDblClick, at, t);
        // Proves the double click left a selection, so an empty result in the plain-click rows
        // means that the third press cleared it.
        QVERIFY(m_box->selLength() > 0); // the word
        mouse(QEvent::MouseButtonRelease, at, t += 20);
        const QPoint third = at + QPoint(thirdMovedBy, 0);
        mouse(QEvent::MouseButtonPress, third, t += thirdLater);
        mouse(QEvent::MouseButtonRelease, third, t += 20);
        QTEST(m_box->selText(), "selected");
    }

    // --- drops -------------------------------------------------------------------------

    void droppedTextGoesToTheDropPoint_data()
    {
        QTest::addColumn<qint64>("selFrom"); // a selection elsewhere stays unreplaced
        QTest::addColumn<qint64>("selTo");
        QTest::newRow("no selection") << 0LL << 0LL;
        // Selects "abc", offsets 0 to 3, well away from the drop at 6. If the drop replaced the
        // selection, "abc" would be missing from the result.
        QTest::newRow("a selection elsewhere") << 0LL << 3LL;
    }
    void droppedTextGoesToTheDropPoint()
    {
        QFETCH(qint64, selFrom);
        QFETCH(qint64, selTo);
        m_box->setText("abc\r\ndef");
        m_box->document()->setSelection(selFrom, selTo);
        QSignalSpy changes(m_box, &TextBox::Change);
        QSignalSpy files(m_box, &TextBox::FileDropped);
        QMimeData mime;
        mime.setText(QString::fromUtf8("X\nY é€Ω"));
        // Offset 6 is the e of "def". Two pixels left of its middle lies in its left half, so the
        // text goes in before the e and not after it.
        QVERIFY(TestDrops::drop(m_box->viewport(), pointOf(6) - QPoint(2, 0), mime));
        // Through the code page, as Paste takes text: the Greek letter has no byte.
        QCOMPARE(m_box->text(), QByteArray("abc\r\ndX\nY \xE9\x80?ef"));
        // The caret ends after the dropped text: seven characters became seven bytes, the
        // unencodable one counting as a single question mark, which gives 13.
        QCOMPARE(m_box->selStart(), 6 + 7);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(files.count(), 0);
        m_box->undo(); // one step
        QCOMPARE(m_box->text(), QByteArray("abc\r\ndef"));
    }

    void droppedFilesAreHandedToTheWindow_data()
    {
        QTest::addColumn<QList<QUrl>>("urls");
        QTest::addColumn<QString>("expected");
        // The space in the name matters: a path passed on in URL-encoded form would not equal the
        // expected plain path. Nothing here creates the files; only their paths are used.
        const QString a = QDir::temp().filePath(QStringLiteral("a b.txt"));
        const QString b = QDir::temp().filePath(QStringLiteral("b.txt"));
        QTest::newRow("one file") << QList<QUrl>{QUrl::fromLocalFile(a)} << a;
        QTest::newRow("two files: the first")
            << QList<QUrl>{QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)} << a;
        // The first URL is not a local file, so it is passed over and the second one is reported.
        QTest::newRow("a web address, then a file")
            << QList<QUrl>{QUrl(QStringLiteral("https://example.org/x.txt")),
                           QUrl::fromLocalFile(b)}
            << b;
    }
    void droppedFilesAreHandedToTheWindow()
    {
        QFETCH(QList<QUrl>, urls);
        QFETCH(QString, expected);
        m_box->setText("kept");
        QSignalSpy changes(m_box, &TextBox::Change);
        QSignalSpy files(m_box, &TextBox::FileDropped);
        QMimeData mime;
        mime.setUrls(urls);
        // With both URLs and text on offer, the file must win: the text stays "kept" and Change is
        // not emitted.
        mime.setText(QStringLiteral("the names as text")); // file managers add it
        QVERIFY(TestDrops::drop(m_box->viewport(), pointOf(1), mime));
        QCOMPARE(files.count(), 1);
        QCOMPARE(files.at(0).at(0).toString(), expected);
        QCOMPARE(m_box->text(), QByteArray("kept"));
        QCOMPARE(changes.count(), 0);
    }

    void otherDropsAreRefused()
    {
        m_box->setText("kept");
        QSignalSpy files(m_box, &TextBox::FileDropped);
        QMimeData mime;
        // The data holds neither text nor URLs, so the box has nothing it can take and the drop
        // must come back as not accepted.
        mime.setData(QStringLiteral("image/png"), QByteArray("\x89PNG"));
        QVERIFY(!TestDrops::drop(m_box->viewport(), pointOf(1), mime));
        QCOMPARE(m_box->text(), QByteArray("kept"));
        QCOMPARE(files.count(), 0);
    }

    void aWebAddressDropsAsText()
    {
        m_box->setText("<>");
        QSignalSpy files(m_box, &TextBox::FileDropped);
        QMimeData web;
        web.setUrls({QUrl(QStringLiteral("https://example.org/x"))});
        // Only a URL is set, with no separate text, so the inserted text comes from the URL
        // itself. The point is in the left half of ">", which puts it between the two signs.
        QVERIFY(TestDrops::drop(m_box->viewport(), pointOf(1) - QPoint(2, 0), web));
        QCOMPARE(m_box->text(), QByteArray("<https://example.org/x>"));
        QCOMPARE(files.count(), 0);
    }

    // --- the keyboard's context menu ------------------------------------------------------

    void keyboardMenuOpensAtTheCaret_data()
    {
        QTest::addColumn<bool>("menuKey"); // else Shift+F10
        QTest::newRow("Menu key") << true;
        QTest::newRow("Shift+F10") << false;
    }
    void keyboardMenuOpensAtTheCaret()
    {
        QFETCH(bool, menuKey);
        m_box->setText("first\r\nsecond line\r\nthird line, further right");
        // The third line starts at offset 20, so the caret stands ten characters into it, away
        // from the left edge.
        m_box->setSelStart(30);
        const QRect caret = m_box->characterRect(30);
        const QPoint expected = m_box->viewport()->mapToGlobal(caret.bottomLeft());
        // Guards the test itself: with the caret near the left edge, a menu opened at the box's
        // corner could pass for one at the caret.
        QVERIFY(expected.x() > m_box->mapToGlobal(QPoint(0, 0)).x() + 50);
        QPoint shownAt(-1, -1);
        QTimer poll;
        // Polling from a timer works whether or not opening the menu blocks: a nested event loop
        // still runs the timer, which notes the position and closes the menu so that the test can
        // go on.
        connect(&poll, &QTimer::timeout, this, [&] {
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                shownAt = menu->pos();
                menu->close();
            }
        });
        // Must start before the key is sent, since the send may not return until the menu is
        // closed.
        poll.start(10);
        if (menuKey) {
            // What the platform sends for the Menu key: a keyboard event whose position
            // says nothing about the caret.
            QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(0, 0),
                                    m_box->mapToGlobal(QPoint(0, 0)));
            QApplication::sendEvent(m_box, &event);
        } else {
            QTest::keyClick(m_box, Qt::Key_F10, Qt::ShiftModifier);
        }
        QTRY_VERIFY(shownAt != QPoint(-1, -1));
        // Allows three pixels in all, horizontal and vertical distance added together.
        QVERIFY2((shownAt - expected).manhattanLength() <= 3,
                 qPrintable(QStringLiteral("menu at %1,%2, caret at %3,%4")
                                .arg(shownAt.x())
                                .arg(shownAt.y())
                                .arg(expected.x())
                                .arg(expected.y())));
        QCOMPARE(m_box->text(), QByteArray("first\r\nsecond line\r\nthird line, further right"));
    }
};

QTEST_MAIN(TestTextBoxDesktop)
#include "tst_textbox_desktop.moc"
