#include "platform/SettingsStore.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class tst_SettingsStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTrip_data();
    void roundTrip();
    void absentKeyGivesDefault();
    void sectionsAndKeysAreSeparate();
    void laterWriteReplacesEarlier();
    void unwritableStoreReportsFailure();
    void garbledFileStillReads();
};

void tst_SettingsStore::roundTrip_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("number") << QStringLiteral("1440");
    QTest::newRow("negative") << QStringLiteral("-60");
    QTest::newRow("empty") << QString();
    QTest::newRow("comma") << QStringLiteral("a, b,c");
    QTest::newRow("quotes") << QStringLiteral("\"quoted\" and \"more");
    QTest::newRow("spaces around") << QStringLiteral("  padded  ");
    QTest::newRow("non-ASCII") << QStringLiteral("C:\\Überall\\naïve ß 日本.txt");
    QTest::newRow("leading @") << QStringLiteral("@Variant(x)");
    QTest::newRow("double @") << QStringLiteral("@@x");
    QTest::newRow("backslashes") << QStringLiteral("C:\\dir\\notes.txt");
    QTest::newRow("ini syntax") << QStringLiteral("[Settings] key=value;#comment");
    QTest::newRow("line break") << QStringLiteral("one\r\ntwo");
}

void tst_SettingsStore::roundTrip()
{
    QFETCH(QString, value);
    TempSettings settings;
    QVERIFY(settings.store().write(QStringLiteral("Settings"), QStringLiteral("LastFile"), value));
    QCOMPARE(settings.store().read(QStringLiteral("Settings"), QStringLiteral("LastFile"),
                                   QStringLiteral("none")),
             value);
    // And in a later run, from the file.
    QCOMPARE(settings.reopen().read(QStringLiteral("Settings"), QStringLiteral("LastFile"),
                                    QStringLiteral("none")),
             value);
}

void tst_SettingsStore::absentKeyGivesDefault()
{
    TempSettings settings;
    QCOMPARE(settings.store().read(QStringLiteral("Settings"), QStringLiteral("MainTop"),
                                   QStringLiteral("1000")),
             QStringLiteral("1000"));
    QVERIFY(!QFile::exists(settings.iniPath())); // reading creates nothing
}

void tst_SettingsStore::sectionsAndKeysAreSeparate()
{
    TempSettings settings;
    SettingsStore &store = settings.store();
    QVERIFY(
        store.write(QStringLiteral("Settings"), QStringLiteral("MainTop"), QStringLiteral("1")));
    QVERIFY(store.write(QStringLiteral("Other"), QStringLiteral("MainTop"), QStringLiteral("2")));
    QCOMPARE(store.read(QStringLiteral("Settings"), QStringLiteral("MainTop"), QString()),
             QStringLiteral("1"));
    QCOMPARE(store.read(QStringLiteral("Other"), QStringLiteral("MainTop"), QString()),
             QStringLiteral("2"));
    QCOMPARE(
        store.read(QStringLiteral("Settings"), QStringLiteral("MainLeft"), QStringLiteral("d")),
        QStringLiteral("d"));
}

void tst_SettingsStore::laterWriteReplacesEarlier()
{
    TempSettings settings;
    QVERIFY(settings.store().write(QStringLiteral("Settings"), QStringLiteral("LastFile"),
                                   QStringLiteral("/a.txt")));
    QVERIFY(settings.store().write(QStringLiteral("Settings"), QStringLiteral("LastFile"),
                                   QStringLiteral("/b.txt")));
    QCOMPARE(
        settings.reopen().read(QStringLiteral("Settings"), QStringLiteral("LastFile"), QString()),
        QStringLiteral("/b.txt"));
}

void tst_SettingsStore::unwritableStoreReportsFailure()
{
    // A folder that is really a file: not even the superuser can write below it.
    QTemporaryDir dir;
    const QString blocker = dir.filePath(QStringLiteral("plain-file"));
    QVERIFY(TestFiles::writeBytes(blocker, "x"));
    SettingsStore store(blocker + QStringLiteral("/settings.ini"));
    QVERIFY(!store.write(QStringLiteral("Settings"), QStringLiteral("MainTop"),
                         QStringLiteral("1000")));
}

void tst_SettingsStore::garbledFileStillReads()
{
    TempSettings settings;
    QByteArray garbage;
    for (int i = 0; i < 4096; ++i)
        garbage.append(char((i * 7919 + 13) % 256));
    QVERIFY(TestFiles::writeBytes(settings.iniPath(), garbage));
    SettingsStore &store = settings.reopen();
    QCOMPARE(
        store.read(QStringLiteral("Settings"), QStringLiteral("MainTop"), QStringLiteral("1000")),
        QStringLiteral("1000"));
    QVERIFY(
        store.write(QStringLiteral("Settings"), QStringLiteral("MainTop"), QStringLiteral("720")));
    QCOMPARE(
        settings.reopen().read(QStringLiteral("Settings"), QStringLiteral("MainTop"), QString()),
        QStringLiteral("720"));
}

QTEST_MAIN(tst_SettingsStore)
#include "tst_settingsstore.moc"
