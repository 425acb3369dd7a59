// The words made from what a save or a read came to: each reason has its own words, the
// system's error is told as the system tells it, a save that was done says only its
// warning, and paths show native separators.
#include "documents/DocumentMessages.h"

#include <QDir>
#include <QtTest>

#include <cerrno>

// Checks the text built from SaveResult and ReadResult values, which are made by hand, so no file
// is saved or read. The table-driven tests take the wanted and unwanted fragments from their _data
// functions, build one result per row and search the finished message for them. Fragments that
// come from the system are obtained at run time through qt_error_string(), so the rows don't
// depend on one platform's wording. The tests share no state and can run in any order.
class tst_DocumentMessages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyFailureIsSaid();
    void saveReasons_data();
    void saveReasons();
    void saveWarnings_data();
    void saveWarnings();
    void readReasons_data();
    void readReasons();
    void aSaveWithAWarningIsASave();
    void tooLargeNamesBothSizes();
};

void tst_DocumentMessages::everyFailureIsSaid()
{
    QCOMPARE(DocumentMessages::reason(SaveResult::saved()), QString());
    // A default-constructed ReadResult counts as a read that succeeded, so it too must give an
    // empty string.
    QCOMPARE(DocumentMessages::reason(ReadResult()), QString());
    QStringList said;
    // Walks the enumerators by number, so NoName and OutOfMemory must stay the first and last
    // kinds of failure. A kind added after OutOfMemory would not be tested here.
    for (int kind = int(SaveResult::Kind::NoName); kind <= int(SaveResult::Kind::OutOfMemory);
         ++kind) {
        // Error and path are the same for each kind, so messages can differ only through the kind
        // itself.
        SaveResult result = SaveResult::failed(SaveResult::Kind(kind), EIO, QStringLiteral("/f"));
        result.name = {WindowsFileChecks::NameCheck::Rule::Ending, QString()};
        const QString words = DocumentMessages::reason(result);
        QVERIFY2(!words.isEmpty(), qPrintable(QString::number(kind)));
        // QStringList::contains() compares whole strings: two messages that share a sentence pass
        // as long as something else in them differs.
        QVERIFY2(!said.contains(words), qPrintable(words)); // no two kinds read alike
        said.append(words);
    }
    // The same walk over the read failures, from NoName to Shrank, but here the words only have to
    // be there; they are not compared with each other.
    for (int kind = int(ReadResult::Kind::NoName); kind <= int(ReadResult::Kind::Shrank); ++kind) {
        ReadResult read = ReadResult::failure(ReadResult::Kind(kind), EIO);
        read.name = {WindowsFileChecks::NameCheck::Rule::Device, QStringLiteral("nul")};
        QVERIFY2(!DocumentMessages::reason(read).isEmpty(), qPrintable(QString::number(kind)));
    }
}

// The enums travel as int and are cast back in saveReasons(). The values of each row must follow
// the order of the columns.
void tst_DocumentMessages::saveReasons_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("earlier");
    QTest::addColumn<QStringList>("contains");
    QTest::addColumn<QStringList>("lacks");

    const int untouched = int(SaveResult::EarlierText::Untouched);
    // Wanted in the first row and forbidden in the second: a changed text comes with error 0, and
    // its message must not borrow the system's words for EINVAL.
    const QString invalid = qt_error_string(EINVAL);
    QTest::newRow("a real EINVAL is the system's own")
        << int(SaveResult::Kind::NotWritten) << EINVAL << untouched
        << QStringList{QStringLiteral("could not be written"), invalid}
        << QStringList{QStringLiteral("changed")};
    QTest::newRow("the text changed")
        << int(SaveResult::Kind::TextChanged) << 0 << untouched
        << QStringList{QStringLiteral("text changed")} << QStringList{invalid};
    QTest::newRow("full disk, put back")
        << int(SaveResult::Kind::NotWritten) << ENOSPC << int(SaveResult::EarlierText::PutBack)
        << QStringList{qt_error_string(ENOSPC), QStringLiteral("left as it was")} << QStringList{};
    // The words must name the backup and must not also claim that the file was left as it was.
    QTest::newRow("kept in a backup")
        << int(SaveResult::Kind::TextChanged) << 0 << int(SaveResult::EarlierText::KeptInBackup)
        << QStringList{QDir::toNativeSeparators(QStringLiteral("/b/.~1.mirotype-backup"))}
        << QStringList{QStringLiteral("left as it was")};
    QTest::newRow("may be incomplete")
        << int(SaveResult::Kind::NotWritten) << EIO << int(SaveResult::EarlierText::MayBeIncomplete)
        << QStringList{QStringLiteral("incomplete"), qt_error_string(EIO)} << QStringList{};
    QTest::newRow("a folder's path")
        << int(SaveResult::Kind::NoSuchFolder) << 0 << untouched
        << QStringList{QDir::toNativeSeparators(QStringLiteral("/b/.~1.mirotype-backup"))}
        << QStringList{};
}

void tst_DocumentMessages::saveReasons()
{
    QFETCH(int, kind);
    QFETCH(int, error);
    QFETCH(int, earlier);
    QFETCH(QStringList, contains);
    QFETCH(QStringList, lacks);
    SaveResult result =
        SaveResult::failed(SaveResult::Kind(kind), error, QStringLiteral("/b/.~1.mirotype-backup"));
    result.earlier = SaveResult::EarlierText(earlier);
    // The same string stands in path and backup, so the backup row and the folder row can both
    // look for it, whichever of the two fields their message uses.
    result.backup = result.path;
    const QString words = DocumentMessages::reason(result);
    // An empty list checks nothing, so a row that leaves one side empty makes no demand there.
    for (const QString &part : contains)
        QVERIFY2(words.contains(part), qPrintable(words));
    for (const QString &part : lacks)
        QVERIFY2(!words.contains(part), qPrintable(words));
}

void tst_DocumentMessages::saveWarnings_data()
{
    QTest::addColumn<int>("warning");
    QTest::addColumn<int>("notKept");
    QTest::addColumn<QStringList>("contains"); // empty: no words at all
    QTest::addColumn<QStringList>("lacks");
    using Attribute = SaveResult::Attribute;
    // saveWarnings() passes EIO in this row too, so an error code alone must not produce a
    // warning.
    QTest::newRow("none") << int(SaveResult::Warning::None) << 0 << QStringList{} << QStringList{};
    // Both flags of the combined value must be named. The search is case-sensitive, and the
    // lower-case "indexed" would match inside "Not content indexed".
    QTest::newRow("attributes not kept")
        << int(SaveResult::Warning::AttributesNotKept)
        << int(SaveResult::Attributes(Attribute::Hidden | Attribute::System))
        << QStringList{QStringLiteral("Hidden"), QStringLiteral("System")}
        << QStringList{QStringLiteral("indexed")};
    QTest::newRow("not content indexed")
        << int(SaveResult::Warning::AttributesNotKept) << int(Attribute::NotContentIndexed)
        << QStringList{QStringLiteral("Not content indexed")}
        << QStringList{QStringLiteral("Hidden")};
    QTest::newRow("not confirmed on the disk")
        << int(SaveResult::Warning::NotConfirmedOnDisk) << 0
        << QStringList{QStringLiteral("on the disk"), qt_error_string(EIO)} << QStringList{};
}

void tst_DocumentMessages::saveWarnings()
{
    QFETCH(int, warning);
    QFETCH(int, notKept);
    QFETCH(QStringList, contains);
    QFETCH(QStringList, lacks);
    SaveResult saved = SaveResult::savedWithWarning(SaveResult::Warning(warning), EIO,
                                                    QStringLiteral("/b/notes.txt"));
    // The factory takes only the warning, the error and the path, so the attributes are set
    // afterwards.
    saved.notKept = SaveResult::Attributes(notKept);
    // A save that was done has no reason to give, only its warning.
    QCOMPARE(DocumentMessages::reason(saved), QString());
    const QString words = DocumentMessages::warning(saved);
    // Holds in both directions: the row "none" must give no words, and a row that wants fragments
    // must give some.
    QCOMPARE(words.isEmpty(), contains.isEmpty());
    for (const QString &part : contains)
        QVERIFY2(words.contains(part), qPrintable(words));
    for (const QString &part : lacks)
        QVERIFY2(!words.contains(part), qPrintable(words));
    // Runs for the row "none" as well, so the message must begin with the path even when the
    // warning is empty.
    QVERIFY(DocumentMessages::savedWithWarning(QStringLiteral("/b/notes.txt"), words)
                .startsWith(QDir::toNativeSeparators(QStringLiteral("/b/notes.txt"))));
    // A save that failed tells its reason instead, never a warning.
    SaveResult failed = saved;
    // Only the kind changes. The warning, the attributes and the error are still set in the copy,
    // so it must be the kind that silences the warning.
    failed.kind = SaveResult::Kind::NotWritten;
    QCOMPARE(DocumentMessages::warning(failed), QString());
}

void tst_DocumentMessages::readReasons_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("contains");

    QTest::newRow("missing") << int(ReadResult::Kind::Missing) << 0 << "does not exist";
    QTest::newRow("read failure") << int(ReadResult::Kind::ReadFailed) << EIO
                                  << qt_error_string(EIO);
    // The name looked for is not in the row: readReasons() puts "nul" into each result, and this
    // is the row that expects to see it.
    QTest::newRow("device name") << int(ReadResult::Kind::NameNotAllowed) << 0 << "nul";
}

void tst_DocumentMessages::readReasons()
{
    QFETCH(int, kind);
    QFETCH(int, error);
    QFETCH(QString, contains);
    ReadResult read = ReadResult::failure(ReadResult::Kind(kind), error);
    read.name = {WindowsFileChecks::NameCheck::Rule::Device, QStringLiteral("nul")};
    const QString words = DocumentMessages::reason(read);
    QVERIFY2(words.contains(contains), qPrintable(words));
}

void tst_DocumentMessages::aSaveWithAWarningIsASave()
{
    QCOMPARE(DocumentMessages::warning(SaveResult::saved()), QString());
    const SaveResult result = SaveResult::savedWithWarning(SaveResult::Warning::NotConfirmedOnDisk,
                                                           EIO, QStringLiteral("/d/notes.txt"));
    // The result carries an error code and still counts as a success.
    QVERIFY(result.ok());
    QCOMPARE(DocumentMessages::reason(result), QString()); // no reason it was not saved
    const QString warning = DocumentMessages::warning(result);
    QVERIFY2(warning.contains(QLatin1String("could not confirm")), qPrintable(warning));
    QVERIFY2(warning.contains(qt_error_string(EIO)), qPrintable(warning));
    const QString message = DocumentMessages::savedWithWarning(result.path, warning);
    // The path and " was saved." are matched as one prefix, so nothing may stand before or between
    // them.
    QVERIFY2(
        message.startsWith(QDir::toNativeSeparators(result.path) + QStringLiteral(" was saved.")),
        qPrintable(message));
    // The warning is known not to be empty from the checks above, so finding it here means it was
    // passed on whole.
    QVERIFY2(message.contains(warning), qPrintable(message));
}

void tst_DocumentMessages::tooLargeNamesBothSizes()
{
    // 5 GiB against 3 GiB free: both in units a reader takes in at a glance.
    const QString words =
        DocumentMessages::reason(ReadResult::tooLarge(qint64(5) << 30, qint64(3) << 30));
    // 5 << 30 is 5,368,709,120 bytes, which is 5.0 in steps of 1024 but would be 5.4 in steps of
    // 1000. The qint64 operands matter, because the shifted values don't fit in a 32-bit int.
    QVERIFY2(words.contains(QLatin1String("5.0 GB")) && words.contains(QLatin1String("3.0 GB")),
             qPrintable(words));
    QVERIFY2(words.contains(QLatin1String("memory and swap")), qPrintable(words));
}

// Runs on a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(tst_DocumentMessages)
#include "tst_documentmessages.moc"
