/*
 * Checks that text written under a section and key comes back unchanged, both from the store that
 * wrote it and from one reopened on the same file or registry key. Most tests run once per kind of
 * store: the _data slot fills a "kind" column, and the test builds a fresh TempSettings from it. A
 * usual test writes through store() and reads again through reopen(), which shows that the value
 * was really saved. Others first plant content by other means, such as QSettings, raw bytes or raw
 * registry values, and reopen the store on it.
 */
#include "platform/SettingsStore.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_WIN
#include "support/RegistryFixture.h"
#endif

// Lets a Kind travel through the test table, which holds its cells as meta-typed values. It has to
// stand outside the unnamed namespace and before the first addColumn or QFETCH of the type.
Q_DECLARE_METATYPE(TempSettings::Kind)

namespace {

void addKindColumn()
{
    // The name must match the variable in each QFETCH(TempSettings::Kind, kind).
    QTest::addColumn<TempSettings::Kind>("kind");
}

// One row per kind of store this platform has.
void addKindRows()
{
    // Columns must exist before the first row is added.
    addKindColumn();
    for (TempSettings::Kind kind : TempSettings::kinds())
        QTest::newRow(TempSettings::name(kind)) << kind;
}

} // namespace

// Qt Test runs the private slots as tests and calls a slot ending in _data first, to fill the
// table for the test of the same name. Slots without such a partner run once.
class tst_SettingsStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTrip_data();
    void roundTrip();
    void absentKeyGivesDefault_data() { addKindRows(); }
    void absentKeyGivesDefault();
    void sectionsAndKeysAreSeparate_data() { addKindRows(); }
    void sectionsAndKeysAreSeparate();
    void laterWriteReplacesEarlier_data() { addKindRows(); }
    void laterWriteReplacesEarlier();
    void valuesLeftByAnEarlierRun_data() { addKindRows(); }
    void valuesLeftByAnEarlierRun();
    void userStoreIsPerUser();
    void unwritableStoreReportsFailure();
    void garbledFileStillReads();
#ifdef Q_OS_WIN
    void garbledRegistryValues_data();
    void garbledRegistryValues();
#endif
};

void tst_SettingsStore::roundTrip_data()
{
    // The kind column comes first, so each row below streams the kind and then the value.
    addKindColumn();
    QTest::addColumn<QString>("value");
    for (TempSettings::Kind kind : TempSettings::kinds()) {
        const char *store = TempSettings::name(kind);
        QTest::addRow("%s: number", store) << kind << QStringLiteral("1440");
        QTest::addRow("%s: negative", store) << kind << QStringLiteral("-60");
        // An empty value must stay different from an absent key, which would read as "none" in the
        // test.
        QTest::addRow("%s: empty", store) << kind << QString();
        // Unquoted commas in Qt's ini format split a value into a list.
        QTest::addRow("%s: comma", store) << kind << QStringLiteral("a, b,c");
        QTest::addRow("%s: quotes", store) << kind << QStringLiteral("\"quoted\" and \"more");
        // Outer spaces survive in an ini file only when the value is quoted.
        QTest::addRow("%s: spaces around", store) << kind << QStringLiteral("  padded  ");
        QTest::addRow("%s: non-ASCII", store)
            << kind << QStringLiteral("C:\\Überall\\naïve ß 日本.txt");
        // Qt marks values that are not text with a leading @ and doubles the @ of real text, so
        // this one is kept as "@@Variant(x)" and the next row's "@@x" as "@@@x". Reading has to
        // take off exactly one.
        QTest::addRow("%s: leading @", store) << kind << QStringLiteral("@Variant(x)");
        QTest::addRow("%s: double @", store) << kind << QStringLiteral("@@x");
        // The backslash is the escape character of an ini file: left as it is, the \n of
        // "\notes.txt" would read as a line break.
        QTest::addRow("%s: backslashes", store) << kind << QStringLiteral("C:\\dir\\notes.txt");
        QTest::addRow("%s: slashes", store) << kind << QStringLiteral("a/b//c/");
        QTest::addRow("%s: ini syntax", store)
            << kind << QStringLiteral("[Settings] key=value;#comment");
        // A raw line break would end the ini entry after "one".
        QTest::addRow("%s: line break", store) << kind << QStringLiteral("one\r\ntwo");
    }
}

void tst_SettingsStore::roundTrip()
{
    QFETCH(TempSettings::Kind, kind);
    QFETCH(QString, value);
    TempSettings settings(kind);
    QVERIFY(settings.store().write(QStringLiteral("Settings"), QStringLiteral("LastFile"), value));
    // No row uses "none" as its value, so a lost write cannot pass as a good read.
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
    QFETCH(TempSettings::Kind, kind);
    TempSettings settings(kind);
    QCOMPARE(settings.store().read(QStringLiteral("Settings"), QStringLiteral("MainTop"),
                                   QStringLiteral("1000")),
             QStringLiteral("1000"));
    // Reading creates nothing: no file; in the registry, Qt's settings open the key,
    // but no value or subkey appears in it.
    QVERIFY(!QFile::exists(settings.iniPath()));
    if (kind == TempSettings::Kind::Registry) {
        QSettings key(QStringLiteral("HKEY_CURRENT_USER\\") + settings.registryKey(),
                      QSettings::NativeFormat);
        // allKeys() also goes into subkeys, so a stray "Settings/MainTop" would show up here too.
        QCOMPARE(key.allKeys(), QStringList());
    }
}

void tst_SettingsStore::sectionsAndKeysAreSeparate()
{
    QFETCH(TempSettings::Kind, kind);
    TempSettings settings(kind);
    SettingsStore &store = settings.store();
    // The same key name with two different values: if the section were ignored, the second write
    // would replace "1" and the first read would give "2".
    QVERIFY(
        store.write(QStringLiteral("Settings"), QStringLiteral("MainTop"), QStringLiteral("1")));
    QVERIFY(store.write(QStringLiteral("Other"), QStringLiteral("MainTop"), QStringLiteral("2")));
    QCOMPARE(store.read(QStringLiteral("Settings"), QStringLiteral("MainTop"), QString()),
             QStringLiteral("1"));
    QCOMPARE(store.read(QStringLiteral("Other"), QStringLiteral("MainTop"), QString()),
             QStringLiteral("2"));
    // The section exists by now but this key does not, so the default must be chosen by key, not
    // by section.
    QCOMPARE(
        store.read(QStringLiteral("Settings"), QStringLiteral("MainLeft"), QStringLiteral("d")),
        QStringLiteral("d"));
}

void tst_SettingsStore::laterWriteReplacesEarlier()
{
    QFETCH(TempSettings::Kind, kind);
    TempSettings settings(kind);
    QVERIFY(settings.store().write(QStringLiteral("Settings"), QStringLiteral("LastFile"),
                                   QStringLiteral("/a.txt")));
    QVERIFY(settings.store().write(QStringLiteral("Settings"), QStringLiteral("LastFile"),
                                   QStringLiteral("/b.txt")));
    // Read only after reopening, so it is the saved state that must hold the second value and not
    // just the memory of the writing store.
    QCOMPARE(
        settings.reopen().read(QStringLiteral("Settings"), QStringLiteral("LastFile"), QString()),
        QStringLiteral("/b.txt"));
}

void tst_SettingsStore::valuesLeftByAnEarlierRun()
{
    QFETCH(TempSettings::Kind, kind);
    TempSettings settings(kind);
    {
        // Written by Qt's own settings as an earlier version or another tool would:
        // numbers in the store's number form (a DWORD in the registry).
        QSettings earlier =
            kind == TempSettings::Kind::Registry
                ? QSettings(QStringLiteral("HKEY_CURRENT_USER\\") + settings.registryKey(),
                            QSettings::NativeFormat)
                : QSettings(settings.iniPath(), QSettings::IniFormat);
        // The slash separates group and key for QSettings: this is MainTop in the section
        // [Settings] of the file, or in the subkey Settings of the registry key.
        earlier.setValue(QStringLiteral("Settings/MainTop"), 1440);
        // As a DWORD, -60 is stored as 0xFFFFFFC4. Read without its sign it would come back as
        // "4294967236".
        earlier.setValue(QStringLiteral("Settings/MainLeft"), -60);
        earlier.setValue(QStringLiteral("Settings/LastFile"), QStringLiteral("C:\\d\\a.txt"));
        // setValue() may only keep the change in memory. The status is asked after sync(), because
        // a failed write shows up only then.
        earlier.sync();
        QCOMPARE(earlier.status(), QSettings::NoError);
    }
    SettingsStore &store = settings.reopen();
    QCOMPARE(store.read(QStringLiteral("Settings"), QStringLiteral("MainTop"), QString()),
             QStringLiteral("1440"));
    QCOMPARE(store.read(QStringLiteral("Settings"), QStringLiteral("MainLeft"), QString()),
             QStringLiteral("-60"));
    QCOMPARE(store.read(QStringLiteral("Settings"), QStringLiteral("LastFile"), QString()),
             QStringLiteral("C:\\d\\a.txt"));
    // Text now replaces what was stored as a number, and the reopened store must not find the old
    // 1440.
    QVERIFY(
        store.write(QStringLiteral("Settings"), QStringLiteral("MainTop"), QStringLiteral("720")));
    QCOMPARE(
        settings.reopen().read(QStringLiteral("Settings"), QStringLiteral("MainTop"), QString()),
        QStringLiteral("720"));
}

// A store made without a path is the user's real one, unlike the temporary ones elsewhere in this
// class, so this test must not write to it.
void tst_SettingsStore::userStoreIsPerUser()
{
    // Only where it lives: opening it reads nothing and writes nothing.
    const QString location = SettingsStore().location();
#ifdef Q_OS_WIN
    QCOMPARE(location, QStringLiteral("\\HKEY_CURRENT_USER\\Software\\Mirotype\\Mirotype"));
#else
    QVERIFY2(location.endsWith(QStringLiteral("/Mirotype/Mirotype.conf")), qPrintable(location));
    QVERIFY2(location.startsWith(QDir::homePath()) ||
                 location.startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")),
             qPrintable(location));
#endif
}

void tst_SettingsStore::unwritableStoreReportsFailure()
{
    // A folder that is really a file: not even the superuser can write below it.
    QTemporaryDir dir;
    const QString blocker = dir.filePath(QStringLiteral("plain-file"));
    // The file must be there before the store tries to write; otherwise the path would merely name
    // a missing folder, which could be created.
    QVERIFY(TestFiles::writeBytes(blocker, "x"));
    SettingsStore store(blocker + QStringLiteral("/settings.ini"));
    QVERIFY(!store.write(QStringLiteral("Settings"), QStringLiteral("MainTop"),
                         QStringLiteral("1000")));
}

void tst_SettingsStore::garbledFileStillReads()
{
    TempSettings settings;
    QByteArray garbage;
    // The same bytes on every run: 13, 252, 235 and so on. 7919 is odd, so each run of 256 steps
    // gives every byte value once, and 4096 bytes hold each of them 16 times, zeros, line breaks
    // and brackets included.
    for (int i = 0; i < 4096; ++i)
        garbage.append(char((i * 7919 + 13) % 256));
    QVERIFY(TestFiles::writeBytes(settings.iniPath(), garbage));
    SettingsStore &store = settings.reopen();
    QCOMPARE(
        store.read(QStringLiteral("Settings"), QStringLiteral("MainTop"), QStringLiteral("1000")),
        QStringLiteral("1000"));
    // The garbage must not block saving either: the write succeeds and its value is found on
    // reopening.
    QVERIFY(
        store.write(QStringLiteral("Settings"), QStringLiteral("MainTop"), QStringLiteral("720")));
    QCOMPARE(
        settings.reopen().read(QStringLiteral("Settings"), QStringLiteral("MainTop"), QString()),
        QStringLiteral("720"));
}

#ifdef Q_OS_WIN
void tst_SettingsStore::garbledRegistryValues_data()
{
    QTest::addColumn<uint>("type");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("read"); // what the store gives, default "1000"

    // The lowest byte comes first, so 2a 00 00 00 is 42. The length is given because QByteArray
    // would otherwise stop at the first zero.
    QTest::newRow("number") << uint(REG_DWORD) << QByteArray("\x2a\0\0\0", 4)
                            << QStringLiteral("42");
    QTest::newRow("text without its end")
        << uint(REG_SZ) << QByteArray("720") << QStringLiteral("720");
    // The store hands back text as it is and does not check that it is a number.
    QTest::newRow("text not a number")
        << uint(REG_SZ) << QByteArray("abc\0", 4) << QStringLiteral("abc");
    // Qt turns this into a rectangle, which has no text form, so the default is expected.
    QTest::newRow("Qt's form of a rectangle")
        << uint(REG_SZ) << QByteArray("@Rect(1 2 3 4)\0") << QStringLiteral("1000");
    // Not Qt's form after all: the text as it stands.
    QTest::newRow("Qt's form, cut off")
        << uint(REG_SZ) << QByteArray("@Variant(\0") << QStringLiteral("@Variant(");
    // The literal is split because "\02" would be read as one octal escape. The five bytes are
    // "1", zero, "2", zero and the closing zero, and the texts come back joined by a comma.
    QTest::newRow("several texts") << uint(REG_MULTI_SZ)
                                   << QByteArray("1\0"
                                                 "2\0\0",
                                                 5)
                                   << QStringLiteral("1,2");
    // Bytes and nothing read as the empty text, which the readers take as no number
    // and no file.
    QTest::newRow("odd bytes") << uint(REG_BINARY) << QByteArray("\xff\xfe\x01", 3) << QString();
    // The value exists although it holds nothing, so the result is the empty text and not the
    // default "1000".
    QTest::newRow("no type") << uint(REG_NONE) << QByteArray() << QString();
}

void tst_SettingsStore::garbledRegistryValues()
{
    QFETCH(uint, type);
    QFETCH(QByteArray, data);
    QFETCH(QString, read);

    TempSettings settings(TempSettings::Kind::Registry);
    // Declared after settings and so destroyed before it: the fixture finishes its work on the key
    // while settings still exists.
    RegistryFixture registry;
    // The section is a subkey and the key is a value in it, the layout the store itself reads.
    QCOMPARE(registry.set(HKEY_CURRENT_USER, settings.registryKey() + QStringLiteral("\\Settings"),
                          QStringLiteral("MainTop"), DWORD(type), data),
             LSTATUS(ERROR_SUCCESS));
    SettingsStore &store = settings.reopen();
    QCOMPARE(
        store.read(QStringLiteral("Settings"), QStringLiteral("MainTop"), QStringLiteral("1000")),
        read);
    // Replaced by the next write, whatever it was.
    QVERIFY(
        store.write(QStringLiteral("Settings"), QStringLiteral("MainTop"), QStringLiteral("720")));
    QCOMPARE(
        settings.reopen().read(QStringLiteral("Settings"), QStringLiteral("MainTop"), QString()),
        QStringLiteral("720"));
}
#endif

// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_MAIN(tst_SettingsStore)
#include "tst_settingsstore.moc"
