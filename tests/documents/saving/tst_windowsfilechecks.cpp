// The names Windows refuses for a file, checked on every platform; on Windows also the
// refusals a save meets there: the read-only attribute and a file held open by another
// program, each leaving the file as it was.
#include "documents/DocumentMessages.h"
#include "documents/saving/DocumentWriter.h"
#include "documents/saving/WindowsFileChecks.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_WIN
#include "support/HeldOpenFile.h"

#include <windows.h>
#endif

using Rule = WindowsFileChecks::NameCheck::Rule;

// checkName() is given plain text and so runs on every platform. The Windows slots go through real
// files in a fresh temporary folder and compare the reasons that DocumentWriter returns.
class tst_WindowsFileChecks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs the two by name: the _data slot fills the table, and checkName() then runs
    // once for each row.
    void checkName_data();
    void checkName();
#ifdef Q_OS_WIN
    void refusedNamesAreNotWritten_data();
    void refusedNamesAreNotWritten();
    void readOnlyAttribute();
    void fileHeldOpenByAnotherProgram();
#endif
};

void tst_WindowsFileChecks::checkName_data()
{
    QTest::addColumn<QString>("path");
    // A column's type must be known to Qt's meta-type system, and QFETCH has to name the same
    // type.
    QTest::addColumn<Rule>("rule");
    // Empty for the Allowed, Ending and Length rows, which have nothing to quote.
    QTest::addColumn<QString>("detail"); // the character or the device name

    QTest::newRow("plain name") << "C:\\dir\\notes.txt" << Rule::Allowed << "";
    QTest::newRow("device") << "C:\\dir\\con" << Rule::Device << "con";
    // Matching ignores case, but the detail keeps the spelling of the path.
    QTest::newRow("device, other case") << "C:\\dir\\Con" << Rule::Device << "Con";
    // An extension does not hide a device, and the detail is then the whole file name, not just
    // "nul".
    QTest::newRow("device with an extension") << "C:\\dir\\nul.txt" << Rule::Device << "nul.txt";
    QTest::newRow("device, space before the extension")
        << "C:\\dir\\aux .txt" << Rule::Device << "aux .txt";
    QTest::newRow("numbered device") << "C:\\dir\\LPT1" << Rule::Device << "LPT1";
    QTest::newRow("numbered device, extension")
        << "C:\\dir\\com9.log" << Rule::Device << "com9.log";
    QTest::newRow("console input") << "C:\\dir\\CONIN$" << Rule::Device << "CONIN$";
    QTest::newRow("device as a prefix only") << "C:\\dir\\console.txt" << Rule::Allowed << "";
    // Device numbers start at 1, so com0 is an ordinary name while com9.log above is refused.
    QTest::newRow("no device number 0") << "C:\\dir\\com0" << Rule::Allowed << "";
    // Only the last part of the path is judged; a folder named con passes.
    QTest::newRow("device as the folder") << "C:\\con\\notes.txt" << Rule::Allowed << "";
    QTest::newRow("less-than") << "C:\\dir\\a<b" << Rule::Character << "<";
    QTest::newRow("question mark") << "C:\\dir\\x?" << Rule::Character << "?";
    // The drive's colon must not count: this row fails for the one in "a:b.txt", while the other
    // rows pass theirs.
    QTest::newRow("colon in the name") << "C:\\dir\\a:b.txt" << Rule::Character << ":";
    QTest::newRow("double quote") << "C:\\dir\\say \"hi\".txt" << Rule::Character << "\"";
    QTest::newRow("pipe") << "C:\\dir\\a|b" << Rule::Character << "|";
    QTest::newRow("star") << "C:\\dir\\*.txt" << Rule::Character << "*";
    // A tab would be invisible in a message, so the detail gives its code point instead.
    QTest::newRow("tab") << "C:\\dir\\a\tb" << Rule::Character << "U+0009";
    QTest::newRow("trailing dot") << "C:\\dir\\notes." << Rule::Ending << "";
    QTest::newRow("trailing space") << "C:\\dir\\notes.txt " << Rule::Ending << "";
    QTest::newRow("Qt's separators") << "C:/dir/x?" << Rule::Character << "?";
    // Nothing follows the last separator, so there is no file name to refuse.
    QTest::newRow("folder path") << "C:\\dir\\" << Rule::Allowed << "";
    QTest::newRow("non-ASCII") << "C:\\dir\\Überall ß.txt" << Rule::Allowed << "";
    // The limit applies to the name alone: with the 7 characters of the folder this path has 262,
    // and it is still allowed.
    QTest::newRow("255 characters")
        << QStringLiteral("C:\\dir\\") + QString(255, QLatin1Char('n')) << Rule::Allowed << "";
    QTest::newRow("256 characters")
        << QStringLiteral("C:\\dir\\") + QString(256, QLatin1Char('n')) << Rule::Length << "";
}

void tst_WindowsFileChecks::checkName()
{
    QFETCH(QString, path);
    QFETCH(Rule, rule);
    QFETCH(QString, detail);
    const WindowsFileChecks::NameCheck check = WindowsFileChecks::checkName(path);
    QCOMPARE(check.rule, rule);
    QCOMPARE(check.detail, detail);
    // Ties allowed() to the rule, so the two cannot disagree for any row.
    QCOMPARE(check.allowed(), rule == Rule::Allowed);
}

#ifdef Q_OS_WIN
void tst_WindowsFileChecks::refusedNamesAreNotWritten_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("con") << "con";
    QTest::newRow("con.txt") << "con.txt";
    QTest::newRow("a<b") << "a<b";
    QTest::newRow("x?") << "x?";
}

void tst_WindowsFileChecks::refusedNamesAreNotWritten()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    const QString error = DocumentMessages::reason(DocumentWriter::write(path, "text"));
    QVERIFY2(error.contains(QLatin1String("Windows")), qPrintable(error));
    // Asking beforehand and trying to write must give the same reason. Both calls come before the
    // folder is listed, so the listing covers them both.
    QCOMPARE(DocumentMessages::reason(DocumentWriter::refusal(path)), error);
    // Nothing was made in the folder, not even a temporary file.
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

void tst_WindowsFileChecks::readOnlyAttribute()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("read-only.txt"));
    QVERIFY(TestFiles::writeBytes(path, "keep me"));
    // Kept in a variable because the c_str() pointers below are valid only as long as this string
    // lives.
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    QVERIFY(SetFileAttributesW(native.c_str(), FILE_ATTRIBUTE_READONLY));
    QCOMPARE(WindowsFileChecks::stateForWriting(path), WindowsFileChecks::FileState::ReadOnly);
    const QString error = DocumentMessages::reason(DocumentWriter::write(path, "new text"));
    QVERIFY2(error.contains(QLatin1String("read-only")), qPrintable(error));
    QCOMPARE(TestFiles::readBytes(path), QByteArray("keep me"));
    // The bytes alone would not show a file that had been replaced and lost its attribute.
    QVERIFY(GetFileAttributesW(native.c_str()) & FILE_ATTRIBUTE_READONLY);
    // FILE_ATTRIBUTE_NORMAL clears the read-only mark. The same write then succeeds, which shows
    // that the attribute alone caused the refusal. An empty reason means success.
    QVERIFY(SetFileAttributesW(native.c_str(), FILE_ATTRIBUTE_NORMAL));
    QCOMPARE(WindowsFileChecks::stateForWriting(path), WindowsFileChecks::FileState::Usable);
    QCOMPARE(DocumentMessages::reason(DocumentWriter::write(path, "new text")), QString());
}

void tst_WindowsFileChecks::fileHeldOpenByAnotherProgram()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("in use.txt"));
    QVERIFY(TestFiles::writeBytes(path, "keep me"));
    QString error;
    {
        // The inner block limits the hold: held is destroyed at its closing brace, before the file
        // is read back. That is why error is declared outside.
        HeldOpenFile held(path);
        QVERIFY(held.isHeld());
        QCOMPARE(WindowsFileChecks::stateForWriting(path), WindowsFileChecks::FileState::HeldOpen);
        error = DocumentMessages::reason(DocumentWriter::write(path, "new text"));
    }
    QVERIFY2(error.contains(QLatin1String("Another program")), qPrintable(error));
    QCOMPARE(TestFiles::readBytes(path), QByteArray("keep me"));
    // Only the original may remain; a temporary file left by the failed save would show up here.
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList{QStringLiteral("in use.txt")});
    // Once the other program lets go, the save goes through.
    QCOMPARE(DocumentMessages::reason(DocumentWriter::write(path, "new text")), QString());
    // The writer ends the text with CR LF, so the bytes differ from what was passed in.
    QCOMPARE(TestFiles::readBytes(path), QByteArray("new text\r\n"));
}
#endif

QTEST_MAIN(tst_WindowsFileChecks)
#include "tst_windowsfilechecks.moc"
