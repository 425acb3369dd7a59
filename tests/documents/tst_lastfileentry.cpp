// The last-file entry's rules: what it shows for the stored value, and what a click opens.
#include "documents/LastFileEntry.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QTest>

namespace {

// A stand-in for the window's file-name function, so the entry's own rules show.
QString afterLastBackslash(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('\\')) + 1);
}

} // namespace

class tst_LastFileEntry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void look_data();
    void look();
    void pathToOpen_data();
    void pathToOpen();
    void defaultsWhenNothingIsStored();
    void readsTheStoredPath();
};

void tst_LastFileEntry::look_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("enabled");

    QTest::newRow("nothing stored") << QStringLiteral("none") << QStringLiteral("none") << false;
    QTest::newRow("a path") << QStringLiteral("C:\\dir\\notes.txt") << QStringLiteral("notes.txt")
                            << true;
    QTest::newRow("a bare name") << QStringLiteral("notes.txt") << QStringLiteral("notes.txt")
                                 << true;
    // Compared exactly: only the text "none" means nothing stored.
    QTest::newRow("None is a name") << QStringLiteral("None") << QStringLiteral("None") << true;
    QTest::newRow("empty value") << QString() << QStringLiteral("none") << false;
    // The menu would take a lone ampersand as an access-key mark.
    QTest::newRow("ampersand shown")
        << QStringLiteral("C:\\R&D\\Q&A.txt") << QStringLiteral("Q&&A.txt") << true;
    // Left by an earlier run in Qt's form: on Windows its name alone still shows.
#ifdef Q_OS_WIN
    QTest::newRow("slashes") << QStringLiteral("C:/dir/notes.txt") << QStringLiteral("notes.txt")
                             << true;
#else
    QTest::newRow("slashes") << QStringLiteral("C:/dir/notes.txt")
                             << QStringLiteral("C:/dir/notes.txt") << true;
#endif
}

void tst_LastFileEntry::look()
{
    QFETCH(QString, stored);
    QFETCH(QString, caption);
    QFETCH(bool, enabled);

    const LastFileEntry::Look look = LastFileEntry::look(stored, &afterLastBackslash);
    QCOMPARE(look.caption, caption);
    QCOMPARE(look.enabled, enabled);
}

void tst_LastFileEntry::pathToOpen_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("path");

    QTest::newRow("a path") << QStringLiteral("C:\\dir\\notes.txt")
                            << QStringLiteral("C:\\dir\\notes.txt");
    // The path is opened in native form, also one stored in Qt's.
#ifdef Q_OS_WIN
    QTest::newRow("slashes") << QStringLiteral("C:/dir/notes.txt")
                             << QStringLiteral("C:\\dir\\notes.txt");
#else
    QTest::newRow("slashes") << QStringLiteral("/tmp/notes.txt")
                             << QStringLiteral("/tmp/notes.txt");
#endif
    // "Untitled" is the click's default when nothing is stored: never opened as a path.
    QTest::newRow("nothing stored") << QStringLiteral("Untitled") << QString();
    QTest::newRow("none") << QStringLiteral("none") << QString();
    QTest::newRow("empty value") << QString() << QString();
    QTest::newRow("spaces kept") << QStringLiteral(" a b.txt ") << QStringLiteral(" a b.txt ");
}

void tst_LastFileEntry::pathToOpen()
{
    QFETCH(QString, stored);
    QFETCH(QString, path);
    QCOMPARE(LastFileEntry::pathToOpen(stored), path);
}

void tst_LastFileEntry::defaultsWhenNothingIsStored()
{
    TempSettings settings;
    QCOMPARE(LastFileEntry::readForMenu(settings.store()), QStringLiteral("none"));
    QCOMPARE(LastFileEntry::readForClick(settings.store()), QStringLiteral("Untitled"));
    QVERIFY(LastFileEntry::pathToOpen(LastFileEntry::readForClick(settings.store())).isEmpty());
    QVERIFY(!LastFileEntry::nothingSavedMessage().isEmpty());
}

void tst_LastFileEntry::readsTheStoredPath()
{
    TempSettings settings;
    const QString path = settings.dirPath() + QStringLiteral("/notes.txt");
    QVERIFY(settings.store().write(QStringLiteral("Settings"), QStringLiteral("LastFile"), path));

    SettingsStore &next = settings.reopen();
    QCOMPARE(LastFileEntry::readForMenu(next), path);
    QCOMPARE(LastFileEntry::readForClick(next), path);
    QCOMPARE(LastFileEntry::pathToOpen(LastFileEntry::readForClick(next)),
             QDir::toNativeSeparators(path));
}

QTEST_MAIN(tst_LastFileEntry)
#include "tst_lastfileentry.moc"
