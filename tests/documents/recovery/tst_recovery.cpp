#include "documents/recovery/Checksum.h"
#include "documents/recovery/RecoveryChain.h"
#include "documents/recovery/RecoveryFile.h"
#include "documents/recovery/RecoveryJournal.h"
#include "documents/recovery/RecoveryKeeper.h"
#include "documents/recovery/RecoveryMessages.h"
#include "documents/recovery/RecoveryStore.h"
#include "platform/core/FileNames.h"
#include "support/RecoveredText.h"
#include "support/TestFiles.h"
#include "text/TextBuilder.h"
#include "text/TextDocument.h"
#include "text/TextSnapshot.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>
#include <QTimer>
#include <QtTest>

#include <chrono>
#include <memory>

#ifdef Q_OS_UNIX
#include "support/OtherUser.h"

#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/mount.h>
#endif

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(RecoveryJournal::End)

namespace {

// A document holding bytes, cut into small chunks so that a snapshot has many pieces.
std::unique_ptr<TextDocument> documentWith(const QByteArray &bytes)
{
    TextDocument::Chunking chunking;
    chunking.bytes = 7;
    auto document = std::make_unique<TextDocument>(chunking);
    document->setText(bytes);
    return document;
}

TextSnapshot snapshotOf(const QByteArray &bytes)
{
    return documentWith(bytes)->snapshot();
}

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

QStringList journalsIn(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.journal")}, QDir::Files, QDir::Name);
}

// A document whose every edit goes to a keeper, as the window's do.
struct KeptDocument
{
    TextDocument document;
    RecoveryKeeper keeper;
    QString currentFile = QStringLiteral("Untitled");

    explicit KeptDocument(const QString &folder,
                          const RecoveryKeeper::Faults &faults = RecoveryKeeper::Faults())
        : keeper(folder, faults)
    {
        QObject::connect(&document, &TextDocument::changed, &keeper,
                         [this](const TextChange &change) {
                             keeper.documentChanged(document, change, currentFile);
                         });
        QObject::connect(&keeper, &RecoveryKeeper::snapshotDue, &keeper,
                         [this] { keeper.write(document.snapshot(), currentFile); });
    }
    void type(const QByteArray &keys)
    {
        for (char key : keys)
            document.typeText(QByteArray(1, key));
    }
    // Waits until no snapshot is due or on its way.
    bool settled()
    {
        return QTest::qWaitFor([this] { return !keeper.isDue() && !keeper.isWriting(); }, 20000);
    }
};

// A journal file's bytes for the header and records given, as the writer makes them.
QByteArray journalBytes(const RecoveryJournal::Header &header,
                        const QList<std::tuple<qint64, qint64, QByteArray>> &records)
{
    QByteArray out = RecoveryJournal::encodeHeader(header);
    for (const auto &[position, removed, inserted] : records) {
        QByteArray record(int(RecoveryJournal::kRecordStart), Qt::Uninitialized);
        RecoveryJournal::encodeRecordPrefix(record.data(), position, removed, inserted.size());
        record.append(inserted);
        QByteArray sum(4, Qt::Uninitialized);
        qToLittleEndian(Checksum::of(record.constData(), record.size()), sum.data());
        out.append(record).append(sum);
    }
    return out;
}

} // namespace

class tst_Recovery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // the snapshot file
    void roundTrip_data();
    void roundTrip();
    void namesKeepTheirBytes_data();
    void namesKeepTheirBytes();
    void damagedFilesAreTold_data();
    void damagedFilesAreTold();
    void stoppedWriteKeepsTheEarlierSnapshot();
    void snapshotKeepsItsBytesWhileTheDocumentChanges();

    // the journal
    void checksumIsCrc32_data();
    void checksumIsCrc32();
    void journalHoldsEveryEditAsItHappens_data();
    void journalHoldsEveryEditAsItHappens();
    void journalOutgrowsItsBoundsAndStartsAgain();
    void journalReadTrustsNoNumber_data();
    void journalReadTrustsNoNumber();
    void chainGoesOnWhileASnapshotIsOnItsWay();
    void journalOnAFileThatChangedIsTold();

    // the store and the keeper
    void writeThenDiscard();
    void snapshotDueAQuietTimeAfterEditsOnAFile();
    void ceilingWhileChangesGoOn();
    void changeDuringAWriteSchedulesTheNext();
    void writeNowSupersedesTheWriteInFlight();
    void instancesNeverTakeOneAnothers();
    void newestReadableIsTakenOverOthersWait();
    void unwritableFolderIsToldOnce_data();
    void unwritableFolderIsToldOnce();
    void privateWhateverTheUmask();
    void threadsThatFailStillKeepTheText_data();
    void threadsThatFailStillKeepTheText();
};

void tst_Recovery::roundTrip_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("currentFile");
    QTest::newRow("empty, untitled") << QByteArray() << QStringLiteral("Untitled");
    QTest::newRow("all byte values") << TestFiles::allByteValues() << QStringLiteral("/tmp/a.txt");
    QTest::newRow("lone CR and LF")
        << QByteArray("a\rb\nc\r\n\n\r") << QStringLiteral("C:\\dir\\notes.txt");
    QTest::newRow("many pieces, UTF-8 name")
        << TestFiles::allByteValues().repeated(300) << QString::fromUtf8("/tmp/\xc3\xbc ber.txt");
}

void tst_Recovery::roundTrip()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, currentFile);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("one.recovery"));
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1766400000123);
    QCOMPARE(RecoveryFile::write(path, currentFile, when, snapshotOf(text), 42), QString());
    const RecoveryFile::Contents read = RecoveryFile::read(path);
    QCOMPARE(read.error, QString());
    QCOMPARE(read.text, text);
    QCOMPARE(read.currentFile, currentFile);
    QCOMPARE(read.writtenAt, when);
    QCOMPARE(read.generation, quint64(42));
    // Only the snapshot is left: no temporary file beside it.
    QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("one.recovery")});
    // The header alone tells the same, without the text.
    const RecoveryFile::Contents header = RecoveryFile::read(path, false);
    QVERIFY(header.ok());
    QCOMPARE(header.currentFile, currentFile);
    QVERIFY(header.text.isEmpty());
    // And the file's bytes as a load reads them give the text, in the load's blocks.
    TextBuilder builder(5);
    const QByteArray bytes = TestFiles::readBytes(path);
    builder.append(bytes.constData(), bytes.size());
    TextSnapshot parsed;
    QVERIFY(RecoveryFile::parse(builder.take(), &parsed).ok());
    QCOMPARE(parsed.toByteArray(), text);
}

void tst_Recovery::namesKeepTheirBytes_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("UTF-8") << QByteArray("/tmp/\xc3\xbc ber.txt");
#ifndef Q_OS_WIN
    // A POSIX name that is not UTF-8: a restored text must be saved to that very file.
    QTest::newRow("not UTF-8") << QByteArray("/tmp/\xff\xfe caf\xe9.txt");
#endif
}

void tst_Recovery::namesKeepTheirBytes()
{
    QFETCH(QByteArray, name);
    const QString currentFile = FileNames::fromBytes(name);
    QCOMPARE(FileNames::toBytes(currentFile), name);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("one.recovery"));
    QCOMPARE(RecoveryFile::write(path, currentFile, QDateTime::currentDateTimeUtc(),
                                 snapshotOf("text"), 1),
             QString());
    QCOMPARE(FileNames::toBytes(RecoveryFile::read(path, false).currentFile), name);

    RecoveryJournal::Header header;
    header.generation = 3;
    header.base = RecoveryJournal::Base::File;
    header.baseLength = 4;
    header.currentFile = currentFile;
    header.baseFile = currentFile;
    QByteArray bytes = RecoveryJournal::encodeHeader(header);
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    const RecoveryJournal::Read read = RecoveryJournal::readHeader(buffer);
    QCOMPARE(read.end, RecoveryJournal::End::Whole);
    QCOMPARE(FileNames::toBytes(read.header.currentFile), name);
    QCOMPARE(FileNames::toBytes(read.header.baseFile), name);
}

void tst_Recovery::damagedFilesAreTold_data()
{
    QTest::addColumn<int>("cut");          // bytes cut off the end (negative: appended)
    QTest::addColumn<int>("at");           // where the bytes below go (-1: nowhere)
    QTest::addColumn<QByteArray>("bytes"); // written over the file there
    // The header of the snapshot below: magic 0-17, version 18, name length 22, name
    // 26-31, time 32, generation 40, text length 48, the text from 56.
    const auto number = [](quint64 value) {
        QByteArray bytes(8, Qt::Uninitialized);
        qToLittleEndian(value, bytes.data());
        return bytes;
    };
    QTest::newRow("last byte cut off") << 1 << -1 << QByteArray();
    QTest::newRow("end mark cut off") << 14 << -1 << QByteArray();
    QTest::newRow("cut inside the text") << 100 << -1 << QByteArray();
    QTest::newRow("cut inside the header") << 220 << -1 << QByteArray();
    QTest::newRow("nothing left") << 1000 << -1 << QByteArray();
    QTest::newRow("one byte more") << -1 << -1 << QByteArray();
    QTest::newRow("foreign magic") << 0 << 0 << QByteArray("X");
    QTest::newRow("other version") << 0 << 18 << QByteArray("\x07");
    QTest::newRow("length field lies") << 0 << 48 << number(199);
    // Lengths that signed arithmetic would overflow on.
    QTest::newRow("length of 2^63 - 1") << 0 << 48 << number(0x7fffffffffffffffull);
    QTest::newRow("length of 2^63") << 0 << 48 << number(0x8000000000000000ull);
    QTest::newRow("length of 2^64 - 1") << 0 << 48 << number(~0ull);
    QTest::newRow("name longer than the file") << 0 << 22 << QByteArray("\xff\xff\x00\x00", 4);
    QTest::newRow("name of 4 GiB") << 0 << 22 << QByteArray("\xff\xff\xff\xff");
    QTest::newRow("time past the year 9999") << 0 << 32 << number(~0ull);
    QTest::newRow("end mark changed") << 0 << 260 << QByteArray("x");
}

void tst_Recovery::damagedFilesAreTold()
{
    QFETCH(int, cut);
    QFETCH(int, at);
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("one.recovery"));
    QCOMPARE(RecoveryFile::write(path, QStringLiteral("/x.txt"), QDateTime::currentDateTimeUtc(),
                                 snapshotOf(QByteArray(200, 'q'))),
             QString());
    QByteArray file = TestFiles::readBytes(path);
    QCOMPARE(file.size(), 56 + 200 + 14);
    QVERIFY(RecoveryFile::read(path).ok());
    if (cut > 0)
        file.chop(qMin<int>(cut, file.size()));
    else if (cut < 0)
        file.append('!');
    if (at >= 0)
        file.replace(at, bytes.size(), bytes);
    QVERIFY(TestFiles::writeBytes(path, file));
    const RecoveryFile::Contents read = RecoveryFile::read(path);
    QVERIFY(!read.ok());
    QVERIFY(read.text.isEmpty());
    QCOMPARE(read.error, RecoveryMessages::notASnapshot());
    // The header alone tells it too, and so do the file's bytes as a load reads them.
    QVERIFY(!RecoveryFile::read(path, false).ok());
    TextBuilder builder;
    builder.append(file.constData(), file.size());
    TextSnapshot text;
    QVERIFY(!RecoveryFile::parse(builder.take(), &text).ok());
    QCOMPARE(text.length(), 0);
}

void tst_Recovery::stoppedWriteKeepsTheEarlierSnapshot()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("one.recovery"));
    const QDateTime when = QDateTime::currentDateTimeUtc();
    QCOMPARE(RecoveryFile::write(path, QStringLiteral("Untitled"), when, snapshotOf("earlier")),
             QString());
    int pieces = 0;
    const QString error =
        RecoveryFile::write(path, QStringLiteral("Untitled"), when, 2,
                            snapshotOf(QByteArray(100, 'n')), [&pieces] { return ++pieces > 3; });
    QCOMPARE(error, RecoveryFile::stoppedError());
    QCOMPARE(RecoveryFile::read(path).text, QByteArray("earlier"));
    QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("one.recovery")});
}

void tst_Recovery::snapshotKeepsItsBytesWhileTheDocumentChanges()
{
    // The worker writes a snapshot while the document is edited: the file holds the
    // bytes of the moment the snapshot was taken.
    QTemporaryDir dir;
    QByteArray before = TestFiles::allByteValues().repeated(4096); // 1 MiB, many chunks
    TextDocument document;
    document.setText(before);
    RecoveryKeeper keeper(dir.path());
    QSignalSpy written(&keeper, &RecoveryKeeper::written);
    keeper.write(document.snapshot(), QStringLiteral("Untitled"));
    for (int i = 0; i < 2000; ++i) {
        document.setSelStart((i * 7919) % document.length());
        document.typeText(QByteArray(1, char('A' + i % 26)));
    }
    QTRY_COMPARE_WITH_TIMEOUT(written.count(), 1, 20000);
    QCOMPARE(RecoveryFile::read(keeper.snapshotPath()).text, before);
    QVERIFY(document.text() != before);
}

// The records' checksum is zlib's CRC-32, whatever the pieces it is fed in and however
// they are aligned: a journal written by one build is read by the next.
void tst_Recovery::checksumIsCrc32_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<quint32>("crc");
    QTest::newRow("empty") << QByteArray() << 0u;
    QTest::newRow("one byte") << QByteArray("a") << 0xe8b7be43u;
    QTest::newRow("the check text") << QByteArray("123456789") << 0xcbf43926u;
    QTest::newRow("a sentence") << QByteArray("The quick brown fox jumps over the lazy dog")
                                << 0x414fa339u;
    // Every byte value, in several lengths around the eight bytes folded in at a time,
    // against the plain byte-at-a-time definition.
    QByteArray bytes;
    for (int i = 0; i < 4099; ++i)
        bytes.append(char((i * 131 + i / 256) & 0xff));
    for (const int length : {7, 8, 9, 15, 16, 17, 255, 4099}) {
        quint32 state = 0xffffffffu;
        for (int i = 0; i < length; ++i) {
            state ^= quint8(bytes[i]);
            for (int k = 0; k < 8; ++k)
                state = (state & 1) ? 0xedb88320u ^ (state >> 1) : state >> 1;
        }
        QTest::addRow("%d bytes", length) << bytes.left(length) << ~state;
    }
}

void tst_Recovery::checksumIsCrc32()
{
    QFETCH(QByteArray, text);
    QFETCH(quint32, crc);
    QCOMPARE(Checksum::of(text.constData(), text.size()), crc);
    // The same text in pieces of every small size, starting at odd addresses too.
    for (int piece = 1; piece <= 11; ++piece) {
        const QByteArray shifted = QByteArray(1, 'x') + text;
        Checksum sum;
        for (qsizetype at = 0; at < text.size(); at += piece)
            sum.add(shifted.constData() + 1 + at, qMin<qsizetype>(piece, text.size() - at));
        QVERIFY2(sum.value() == crc, qPrintable(QStringLiteral("pieces of %1").arg(piece)));
    }
}

void tst_Recovery::journalHoldsEveryEditAsItHappens_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<int>("length");
    QTest::newRow("the empty text") << "empty" << 0;
    QTest::newRow("a file as it was loaded") << "file" << 3000;
    QTest::newRow("a small text from nowhere: a snapshot at once") << "unknown" << 3000;
    QTest::newRow("a large text from nowhere: a snapshot in the background")
        << "unknown" << int(RecoveryKeeper::kSnapshotAtOnce + 4096);
}

void tst_Recovery::journalHoldsEveryEditAsItHappens()
{
    // After every edit, without waiting for anything, what is on the disk brings the
    // text back as it stands: a kill at any moment loses nothing.
    QFETCH(QString, base);
    QFETCH(int, length);
    QTemporaryDir dir;
    KeptDocument kept(dir.filePath(QStringLiteral("recovery")));
    const QByteArray start = TestFiles::allByteValues().repeated(length / 256 + 1).left(length);
    const QString file = dir.filePath(QStringLiteral("loaded.txt"));
    kept.document.setText(start);
    if (base == QLatin1String("empty")) {
        kept.keeper.documentReplaced(RecoveryKeeper::Base::empty());
    } else if (base == QLatin1String("file")) {
        QVERIFY(TestFiles::writeBytes(file, start));
        kept.keeper.documentReplaced(RecoveryKeeper::Base::ofFile(file, start.size()));
    }
    const bool background = length > RecoveryKeeper::kSnapshotAtOnce;
    kept.type("a");
    if (background) {
        // The first snapshot of a large text: its journal counts once it is there.
        QTRY_VERIFY_WITH_TIMEOUT(!kept.keeper.isWriting(), 20000);
    }
    QCOMPARE(RecoveredText::of(kept.keeper.snapshotPath()), kept.document.text());
    // Typing, a line break, a paste over a selection, deletes either way, undo, redo.
    const auto step = [&](const char *what, const std::function<void()> &edit) {
        edit();
        QVERIFY2(RecoveredText::of(kept.keeper.snapshotPath()) == kept.document.text(), what);
    };
    step("typing", [&] { kept.type("bc"); });
    step("CR LF", [&] { kept.document.typeText("\r\n"); });
    step("paste over a selection", [&] {
        kept.document.setSelection(1, 40);
        kept.document.setSelText(TestFiles::allByteValues());
    });
    step("delete", [&] { kept.document.deleteForward(); });
    step("backspace", [&] { kept.document.deleteBackward(); });
    step("undo", [&] { kept.document.undo(); });
    step("redo", [&] { kept.document.redo(); });
    step("a paste larger than a record is gathered",
         [&] { kept.document.setSelText(QByteArray(200 * 1024, 'L')); });
    QVERIFY(!kept.keeper.journalPath().isEmpty());
    // Nothing but the text's own files, each named after the instance.
    for (const QString &name : filesIn(kept.keeper.folder()))
        QVERIFY2(name.startsWith(QFileInfo(kept.keeper.snapshotPath()).fileName()),
                 qPrintable(name));
    kept.keeper.discard();
    QCOMPARE(filesIn(kept.keeper.folder()), QStringList());
}

void tst_Recovery::journalOutgrowsItsBoundsAndStartsAgain()
{
    // Past its bounds the journal gives way to a snapshot, written in the background;
    // the journals it replaces go once it is on the disk.
    QTemporaryDir dir;
    KeptDocument kept(dir.path());
    kept.keeper.documentReplaced(RecoveryKeeper::Base::empty());
    kept.keeper.setJournalBounds(20, 1 << 30);
    QSignalSpy written(&kept.keeper, &RecoveryKeeper::written);
    for (int i = 0; i < 5; ++i) {
        kept.type("twenty-one keys typed");
        QVERIFY(kept.settled());
        QCOMPARE(RecoveredText::of(kept.keeper.snapshotPath()), kept.document.text());
        QVERIFY(journalsIn(dir.path()).size() <= 1);
    }
    QVERIFY(written.count() >= 4);
    QCOMPARE(RecoveryFile::read(kept.keeper.snapshotPath(), false).generation,
             quint64(written.count() + 1));
    // The bytes bound counts too: one large paste is past it at once.
    kept.keeper.setJournalBounds(1 << 30, 1000);
    const qsizetype before = written.count();
    kept.document.setSelText(QByteArray(5000, 'p'));
    QVERIFY(kept.settled());
    QCOMPARE(written.count(), before + 1);
    QCOMPARE(RecoveredText::of(kept.keeper.snapshotPath()), kept.document.text());
}

void tst_Recovery::journalReadTrustsNoNumber_data()
{
    using End = RecoveryJournal::End;
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("records"); // whole records that come back
    QTest::addColumn<End>("end");
    QTest::addColumn<QByteArray>("text");

    RecoveryJournal::Header header;
    header.generation = 3;
    header.base = RecoveryJournal::Base::Empty;
    header.currentFile = QStringLiteral("Untitled");
    const QByteArray three = journalBytes(header, {{0, 0, "hello"}, {5, 0, " world"}, {0, 1, "J"}});
    const qsizetype last = three.size() - (RecoveryJournal::kRecordStart + 1 + 4);
    QTest::newRow("whole") << three << 3 << End::Whole << QByteArray("Jello world");
    // A kill during the last append: cut anywhere in it, the records before it stay.
    for (qsizetype cut = last + 1; cut < three.size(); cut += 7)
        QTest::addRow("last record cut at %lld", qlonglong(cut - last))
            << three.left(cut) << 2 << End::TornTail << QByteArray("hello world");
    QByteArray flippedLast = three;
    flippedLast[three.size() - 5] = 'K';
    QTest::newRow("last record garbled")
        << flippedLast << 2 << End::TornTail << QByteArray("hello world");
    flippedLast = three;
    flippedLast[three.size() - 6] = char(0x40);
    QTest::newRow("last record's numbers garbled")
        << flippedLast << 2 << End::TornTail << QByteArray("hello world");
    QByteArray flippedMiddle = three;
    flippedMiddle[last - 8] = 'W';
    QTest::newRow("a record before the last garbled")
        << flippedMiddle << 1 << End::Damaged << QByteArray("hello");
    QByteArray countMiddle = three;
    countMiddle[last - 20] = char(0x7f); // the second record's inserted count
    QTest::newRow("a count before the last garbled")
        << countMiddle << 1 << End::Damaged << QByteArray("hello");
    QTest::newRow("header cut") << three.left(40) << 0 << End::NotAJournal << QByteArray();
    QByteArray otherHeader = three;
    otherHeader[20] = 'x';
    QTest::newRow("header garbled") << otherHeader << 0 << End::NotAJournal << QByteArray();

    // Numbers that would run past the text or the file: refused before anything is
    // allocated or applied for them, the records before them kept.
    const auto withLast = [&](qint64 position, qint64 removed, const QByteArray &inserted) {
        return journalBytes(header, {{0, 0, "hello"}, {position, removed, inserted}, {0, 0, "x"}});
    };
    QTest::newRow("position past the text")
        << withLast(6, 0, "!") << 1 << End::Damaged << QByteArray("hello");
    QTest::newRow("erasing past the text")
        << withLast(2, 4, "") << 1 << End::Damaged << QByteArray("hello");
    QTest::newRow("position 2^63 - 1")
        << withLast(0x7fffffffffffffffll, 1, "") << 1 << End::Damaged << QByteArray("hello");
    QTest::newRow("erasing 2^63 - 1 after the start")
        << withLast(1, 0x7fffffffffffffffll, "") << 1 << End::Damaged << QByteArray("hello");
    QByteArray hugeCount = journalBytes(header, {{0, 0, "hello"}});
    QByteArray prefix(int(RecoveryJournal::kRecordStart), Qt::Uninitialized);
    RecoveryJournal::encodeRecordPrefix(prefix.data(), 0, 0, 0x7ffffffffffffff0ll);
    QTest::newRow("a count past the file's end")
        << hugeCount + prefix + QByteArray(64, 'z') << 1 << End::TornTail << QByteArray("hello");
    RecoveryJournal::encodeRecordPrefix(prefix.data(), 0, 0, -1);
    QTest::newRow("a count of 2^64 - 1")
        << hugeCount + prefix + QByteArray(64, 'z') << 1 << End::TornTail << QByteArray("hello");
}

void tst_Recovery::journalReadTrustsNoNumber()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, records);
    QFETCH(RecoveryJournal::End, end);
    QFETCH(QByteArray, text);
    QBuffer device(&bytes);
    QVERIFY(device.open(QIODevice::ReadOnly));
    TextDocument document;
    const RecoveryJournal::Read read = RecoveryJournal::read(
        device, [&](const RecoveryJournal::Header &header) { return header.baseLength == 0; },
        [&](const RecoveryJournal::Record &record) {
            if (record.position > document.length() ||
                record.removed > document.length() - record.position)
                return false;
            document.setSelection(record.position, record.position + record.removed);
            document.setSelText(record.inserted);
            return true;
        });
    QCOMPARE(read.end, end);
    QCOMPARE(read.records, records);
    QCOMPARE(document.text(), text);
}

void tst_Recovery::chainGoesOnWhileASnapshotIsOnItsWay()
{
    // Killed with a snapshot on its way: the one before it, its journal and the journal
    // that goes on from the new snapshot's moment bring everything back.
    QTemporaryDir dir;
    KeptDocument kept(dir.path());
    kept.document.setText(QByteArray(3 << 20, 'o')); // too large for a snapshot at once
    kept.type("x");
    QVERIFY(kept.settled());
    kept.type("before the next snapshot ");
    const QString path = kept.keeper.snapshotPath();
    // As a kill leaves it: the snapshot before the new one, and both journals.
    QTemporaryDir copy;
    const QString copied = copy.filePath(QFileInfo(path).fileName());
    QVERIFY(QFile::copy(path, copied));
    kept.keeper.write(kept.document.snapshot(), kept.currentFile);
    kept.type("while it is written");
    const QStringList journals = journalsIn(dir.path());
    QCOMPARE(journals.size(), 2);
    for (const QString &name : journals)
        QVERIFY(QFile::copy(dir.filePath(name), copy.filePath(name)));
    QCOMPARE(RecoveryFile::read(copied, false).generation, quint64(1));
    QCOMPARE(RecoveredText::of(copied), kept.document.text());
    // Once the snapshot is there, the journal before it goes.
    QVERIFY(kept.settled());
    QCOMPARE(journalsIn(dir.path()), QStringList{journals.last()});
    QCOMPARE(RecoveredText::of(path), kept.document.text());
}

void tst_Recovery::journalOnAFileThatChangedIsTold()
{
    // A journal that starts on a file needs the file as it was: changed since, its
    // records cannot come back, and the journal is named, not dropped.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("notes.txt"));
    QVERIFY(TestFiles::writeBytes(file, "on disk"));
    QString path;
    {
        KeptDocument kept(dir.filePath(QStringLiteral("recovery")));
        kept.document.setText("on disk");
        kept.keeper.documentReplaced(RecoveryKeeper::Base::ofFile(file, 7));
        kept.document.setSelStart(7);
        kept.type(" and typed");
        path = kept.keeper.snapshotPath();
        QCOMPARE(RecoveredText::of(path), QByteArray("on disk and typed"));
    }
    // The keeper went without discarding, as a kill leaves it.
    QVERIFY(TestFiles::writeBytes(file, "changed!"));
    const RecoveryChain chain = RecoveryChain::inspect(path);
    QVERIFY(!chain.usable());
    const QStringList journals = journalsIn(dir.filePath(QStringLiteral("recovery")));
    QCOMPARE(journals.size(), 1);
    QCOMPARE(chain.unusable(),
             QStringList{dir.filePath(QStringLiteral("recovery/") + journals.first())});
    RecoveryKeeper next(dir.filePath(QStringLiteral("recovery")));
    const RecoveryKeeper::Found found = next.takeOverNewest();
    QVERIFY(found.path.isEmpty());
    QCOMPARE(found.unreadable, chain.unusable());
}

void tst_Recovery::writeThenDiscard()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("made/on/demand"));
    RecoveryKeeper keeper(folder);
    QVERIFY(!QFileInfo::exists(folder)); // nothing made before there is something to keep
    QSignalSpy written(&keeper, &RecoveryKeeper::written);
    keeper.write(snapshotOf("abc\r"), QStringLiteral("/d/notes.txt"));
    QTRY_COMPARE(written.count(), 1);
    QCOMPARE(written.at(0).at(0).toString(), keeper.snapshotPath());
    QCOMPARE(RecoveryFile::read(keeper.snapshotPath()).text, QByteArray("abc\r"));
    QVERIFY(QFileInfo::exists(RecoveryStore::lockPath(keeper.snapshotPath())));
    keeper.discard();
    QCOMPARE(filesIn(folder), QStringList());
    QVERIFY(!keeper.isDue());
}

void tst_Recovery::snapshotDueAQuietTimeAfterEditsOnAFile()
{
    // A journal on a file leans on the file staying as it was: a snapshot is due a
    // quiet time after the last edit, and then no more without an edit.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("notes.txt"));
    QVERIFY(TestFiles::writeBytes(file, "file"));
    KeptDocument kept(dir.filePath(QStringLiteral("recovery")));
    kept.document.setText("file");
    kept.keeper.documentReplaced(RecoveryKeeper::Base::ofFile(file, 4));
    kept.keeper.setDelays(50ms, 1h);
    QSignalSpy due(&kept.keeper, &RecoveryKeeper::snapshotDue);
    QVERIFY(!kept.keeper.isDue());
    kept.type("a");
    QVERIFY(kept.keeper.isDue());
    QTRY_COMPARE(due.count(), 1);
    QVERIFY(kept.settled());
    QCOMPARE(due.count(), 1);
    QCOMPARE(RecoveryChain::inspect(kept.keeper.snapshotPath()).base(),
             RecoveryChain::BaseKind::Snapshot);
    // On a snapshot or on the empty text, typing makes nothing due.
    kept.type("more");
    QVERIFY(!kept.keeper.isDue());
    QCOMPARE(RecoveredText::of(kept.keeper.snapshotPath()), QByteArray("amorefile"));
}

void tst_Recovery::ceilingWhileChangesGoOn()
{
    // Edits every few milliseconds never leave the quiet time; the ceiling still makes
    // the snapshot due.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("notes.txt"));
    QVERIFY(TestFiles::writeBytes(file, "file"));
    KeptDocument kept(dir.filePath(QStringLiteral("recovery")));
    kept.document.setText("file");
    kept.keeper.documentReplaced(RecoveryKeeper::Base::ofFile(file, 4));
    kept.keeper.setDelays(1h, 100ms);
    QSignalSpy due(&kept.keeper, &RecoveryKeeper::snapshotDue);
    QTimer typing;
    connect(&typing, &QTimer::timeout, &kept.keeper, [&kept] { kept.type("k"); });
    typing.start(5ms);
    QTRY_COMPARE_WITH_TIMEOUT(due.count(), 1, 20000);
}

void tst_Recovery::changeDuringAWriteSchedulesTheNext()
{
    QTemporaryDir dir;
    RecoveryKeeper keeper(dir.path());
    QSignalSpy written(&keeper, &RecoveryKeeper::written);
    QSignalSpy due(&keeper, &RecoveryKeeper::snapshotDue);
    keeper.write(snapshotOf(QByteArray(4 << 20, 'a')), QStringLiteral("Untitled"));
    QVERIFY(keeper.isWriting());
    // Asked again while the write is in flight: due once it has finished, not before.
    keeper.write(snapshotOf("b"), QStringLiteral("Untitled"));
    QVERIFY(keeper.isDue());
    QTRY_COMPARE(due.count(), 1);
    QCOMPARE(written.count(), 1);
    QVERIFY(!keeper.isWriting());
    keeper.write(snapshotOf("later"), QStringLiteral("Untitled"));
    QTRY_COMPARE(written.count(), 2);
    QCOMPARE(RecoveryFile::read(keeper.snapshotPath()).text, QByteArray("later"));
}

void tst_Recovery::writeNowSupersedesTheWriteInFlight()
{
    QTemporaryDir dir;
    RecoveryKeeper keeper(dir.path());
    QSignalSpy written(&keeper, &RecoveryKeeper::written);
    keeper.write(snapshotOf(QByteArray(8 << 20, 'o')), QStringLiteral("Untitled"));
    QVERIFY(keeper.writeNow(snapshotOf("newest"), QStringLiteral("/n.txt")));
    QCOMPARE(RecoveryFile::read(keeper.snapshotPath()).text, QByteArray("newest"));
    // Whatever the worker still does, the older text never lands over the newer.
    QTRY_VERIFY(!keeper.isWriting());
    QCOMPARE(RecoveryFile::read(keeper.snapshotPath()).text, QByteArray("newest"));
    QCOMPARE(RecoveryFile::read(keeper.snapshotPath()).currentFile, QStringLiteral("/n.txt"));
    QCOMPARE(RecoveredText::of(keeper.snapshotPath()), QByteArray("newest"));
}

void tst_Recovery::instancesNeverTakeOneAnothers()
{
    QTemporaryDir dir;
    auto first = std::make_unique<RecoveryKeeper>(dir.path());
    RecoveryKeeper second(dir.path());
    QVERIFY(first->snapshotPath() != second.snapshotPath());
    QVERIFY(first->writeNow(snapshotOf("first"), QStringLiteral("Untitled")));
    QVERIFY(second.writeNow(snapshotOf("second"), QStringLiteral("Untitled")));
    // Both are alive: a third start finds nothing to take.
    RecoveryKeeper third(dir.path());
    QVERIFY(!third.takeOverNewest().any());
    QVERIFY(RecoveryStore(dir.path()).orphans().isEmpty());

    // The first ends without discarding (as a kill would): its snapshot is free now.
    const QString firstPath = first->snapshotPath();
    first.reset();
    const RecoveryKeeper::Found found = third.takeOverNewest();
    QCOMPARE(found.path, firstPath);
    QCOMPARE(found.chain.base(), RecoveryChain::BaseKind::Snapshot);
    QCOMPARE(RecoveryFile::read(found.chain.basePath()).text, QByteArray("first"));
    QCOMPARE(third.snapshotPath(), firstPath);
    // Taken over: the second cannot take it, and the third's discard removes it.
    RecoveryKeeper fourth(dir.path());
    QVERIFY(!fourth.takeOverNewest().any());
    third.discard();
    QVERIFY(!QFileInfo::exists(firstPath));
    QCOMPARE(RecoveryFile::read(second.snapshotPath()).text, QByteArray("second"));
}

void tst_Recovery::newestReadableIsTakenOverOthersWait()
{
    QTemporaryDir dir;
    RecoveryStore store(dir.path());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    auto orphan = [&](const QByteArray &text, int secondsAgo) {
        const QString path = store.newSnapshotPath();
        RecoveryFile::write(path, QStringLiteral("Untitled"), now, snapshotOf(text));
        QFile file(path);
        file.open(QIODevice::ReadWrite);
        file.setFileTime(now.addSecs(-secondsAgo), QFileDevice::FileModificationTime);
        return path;
    };
    const QString oldest = orphan("oldest", 300);
    const QString middle = orphan("middle", 200);
    const QString damaged = orphan("damaged", 100);
    QVERIFY(QFile::resize(damaged, QFileInfo(damaged).size() - 3));

    RecoveryKeeper keeper(dir.path());
    const RecoveryKeeper::Found waiting = keeper.waiting();
    QCOMPARE(waiting.path, middle);
    QCOMPARE(waiting.unreadable, QStringList{damaged});
    const RecoveryKeeper::Found found = keeper.takeOverNewest();
    QCOMPARE(found.path, middle);
    QCOMPARE(RecoveryFile::read(found.chain.basePath()).text, QByteArray("middle"));
    QCOMPARE(found.unreadable, QStringList{damaged});
    QCOMPARE(found.othersWaiting, 1);
    // Nothing was removed: the damaged one and the oldest stay for the user.
    QVERIFY(QFileInfo::exists(damaged));
    QVERIFY(QFileInfo::exists(oldest));
    QCOMPARE(RecoveryStore(dir.path()).orphans(), (QStringList{damaged, oldest}));
}

void tst_Recovery::unwritableFolderIsToldOnce_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("a file where the folder should be") << "file";
    QTest::newRow("a full folder") << "full";
    QTest::newRow("another user's folder") << "foreign";
}

void tst_Recovery::unwritableFolderIsToldOnce()
{
    QFETCH(QString, how);
    QTemporaryDir dir;
    QString folder = dir.filePath(QStringLiteral("recovery"));
    struct Unmount
    {
        QString at;
        ~Unmount()
        {
#ifdef Q_OS_LINUX
            if (!at.isEmpty())
                ::umount(at.toLocal8Bit().constData());
#endif
        }
    } unmount;
    QString expected;
    if (how == QLatin1String("full")) {
#ifdef Q_OS_LINUX
        // A folder that fills up: a tiny file system of its own, which only the
        // superuser may mount (a chmod'ed folder stays writable for it).
        QVERIFY(QDir().mkpath(folder));
        if (::geteuid() != 0 || ::mount("tmpfs", folder.toLocal8Bit().constData(), "tmpfs", 0,
                                        "size=64k,mode=0700") != 0)
            QSKIP("needs the superuser and tmpfs to make a folder that fills up");
        unmount.at = folder;
#else
        QSKIP("a folder that fills up is made with tmpfs on Linux only");
#endif
    } else if (how == QLatin1String("foreign")) {
#ifdef Q_OS_UNIX
        QVERIFY(QDir().mkpath(folder));
        if (::geteuid() != 0 || !OtherUser::unprivileged().give(folder))
            QSKIP("needs the superuser to give a folder to another user");
        expected = RecoveryMessages::notOurFolder(folder);
#else
        QSKIP("a folder under the profile is the user's by its access list");
#endif
    } else {
        QVERIFY(TestFiles::writeBytes(folder, "not a folder"));
        expected = RecoveryMessages::notAFolder(folder);
    }
    KeptDocument kept(folder);
    QSignalSpy told(&kept.keeper, &RecoveryKeeper::cannotWrite);
    QSignalSpy written(&kept.keeper, &RecoveryKeeper::written);
    QSignalSpy keeping(&kept.keeper, &RecoveryKeeper::keepingChanged);
    kept.document.setText(QByteArray(1 << 20, 'x'));
    QVERIFY(!kept.keeper.writeNow(kept.document.snapshot(), QStringLiteral("Untitled")));
    QCOMPARE(told.count(), 1);
    QVERIFY(told.at(0).at(0).toString().contains(QDir::toNativeSeparators(folder)));
    if (!expected.isEmpty())
        QVERIFY2(told.at(0).at(0).toString().contains(expected),
                 qPrintable(told.at(0).at(0).toString()));
    QCOMPARE(kept.keeper.keeping(), RecoveryKeeper::Keeping::Not);
    QCOMPARE(keeping.count(), 1);
    for (int i = 0; i < 3; ++i) {
        kept.keeper.write(kept.document.snapshot(), QStringLiteral("Untitled"));
        kept.type("typed");
    }
    QTRY_VERIFY(!kept.keeper.isWriting());
    QVERIFY(!kept.keeper.writeNow(kept.document.snapshot(), QStringLiteral("Untitled")));
    QCOMPARE(told.count(), 1);
    QCOMPARE(written.count(), 0);
    if (how == QLatin1String("foreign")) {
        // Nothing of the text went there.
        QCOMPARE(filesIn(folder), QStringList());
    } else if (how == QLatin1String("full")) {
        // No half-written snapshot is left to fill the folder further, and a small one
        // still fits; with it the text is kept again.
        QVERIFY(!QFileInfo::exists(kept.keeper.snapshotPath()));
        kept.document.setText("small");
        QVERIFY(kept.keeper.writeNow(kept.document.snapshot(), QStringLiteral("Untitled")));
        QCOMPARE(RecoveryFile::read(kept.keeper.snapshotPath()).text, QByteArray("small"));
        QCOMPARE(kept.keeper.keeping(), RecoveryKeeper::Keeping::Normally);
        kept.keeper.discard();
    }
}

void tst_Recovery::privateWhateverTheUmask()
{
#ifndef Q_OS_UNIX
    QSKIP("on Windows the folder takes the profile's access list");
#else
    // The default umask lets others read what is made: every folder and file that holds
    // unsaved text is the user's alone all the same, and another user reads none of it.
    struct Umask
    {
        mode_t before = ::umask(022);
        ~Umask() { ::umask(before); }
    } umask022;
    const auto mode = [](const QString &path) {
        struct stat info;
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777)
                                                                       : -1;
    };
    QTemporaryDir dir;
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
    const QString parent = dir.filePath(QStringLiteral("Mirotype"));
    const QString folder = parent + QStringLiteral("/recovery");
    {
        KeptDocument kept(folder);
        kept.document.setText(QByteArray(3 << 20, 's')); // its snapshot goes in the background
        kept.type("secret");
        QVERIFY(kept.settled());
        kept.keeper.write(kept.document.snapshot(), kept.currentFile);
        kept.type(" more");
        QVERIFY(kept.settled());
        QCOMPARE(mode(parent), 0700);
        QCOMPARE(mode(folder), 0700);
        const QStringList files = filesIn(folder);
        QVERIFY(files.contains(QFileInfo(kept.keeper.snapshotPath()).fileName()));
        QVERIFY(files.contains(QFileInfo(kept.keeper.journalPath()).fileName()));
        QVERIFY(files.contains(
            QFileInfo(RecoveryStore::lockPath(kept.keeper.snapshotPath())).fileName()));
        for (const QString &name : files)
            QVERIFY2(mode(QDir(folder).filePath(name)) == 0600, qPrintable(name));
        if (::geteuid() == 0) {
            const OtherUser other = OtherUser::unprivileged();
            for (const QString &name : files) {
                const QString path = QDir(folder).filePath(name);
                const std::optional<QByteArray> read = other.bytesFromChild([path] {
                    QFile file(path);
                    return file.open(QIODevice::ReadOnly) ? QByteArrayLiteral("read")
                                                          : QByteArrayLiteral("refused");
                });
                QVERIFY(read.has_value());
                QVERIFY2(*read == "refused", qPrintable(name));
            }
        }
    }
    // A folder of ours that others may enter is narrowed before anything is read from
    // it or goes in.
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
    RecoveryKeeper next(folder);
    QVERIFY(next.waiting().any());
    QCOMPARE(mode(folder), 0700);
    // A snapshot written over one with wider modes does not take them over.
    const QString wide = QDir(folder).filePath(QStringLiteral("wide.recovery"));
    QCOMPARE(RecoveryFile::write(wide, QStringLiteral("Untitled"), QDateTime::currentDateTimeUtc(),
                                 snapshotOf("a")),
             QString());
    QVERIFY(::chmod(QFile::encodeName(wide).constData(), 0644) == 0);
    QCOMPARE(RecoveryFile::write(wide, QStringLiteral("Untitled"), QDateTime::currentDateTimeUtc(),
                                 snapshotOf("b")),
             QString());
    QCOMPARE(mode(wide), 0600);
#endif
}

void tst_Recovery::threadsThatFailStillKeepTheText_data()
{
    QTest::addColumn<int>("writerFault");
    QTest::addColumn<bool>("noSyncThread");
    QTest::newRow("no writer thread") << int(RecoveryWriter::Fault::NoThread) << false;
    QTest::newRow("the writer thread dies") << int(RecoveryWriter::Fault::DiesAtNextJob) << false;
    QTest::newRow("no sync thread") << int(RecoveryWriter::Fault::None) << true;
}

void tst_Recovery::threadsThatFailStillKeepTheText()
{
    // Without its threads the keeping goes on, on this thread, and says so.
    QFETCH(int, writerFault);
    QFETCH(bool, noSyncThread);
    QTemporaryDir dir;
    RecoveryKeeper::Faults faults;
    faults.writer = RecoveryWriter::Fault(writerFault);
    faults.noSyncThread = noSyncThread;
    KeptDocument kept(dir.path(), faults);
    QSignalSpy keeping(&kept.keeper, &RecoveryKeeper::keepingChanged);
    QSignalSpy written(&kept.keeper, &RecoveryKeeper::written);
    kept.document.setText(QByteArray(3 << 20, 'w')); // its snapshot goes to the writer
    kept.type("typed");
    QVERIFY(kept.settled());
    QTRY_COMPARE(kept.keeper.keeping(), RecoveryKeeper::Keeping::Slowly);
    QCOMPARE(keeping.count(), 1);
    QCOMPARE(written.count(), 1);
    kept.type(" and more");
    kept.keeper.write(kept.document.snapshot(), kept.currentFile);
    QVERIFY(kept.settled());
    QCOMPARE(written.count(), 2);
    QCOMPARE(RecoveredText::of(kept.keeper.snapshotPath()), kept.document.text());
    QCOMPARE(kept.keeper.keeping(), RecoveryKeeper::Keeping::Slowly);
}

QTEST_GUILESS_MAIN(tst_Recovery)
#include "tst_recovery.moc"
