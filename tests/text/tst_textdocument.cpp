// The text model on its own: line index, selection, undo, signals, search, and a long
// randomized run against a plain QByteArray model.
#include "platform/core/CodePage.h"
#include "text/AllocationFaults.h"
#include "text/TextBuffer.h"
#include "text/TextBuilder.h"
#include "text/TextDocument.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <fstream>
#include <string>
#include <vector>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC announces its sanitizers through macros of its own, Clang through __has_feature, so both
// ways are asked. The macro takes the tests that cap the address space out of the build, since the
// sanitizers reserve very large ranges of it for their own bookkeeping.
#define MIROTYPE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// The feature test stands in an #if of its own: a compiler without __has_feature could not parse
// the call, not even behind a defined() on the same line.
#define MIROTYPE_SANITIZED 1
#endif
#endif

namespace {

// Display-line starts the slow way: a line ends at CR LF, a lone CR or a lone LF.
QList<qint64> naiveLineStarts(const QByteArray &text)
{
    QList<qint64> starts{0};
    for (qint64 i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            // Stepping over the LF makes the pair one break. In "\r\r\n" the first CR is followed
            // by another CR and gives the start 1; the second takes the LF along and gives 3.
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            starts.append(i + 1);
        } else if (text[i] == '\n') {
            starts.append(i + 1);
        }
    }
    return starts;
}

// Where each display line's terminator begins (or the text's length for the last).
qint64 naiveLineEnd(const QByteArray &text, const QList<qint64> &starts, qint64 line)
{
    // The last line has no terminator, so it runs to the end of the text, and there is no next
    // start to measure from.
    if (line + 1 >= starts.size())
        return text.size();
    const qint64 next = starts[line + 1];
    return next >= 2 && text[next - 1] == '\n' && text[next - 2] == '\r' ? next - 2 : next - 1;
}

// A pair counts as soon as its CR lies before offset, even when offset falls between the two
// bytes: in "a\r\nb" the count is 0 at offset 1 and 1 at offset 2. A negative offset gives 0, one
// past the end gives the total.
qint64 naiveCrlfBefore(const QByteArray &text, qint64 offset)
{
    qint64 count = 0;
    for (qint64 i = 0; i + 1 < text.size() && i < offset; ++i) {
        if (text[i] == '\r' && text[i + 1] == '\n')
            ++count;
    }
    return count;
}

// Compares the needle at one place after another, with no shortcuts, so that its answer does not
// depend on chunks or on how the document searches. Returns the first match at or after from, or
// -1.
qint64 naiveFind(const QByteArray &text, const QByteArray &needle, qint64 from, bool ignoreCase)
{
    const unsigned char *lower = CodePage::lowerTable();
    // The cast to uchar comes first because char may be signed: a byte above 0x7F would otherwise
    // index in front of the table.
    auto fold = [&](char c) { return ignoreCase ? lower[uchar(c)] : uchar(c); };
    // A negative from counts as 0. When fewer bytes are left than the needle has, the loop ends
    // without a comparison, which also covers a needle longer than the text and a from past the
    // end.
    for (qint64 at = std::max<qint64>(from, 0); at + needle.size() <= text.size(); ++at) {
        qint64 i = 0;
        while (i < needle.size() && fold(text[at + i]) == fold(needle[i]))
            ++i;
        // An empty needle matches at once where the search starts, except at the very end of the
        // text: in "abcdef" it is found at 3 from 3, but gives -1 from 6.
        if (i == needle.size())
            return needle.isEmpty() && at >= text.size() ? -1 : at;
    }
    return -1;
}

// Asks for the starts one by one, up to lineCount(), so that a wrong line count shows up as a list
// of the wrong length when the result is compared.
QList<qint64> lineStartsOf(const TextDocument &doc)
{
    QList<qint64> starts;
    for (qint64 line = 0; line < doc.lineCount(); ++line)
        starts.append(doc.lineStart(line));
    return starts;
}

// Chunks so small that every short text has many chunk edges, and a whole text scanned
// for line breaks on several threads, in stretches of a few bytes.
const TextDocument::Chunking kTiny{3, 2, 5};

// Every line-index query of doc agrees with a recount of text.
void checkLines(const TextDocument &doc, const QByteArray &text)
{
    // A failing QCOMPARE or QVERIFY returns from this helper only. The test is marked as failed,
    // but the caller goes on after the call.
    const QList<qint64> starts = naiveLineStarts(text);
    QCOMPARE(lineStartsOf(doc), starts);
    qint64 longest = 0;
    for (qint64 line = 0; line < starts.size(); ++line) {
        QCOMPARE(doc.lineEnd(line), naiveLineEnd(text, starts, line));
        // The longest line is measured without its terminator, which is why the document's bound
        // may lie one above it.
        longest = std::max(longest, naiveLineEnd(text, starts, line) - starts.at(line));
    }
    // The bound may count one terminator byte too many, never less than the line.
    QVERIFY(doc.longestLineBound() >= longest && doc.longestLineBound() <= longest + 1);
    // Starts one below 0 and ends one past the text, so that the clamping of offsets is checked
    // along with each offset inside, those between a CR and its LF included.
    for (qint64 offset = -1; offset <= text.size() + 1; ++offset) {
        QCOMPARE(doc.crlfCountBefore(offset), naiveCrlfBefore(text, offset));
        // lineOfOffset takes offsets outside the text as the nearest end, while the pair count
        // above needs no clamping to come out the same.
        const qint64 clamped = qBound<qint64>(0, offset, text.size());
        const qint64 line =
            std::upper_bound(starts.begin(), starts.end(), clamped) - starts.begin() - 1;
        QCOMPARE(doc.lineOfOffset(offset), line);
    }
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, and a slot with a _data twin
// once for each row that the twin adds. The class has no fields: each test builds its own
// documents, so one test or one row can be run alone.
class tst_TextDocument : public QObject
{
    Q_OBJECT

private slots:
    void lineIndex_data();
    void lineIndex();
    void lineIndexScannedInStretches_data();
    void lineIndexScannedInStretches();
    void clamping_data();
    void clamping();
    void selection();
    void undoMerging_data();
    void undoMerging();
    void undoRestoresSelection();
    void signalCounts_data();
    void signalCounts();
    void changeDescribesTheEdit();
    void editFromChangedSlotIsDeferred();
    void allByteValuesRoundTrip();
    void setTextOutOfMemoryChangesNothing();
    void failedAllocationChangesNothing_data();
    void failedAllocationChangesNothing();
    void editsOutOfMemoryChangeNothing_data();
    void editsOutOfMemoryChangeNothing();
    void undoBudgetDropsTheOldest();
    void undoBudgetFollowsTheText();
    void undoRunsCopyLinearly_data();
    void undoRunsCopyLinearly();
    void undoMemoryGrowsWithTheSteps();
    void pasteSharesTheBlocks();
    void find_data();
    void find();
    void againstReferenceModel_data();
    void againstReferenceModel();
    void pastFourGiB();
};

// --- line index ----------------------------------------------------------------------------

namespace {

// Everything an edit may change, the history included: the undo and redo sequences are
// walked on a copy made by replaying the same script.
struct Observed
{
    QByteArray text;
    qint64 anchor = 0;
    qint64 caret = 0;
    bool canUndo = false;
    bool canRedo = false;
    qint64 undoCount = 0;
    // Starts and pair counts are kept beside the text because a failed edit could leave the bytes
    // right and the index over them wrong.
    QList<qint64> lineStarts;
    QList<qint64> crlf;
    // A field that is added to the struct must be compared here too, or the out-of-memory tests
    // would no longer notice when it changes.
    bool operator==(const Observed &o) const
    {
        return text == o.text && anchor == o.anchor && caret == o.caret && canUndo == o.canUndo &&
               canRedo == o.canRedo && undoCount == o.undoCount && lineStarts == o.lineStarts &&
               crlf == o.crlf;
    }
};

// Reads through the public queries only. The text is taken out whole, so for large documents this
// needs memory of its own and is called while no limit is in force.
Observed observe(const TextDocument &doc)
{
    // The braces fill the fields in the order of their declaration, with the two lists left empty
    // for the loops below. Reordering the struct means reordering this list.
    Observed o{doc.text(),    doc.anchor(),    doc.caret(), doc.canUndo(),
               doc.canRedo(), doc.undoCount(), {},          {}};
    for (qint64 line = 0; line < doc.lineCount(); ++line)
        o.lineStarts.append(doc.lineStart(line));
    // Takes about 65 samples of a long text and every offset of a short one: below 128 bytes
    // length / 64 is at most 1, so the step is 1. Documents of equal length are sampled at the
    // same offsets, which lets two observations be compared item by item.
    for (qint64 offset = 0; offset <= doc.length();
         offset += std::max<qint64>(1, doc.length() / 64))
        o.crlf.append(doc.crlfCountBefore(offset));
    return o;
}

// What every undo, then every redo, shows; walked on doc, which it leaves as it was.
QList<Observed> history(TextDocument &doc)
{
    // The list opens with the state before the first undo. With n steps to undo it ends up with 2n
    // + 1 entries, so two histories can be compared by size first and then entry by entry.
    QList<Observed> seen{observe(doc)};
    int undone = 0;
    for (; doc.canUndo(); ++undone) {
        doc.undo();
        seen.append(observe(doc));
    }
    // Redoes as many steps as were undone and no more. Steps that stood in the redo list before
    // the walk stay there, and doc ends in the state it came in with.
    for (int i = 0; i < undone; ++i) {
        doc.redo();
        seen.append(observe(doc));
    }
    return seen;
}

#if !defined(MIROTYPE_SANITIZED) && defined(Q_OS_LINUX)
// While it lives, the address space holds what is in use now and room bytes more, so
// that a larger allocation fails as it does when memory runs out.
class AddressSpaceLimit
{
public:
    // RLIMIT_AS caps the whole address space and not what is still to come, so the present size
    // has to be read first and room added to it. If either step fails, no limit is set and isSet()
    // tells so.
    explicit AddressSpaceLimit(qint64 room)
    {
        // Stays at -1 when the file cannot be read or has no such line, which the check below
        // takes as a reason to set nothing.
        qint64 inUse = -1;
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);) {
            // The prefix is 7 characters long. stoll skips the blanks after it and stops at the
            // unit behind the number, which is kB, hence the factor 1024.
            if (line.rfind("VmSize:", 0) == 0)
                inUse = std::stoll(line.substr(7)) * 1024;
        }
        if (inUse <= 0 || getrlimit(RLIMIT_AS, &m_saved) != 0)
            return;
        rlimit limit = m_saved;
        // Only the soft limit is lowered. The hard limit stays as it was, so the destructor can
        // raise the soft one again without special rights.
        limit.rlim_cur = rlim_t(inUse + room);
        m_set = setrlimit(RLIMIT_AS, &limit) == 0;
    }
    // Restores the saved limit only if the constructor changed it. The limit ends with the scope,
    // so the tests put the object in a block of its own and do their checking after it.
    ~AddressSpaceLimit()
    {
        if (m_set)
            setrlimit(RLIMIT_AS, &m_saved);
    }
    // A copy would put the old limit back when it is destroyed, while the first object still
    // counts on the lower one.
    AddressSpaceLimit(const AddressSpaceLimit &) = delete;
    AddressSpaceLimit &operator=(const AddressSpaceLimit &) = delete;

    // To be checked before the edit under test: without a limit the large allocation could succeed
    // and the test would fail for the wrong reason.
    bool isSet() const { return m_set; }

private:
    // Holds the limits found at the start, soft and hard; meaningful for the destructor only while
    // m_set is true.
    rlimit m_saved{};
    bool m_set = false;
};
#endif

} // namespace

// Starts and pair counts are written out by hand. The test compares the document with them and,
// through checkLines, with the recount, so a mistake in the naive helpers would show here too.
void tst_TextDocument::lineIndex_data()
{
    QTest::addColumn<QByteArray>("initial");
    QTest::addColumn<qint64>("position"); // -1: no edit
    QTest::addColumn<QByteArray>("inserted");
    QTest::addColumn<qint64>("erased"); // bytes erased at position, before inserting
    QTest::addColumn<QByteArray>("result");
    QTest::addColumn<QList<qint64>>("starts");
    // The number of CR LF pairs in the whole result, not only in the part that was edited.
    QTest::addColumn<qint64>("crlf");

    using L = QList<qint64>;
    QTest::newRow("empty") << QByteArray() << qint64(-1) << QByteArray() << qint64(0)
                           << QByteArray() << L{0} << qint64(0);
    QTest::newRow("lone LF") << QByteArray("a\nb") << qint64(-1) << QByteArray() << qint64(0)
                             << QByteArray("a\nb") << L{0, 2} << qint64(0);
    QTest::newRow("lone CR") << QByteArray("a\rb") << qint64(-1) << QByteArray() << qint64(0)
                             << QByteArray("a\rb") << L{0, 2} << qint64(0);
    QTest::newRow("CR LF") << QByteArray("a\r\nb") << qint64(-1) << QByteArray() << qint64(0)
                           << QByteArray("a\r\nb") << L{0, 3} << qint64(1);
    // Order matters: the LF at 1 ends a line and the CR at 2 ends another, so the starts are 2 and
    // 3 and no pair is counted.
    QTest::newRow("LF CR is two breaks")
        << QByteArray("a\n\rb") << qint64(-1) << QByteArray() << qint64(0) << QByteArray("a\n\rb")
        << L{0, 2, 3} << qint64(0);
    QTest::newRow("CR then CR LF") << QByteArray("\r\r\n") << qint64(-1) << QByteArray()
                                   << qint64(0) << QByteArray("\r\r\n") << L{0, 1, 3} << qint64(1);
    // The position 2 lies between CR and LF. The x parts them, and one break becomes two: the CR
    // at 1 gives the start 2, the LF at 3 gives 4, and the pair count falls to 0.
    QTest::newRow("split pair by inserting between")
        << QByteArray("a\r\nb") << qint64(2) << QByteArray("x") << qint64(0)
        << QByteArray("a\rx\nb") << L{0, 2, 4} << qint64(0);
    QTest::newRow("join by erasing between")
        << QByteArray("a\rx\nb") << qint64(2) << QByteArray() << qint64(1) << QByteArray("a\r\nb")
        << L{0, 3} << qint64(1);
    // The CR at 1 belongs to one break and the LF at 6 to another. Once the four bytes from 2 are
    // gone they stand side by side and must be counted as one pair, though neither byte was
    // touched by the edit.
    QTest::newRow("join by erasing a long stretch")
        << QByteArray("a\rx\r\ny\nb") << qint64(2) << QByteArray() << qint64(4)
        << QByteArray("a\r\nb") << L{0, 3} << qint64(1);
    QTest::newRow("insert CR before LF")
        << QByteArray("a\nb") << qint64(1) << QByteArray("\r") << qint64(0) << QByteArray("a\r\nb")
        << L{0, 3} << qint64(1);
    QTest::newRow("insert LF after CR")
        << QByteArray("a\rb") << qint64(2) << QByteArray("\n") << qint64(0) << QByteArray("a\r\nb")
        << L{0, 3} << qint64(1);
    QTest::newRow("insert CR between CR and LF")
        << QByteArray("a\r\nb") << qint64(2) << QByteArray("\r") << qint64(0)
        << QByteArray("a\r\r\nb") << L{0, 2, 4} << qint64(1);
    QTest::newRow("insert LF between CR and LF")
        << QByteArray("a\r\nb") << qint64(2) << QByteArray("\n") << qint64(0)
        << QByteArray("a\r\n\nb") << L{0, 3, 4} << qint64(1);
    // The old pair is parted and a new one comes in between: a CR at 1, CR LF at 2 and 3, an LF at
    // 4. That makes three breaks with one pair, as before the edit, so a count that merely added
    // the pasted pair would be wrong.
    QTest::newRow("insert CR LF between CR and LF")
        << QByteArray("a\r\nb") << qint64(2) << QByteArray("\r\n") << qint64(0)
        << QByteArray("a\r\r\n\nb") << L{0, 2, 4, 5} << qint64(1);
    QTest::newRow("erase CR of pair") << QByteArray("a\r\nb") << qint64(1) << QByteArray()
                                      << qint64(1) << QByteArray("a\nb") << L{0, 2} << qint64(0);
    QTest::newRow("erase LF of pair") << QByteArray("a\r\nb") << qint64(2) << QByteArray()
                                      << qint64(1) << QByteArray("a\rb") << L{0, 2} << qint64(0);
    QTest::newRow("erase whole pair") << QByteArray("a\r\nb") << qint64(1) << QByteArray()
                                      << qint64(2) << QByteArray("ab") << L{0} << qint64(0);
    QTest::newRow("CR at start joins LF")
        << QByteArray("\nab") << qint64(0) << QByteArray("\r") << qint64(0) << QByteArray("\r\nab")
        << L{0, 2} << qint64(1);
    QTest::newRow("LF at end joins CR")
        << QByteArray("ab\r") << qint64(3) << QByteArray("\n") << qint64(0) << QByteArray("ab\r\n")
        << L{0, 4} << qint64(1);
    QTest::newRow("paste of lines")
        << QByteArray("ab") << qint64(1) << QByteArray("\r\n\r\n") << qint64(0)
        << QByteArray("a\r\n\r\nb") << L{0, 3, 5} << qint64(2);
    // The paste begins with an LF that meets the old CR and ends with a CR that meets the old LF.
    // It contains no pair itself, yet the count goes from 1 to 2.
    QTest::newRow("paste whose edges pair up")
        << QByteArray("a\r\nb") << qint64(2) << QByteArray("\nx\r") << qint64(0)
        << QByteArray("a\r\nx\r\nb") << L{0, 3, 6} << qint64(2);
    QTest::newRow("replace a pair by a lone LF")
        << QByteArray("x\r\ny") << qint64(1) << QByteArray("\n") << qint64(2) << QByteArray("x\ny")
        << L{0, 2} << qint64(0);
}

void tst_TextDocument::lineIndex()
{
    QFETCH(QByteArray, initial);
    QFETCH(qint64, position);
    QFETCH(QByteArray, inserted);
    QFETCH(qint64, erased);
    QFETCH(QByteArray, result);
    QFETCH(QList<qint64>, starts);
    QFETCH(qint64, crlf);

    TextDocument doc;
    doc.setText(initial);
    if (position >= 0) {
        // The bytes to erase are selected and then replaced, so erasing and inserting are one edit
        // and the single undo() further down takes back both.
        doc.setSelection(position, position + erased);
        doc.setSelText(inserted);
    }
    QCOMPARE(doc.text(), result);
    QCOMPARE(lineStartsOf(doc), starts);
    QCOMPARE(doc.lineCount(), qint64(starts.size()));
    QCOMPARE(doc.crlfCountBefore(doc.length()), crlf);
    checkLines(doc, result);

    // The same edit undone gives back the first index.
    if (position >= 0) {
        // One undo() must do, whether the row inserts, erases or replaces.
        doc.undo();
        QCOMPARE(doc.text(), initial);
        checkLines(doc, initial);
    }
}

void tst_TextDocument::lineIndexScannedInStretches_data()
{
    // A text of n bytes in stretches of s is scanned on min(n / s, 4) threads (fewer
    // with fewer cores), each taking n / threads of it.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("stretch");
    // Six bytes in stretches of 3 are cut into "ab\r" and "\ncd". If each part counted its own
    // break the starts would be {0, 3, 4}; the pair across the seam must give {0, 4}.
    QTest::newRow("CR LF split between two stretches") << QByteArray("ab\r\ncd") << qint64(3);
    QTest::newRow("lone CR ending a stretch") << QByteArray("ab\rxcd") << qint64(3);
    QTest::newRow("lone LF starting a stretch") << QByteArray("abc\ncd") << qint64(3);
    QTest::newRow("CR ending one, CR LF starting the next") << QByteArray("ab\r\r\nd") << qint64(3);
    // Sixteen bytes at 4 to a stretch put seams at 4, 8 and 12, with a break on both sides of
    // each.
    QTest::newRow("nothing but breaks, four stretches")
        << QByteArray("\r\n\r\n\n\r\r\n\r\r\n\n\n\r\n\r") << qint64(4);
    // Eighteen bytes make three stretches of 6, and the middle one, "efghij", has no line start of
    // its own to hand over.
    QTest::newRow("a stretch without a break") << QByteArray("a\r\nbcdefghijklm\r\nn") << qint64(6);
    // Twenty bytes would give twenty stretches, but at most 4 threads take part, so with enough
    // cores each scans five bytes.
    QTest::newRow("more stretches than threads")
        << QByteArray("1\r\n2\r\n3\r\n4\r\n5\r\n6\n7\r8") << qint64(1);
    // 4 / 3 is 1, so there is nothing to join and the text is scanned in one go.
    QTest::newRow("shorter than two stretches: one scan") << QByteArray("a\r\nb") << qint64(3);
}

void tst_TextDocument::lineIndexScannedInStretches()
{
    QFETCH(QByteArray, text);
    QFETCH(qint64, stretch);
    for (const qint64 offsets : {qint64(2), qint64(1024)}) {
        TextDocument doc(TextDocument::Chunking{4, offsets, stretch});
        doc.setText(text);
        QCOMPARE(doc.text(), text);
        checkLines(doc, text);
        // The index joined from the stretches takes edits anywhere, across the seams too.
        QByteArray edited = text;
        // Each pass adds one byte and moves on by two, so the loop catches up with the growing
        // text: after k passes at is 2k and the size n + k, and it stops after n + 1 passes.
        for (qint64 at = 0; at <= edited.size(); at += 2) {
            doc.setSelection(at, at);
            doc.typeText("\n");
            edited.insert(at, '\n');
            checkLines(doc, edited);
        }
        // Goes from the back in steps of 3 and removes two bytes each time. They are selected, so
        // deleteBackward() takes exactly these two, even where that cuts a CR LF in half; starting
        // at size - 1 keeps the selection's end inside the text.
        for (qint64 at = edited.size() - 1; at > 0; at -= 3) {
            doc.setSelection(at - 1, at + 1);
            doc.deleteBackward();
            edited.remove(at - 1, 2);
            checkLines(doc, edited);
        }
        QCOMPARE(doc.text(), edited);
    }
}

// --- clamping and selection ------------------------------------------------------------------

void tst_TextDocument::clamping_data()
{
    QTest::addColumn<QString>("call");
    // The two arguments of the call under test. The calls with a single argument ignore the
    // second, which is 0 in their rows.
    QTest::addColumn<qint64>("a");
    QTest::addColumn<qint64>("b");
    QTest::addColumn<qint64>("anchor");
    QTest::addColumn<qint64>("caret");
    QTest::addColumn<QByteArray>("result"); // text after, or mid()'s result

    // The text is "0123456789", the selection starts as (3, 3).
    const QByteArray all("0123456789");
    auto row = [&](const char *name, const char *call, qint64 a, qint64 b, qint64 anchor,
                   qint64 caret, const QByteArray &result) {
        QTest::newRow(name) << QString::fromLatin1(call) << a << b << anchor << caret << result;
    };
    row("setSelStart negative", "setSelStart", -5, 0, 0, 0, all);
    row("setSelStart past end", "setSelStart", 99, 0, 10, 10, all);
    row("setSelLength negative", "setSelLength", -4, 0, 3, 3, all);
    row("setSelLength past end", "setSelLength", 99, 0, 3, 10, all);
    // The start plus this length would overflow qint64, so the length has to be cut to the 7 bytes
    // that are left before it is added to 3.
    row("setSelLength huge", "setSelLength", std::numeric_limits<qint64>::max(), 0, 3, 10, all);
    // Each end is clamped on its own and keeps its role: the anchor goes to 10 and the caret to 0,
    // a selection made backwards.
    row("setSelection both out", "setSelection", 99, -7, 10, 0, all);
    // The range runs from -3 to 2 and is cut at 0, so two bytes come back. Moving the start to 0
    // and keeping the count of 5 would give "01234".
    row("mid negative start", "mid", -3, 5, 3, 3, "01");
    row("mid past end", "mid", 8, 5, 3, 3, "89");
    row("mid from the end", "mid", 10, 5, 3, 3, "");
    row("mid negative count", "mid", 2, -1, 3, 3, "");
    row("mid huge", "mid", 1, std::numeric_limits<qint64>::max(), 3, 3, "123456789");
    // Cut in the same way, this erases only the bytes 0 and 1, and the caret moves with its text
    // from 3 to 1.
    row("erase negative start", "erase", -3, 5, 1, 1, "23456789");
    row("erase past end", "erase", 8, 5, 3, 3, "01234567");
    row("erase negative count", "erase", 2, -2, 3, 3, all);
    row("erase beyond the text", "erase", 12, 3, 3, 3, all);
    // Erases the bytes 2 to 5. The caret at 3 stood among them and falls back to where they began.
    row("erase around the caret", "erase", 2, 4, 2, 2, "016789");
}

void tst_TextDocument::clamping()
{
    QFETCH(QString, call);
    QFETCH(qint64, a);
    QFETCH(qint64, b);
    QFETCH(qint64, anchor);
    QFETCH(qint64, caret);
    QFETCH(QByteArray, result);

    TextDocument doc;
    doc.setText("0123456789");
    doc.setSelStart(3);
    // Filled in advance for the calls that return nothing; only mid puts its own result here.
    QByteArray seen = doc.text();
    if (call == "setSelStart")
        doc.setSelStart(a);
    else if (call == "setSelLength")
        doc.setSelLength(a);
    else if (call == "setSelection")
        doc.setSelection(a, b);
    else if (call == "mid")
        seen = doc.mid(a, b);
    else if (call == "erase")
        doc.erase(a, b);
    if (call != "mid")
        seen = doc.text();
    QCOMPARE(seen, result);
    QCOMPARE(doc.anchor(), anchor);
    QCOMPARE(doc.caret(), caret);
}

void tst_TextDocument::selection()
{
    TextDocument doc;
    doc.setText("abcdefgh");

    // Made backwards: the start is the lower end, the length the distance.
    doc.setSelection(6, 2);
    // selStart() and selLength() do not tell the direction; anchor() and caret() do, and they are
    // what the clamping rows compare.
    QCOMPARE(doc.selStart(), qint64(2));
    QCOMPARE(doc.selLength(), qint64(4));
    QCOMPARE(doc.selText(), QByteArray("cdef"));

    // setSelLength extends from the start, whichever end the caret was at.
    doc.setSelLength(2);
    QCOMPARE(doc.anchor(), qint64(2));
    QCOMPARE(doc.caret(), qint64(4));
    QCOMPARE(doc.selText(), QByteArray("cd"));

    // setSelText replaces it and leaves the caret after the new text, nothing selected.
    doc.setSelText("XYZ");
    QCOMPARE(doc.text(), QByteArray("abXYZefgh"));
    QCOMPARE(doc.selStart(), qint64(5));
    QCOMPARE(doc.selLength(), qint64(0));

    // With nothing selected it inserts at the caret.
    doc.setSelStart(0);
    doc.setSelText("+");
    QCOMPARE(doc.text(), QByteArray("+abXYZefgh"));
    QCOMPARE(doc.caret(), qint64(1));

    // setSelStart clears the selection.
    doc.setSelection(1, 4);
    doc.setSelStart(2);
    QCOMPARE(doc.anchor(), qint64(2));
    QCOMPARE(doc.selLength(), qint64(0));

    // setText puts the caret at 0 with nothing selected and a fresh history.
    doc.setSelection(1, 4);
    doc.setText("new");
    QCOMPARE(doc.anchor(), qint64(0));
    QCOMPARE(doc.caret(), qint64(0));
    QVERIFY(!doc.canUndo());
    QVERIFY(!doc.canRedo());

    // Delete and Backspace take CR LF as one unit; the caret may stand inside a pair.
    doc.setText("a\r\nb");
    doc.setSelStart(1);
    doc.deleteForward();
    QCOMPARE(doc.text(), QByteArray("ab"));
    doc.setText("a\r\nb");
    doc.setSelStart(3);
    doc.deleteBackward();
    QCOMPARE(doc.text(), QByteArray("ab"));
    QCOMPARE(doc.caret(), qint64(1));
    doc.setText("a\r\nb");
    // From inside the pair only the byte on the key's side goes. Backspace takes the CR and leaves
    // the LF; Delete, in the next case, takes the LF and leaves the CR.
    doc.setSelStart(2);
    doc.deleteBackward();
    QCOMPARE(doc.text(), QByteArray("a\nb"));
    doc.setText("a\r\nb");
    doc.setSelStart(2);
    doc.deleteForward();
    QCOMPARE(doc.text(), QByteArray("a\rb"));
}

// --- undo ----------------------------------------------------------------------------------

// Runs a small script on doc. Commands: "type:TEXT", "set:TEXT" (setSelText), "caret:N",
// "sel:A,B", "del", "bs", "erase:A,B", "undo", "redo". "\r" and "\n" may stand in TEXT.
// The bytes as a built text of blocks of 4 bytes: what a large paste hands over.
static TextSnapshot piecesOf(const QByteArray &bytes)
{
    // The blocks are this small so that even the short texts of the scripts come as several
    // pieces.
    TextBuilder builder(4);
    // Threes do not fit evenly into blocks of four, so the appends run across block edges: the
    // second one brings the bytes 3 to 5, over the edge at 4. The last append is cut to what is
    // left.
    for (qsizetype i = 0; i < bytes.size(); i += 3)
        builder.append(bytes.constData() + i, std::min<qsizetype>(3, bytes.size() - i));
    return builder.take();
}

// A command is split at its first colon, so TEXT may contain colons. Two further commands,
// "pieces:TEXT" and "text:TEXT", hand a built text to setSelText and setText. An unknown command
// ends the script with a failure, but only this function returns.
static void runScript(TextDocument &doc, const QStringList &script)
{
    for (const QString &command : script) {
        const QString name = command.section(':', 0, 0);
        QString arg = command.section(':', 1);
        // The rows write a backslash and a letter, which are turned into the real bytes here,
        // before TEXT goes to the document.
        arg.replace("\\r", "\r").replace("\\n", "\n");
        // Split for any command but read only by "sel" and "erase", so a comma in typed text does
        // no harm. The numbers mean different things: "sel:0,3" gives anchor and caret,
        // "erase:2,30" a position and a count.
        const QStringList numbers = arg.split(',');
        if (name == "type")
            doc.typeText(arg.toLatin1());
        else if (name == "set")
            doc.setSelText(arg.toLatin1());
        else if (name == "pieces")
            doc.setSelText(piecesOf(arg.toLatin1()));
        else if (name == "text")
            doc.setText(piecesOf(arg.toLatin1()));
        else if (name == "caret")
            doc.setSelStart(arg.toLongLong());
        else if (name == "sel")
            doc.setSelection(numbers[0].toLongLong(), numbers[1].toLongLong());
        else if (name == "del")
            doc.deleteForward();
        else if (name == "bs")
            doc.deleteBackward();
        else if (name == "erase")
            doc.erase(numbers[0].toLongLong(), numbers[1].toLongLong());
        else if (name == "undo")
            doc.undo();
        else if (name == "redo")
            doc.redo();
        else
            QFAIL(qPrintable("unknown command " + command));
    }
}

void tst_TextDocument::undoMerging_data()
{
    QTest::addColumn<QByteArray>("initial");
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QByteArray>("result");
    // The text after each undo() in turn, until nothing is left to undo.
    QTest::addColumn<QList<QByteArray>>("undone");

    using S = QStringList;
    using T = QList<QByteArray>;
    QTest::newRow("typing run is one step")
        << QByteArray() << S{"type:a", "type:b", "type:c"} << QByteArray("abc") << T{""};
    QTest::newRow("caret move breaks the run")
        << QByteArray() << S{"type:a", "type:b", "caret:0", "type:c"} << QByteArray("cab")
        << T{"ab", ""};
    // The caret is back at 1 when b is typed, exactly where the run left off. That it has moved in
    // between is enough to end the run.
    QTest::newRow("moving away and back still breaks it")
        << QByteArray() << S{"type:a", "caret:0", "caret:1", "type:b"} << QByteArray("ab")
        << T{"a", ""};
    // The break still goes into the step of the a before it and then closes that step, so the
    // first undo removes "bc" and the second "a\r\n" together.
    QTest::newRow("typed line break ends the run")
        << QByteArray() << S{"type:a", "type:\\r\\n", "type:b", "type:c"} << QByteArray("a\r\nbc")
        << T{"a\r\n", ""};
    QTest::newRow("setSelText is a step of its own")
        << QByteArray() << S{"type:a", "set:b", "type:c"} << QByteArray("abc") << T{"ab", "a", ""};
    // Typing over a selection always begins a step, as there are bytes to bring back, but it
    // leaves that step open: y joins x, and one undo restores "abc".
    QTest::newRow("typing over a selection then on")
        << QByteArray("abcdef") << S{"sel:0,3", "type:x", "type:y"} << QByteArray("xydef")
        << T{"abcdef"};
    QTest::newRow("backspaces merge") << QByteArray("abcdef") << S{"caret:6", "bs", "bs", "bs"}
                                      << QByteArray("abc") << T{"abcdef"};
    QTest::newRow("deletes merge")
        << QByteArray("abcdef") << S{"caret:0", "del", "del"} << QByteArray("cdef") << T{"abcdef"};
    // Both keys remove bytes around the same caret, yet a run has one direction: the c taken by
    // Backspace and the d taken by Delete come back one at a time.
    QTest::newRow("backspace then delete are two steps")
        << QByteArray("abcdef") << S{"caret:3", "bs", "del"} << QByteArray("abef")
        << T{"abdef", "abcdef"};
    QTest::newRow("backspace over CR LF merges")
        << QByteArray("a\r\nb") << S{"caret:3", "bs", "bs"} << QByteArray("b") << T{"a\r\nb"};
    // Deleting a selection leaves no open run, so the Delete after it begins a step although the
    // caret has not moved.
    QTest::newRow("deleting a selection does not merge")
        << QByteArray("abcdef") << S{"sel:0,2", "del", "del"} << QByteArray("def")
        << T{"cdef", "abcdef"};
    QTest::newRow("typing after deletes is new")
        << QByteArray("abc") << S{"caret:3", "bs", "type:x"} << QByteArray("abx") << T{"ab", "abc"};
    QTest::newRow("erase is one step each") << QByteArray("abcdef") << S{"erase:0,1", "erase:0,1"}
                                            << QByteArray("cdef") << T{"bcdef", "abcdef"};
    // After the undo the last step is the one of "set:b". The d must not be merged into it, nor
    // into the undone step of c, which the new edit drops.
    QTest::newRow("undo ends the run")
        << QByteArray() << S{"type:a", "set:b", "type:c", "undo", "type:d"} << QByteArray("abd")
        << T{"ab", "a", ""};
    QTest::newRow("redo then typing")
        << QByteArray() << S{"type:a", "undo", "redo", "type:b"} << QByteArray("ab") << T{"a", ""};
    // Replacing nothing by nothing and Delete at the end change neither bytes nor caret, so a and
    // b are still one step.
    QTest::newRow("no-op edits keep the run")
        << QByteArray() << S{"type:a", "set:", "del", "type:b"} << QByteArray("ab") << T{""};
}

void tst_TextDocument::undoMerging()
{
    QFETCH(QByteArray, initial);
    QFETCH(QStringList, script);
    QFETCH(QByteArray, result);
    QFETCH(QList<QByteArray>, undone);

    TextDocument doc;
    doc.setText(initial);
    runScript(doc, script);
    QCOMPARE(doc.text(), result);
    for (const QByteArray &expected : undone) {
        QVERIFY(doc.canUndo());
        doc.undo();
        QCOMPARE(doc.text(), expected);
    }
    QVERIFY(!doc.canUndo());
    // And all the way forward again.
    for (qsizetype i = undone.size() - 2; i >= -1; --i) {
        QVERIFY(doc.canRedo());
        doc.redo();
        // The last entry of undone is the text that shows now, so the way forward begins with the
        // one before it. For {"ab", "a", ""} the redos show "a", then "ab", and at i = -1 the
        // script's result. qsizetype is signed, which lets i reach -1.
        QCOMPARE(doc.text(), i >= 0 ? undone[i] : result);
    }
    QVERIFY(!doc.canRedo());
    checkLines(doc, result);
}

void tst_TextDocument::undoRestoresSelection()
{
    TextDocument doc;
    doc.setText("hello world");
    doc.setSelection(11, 6); // "world", made backwards
    doc.setSelText("there");
    QCOMPARE(doc.caret(), qint64(11));

    doc.undo();
    QCOMPARE(doc.text(), QByteArray("hello world"));
    // The selection comes back with its direction, the anchor at 11 and the caret at 6, and not
    // just as the same range.
    QCOMPARE(doc.anchor(), qint64(11));
    QCOMPARE(doc.caret(), qint64(6));

    doc.redo();
    QCOMPARE(doc.text(), QByteArray("hello there"));
    // After a redo the caret stands behind the inserted text, at 6 + 5 = 11, with nothing
    // selected, just as after the edit itself.
    QCOMPARE(doc.anchor(), qint64(11));
    QCOMPARE(doc.caret(), qint64(11));

    // A new edit after an undo drops the redo list.
    doc.undo();
    doc.setSelStart(0);
    doc.typeText("x");
    QVERIFY(!doc.canRedo());
    doc.redo();
    QCOMPARE(doc.text(), QByteArray("xhello world"));
}

// --- signals -------------------------------------------------------------------------------

void tst_TextDocument::signalCounts_data()
{
    QTest::addColumn<QByteArray>("initial");
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QStringList>("operation");
    // How often changed() and selectionChanged() are sent during the operation; the setup is not
    // counted.
    QTest::addColumn<int>("changes");
    QTest::addColumn<int>("selectionMoves");

    using S = QStringList;
    QTest::newRow("typing") << QByteArray("ab") << S{"caret:1"} << S{"type:x"} << 1 << 1;
    QTest::newRow("paste of lines")
        << QByteArray("ab") << S{"caret:1"} << S{"set:1\\r\\n2"} << 1 << 1;
    QTest::newRow("replace selection") << QByteArray("abc") << S{"sel:0,2"} << S{"set:x"} << 1 << 1;
    QTest::newRow("caret move") << QByteArray("abc") << S{} << S{"caret:2"} << 0 << 1;
    QTest::newRow("caret to where it is")
        << QByteArray("abc") << S{"caret:2"} << S{"caret:2"} << 0 << 0;
    QTest::newRow("empty setSelText, nothing selected")
        << QByteArray("abc") << S{"caret:1"} << S{"set:"} << 0 << 0;
    QTest::newRow("empty typeText") << QByteArray("abc") << S{"caret:1"} << S{"type:"} << 0 << 0;
    // The bytes stay the same, so there is no change to report, but the selection (0, 2) becomes a
    // caret at 2, which is a move.
    QTest::newRow("selection replaced by itself")
        << QByteArray("abc") << S{"sel:0,2"} << S{"set:ab"} << 0 << 1;
    QTest::newRow("delete at the end") << QByteArray("abc") << S{"caret:3"} << S{"del"} << 0 << 0;
    QTest::newRow("backspace at the start")
        << QByteArray("abc") << S{"caret:0"} << S{"bs"} << 0 << 0;
    // Delete takes the b behind the caret and leaves the caret at 1, hence a change without a
    // move. Backspace in the next row has both.
    QTest::newRow("delete before caret's char")
        << QByteArray("abc") << S{"caret:1"} << S{"del"} << 1 << 0;
    QTest::newRow("backspace") << QByteArray("abc") << S{"caret:1"} << S{"bs"} << 1 << 1;
    QTest::newRow("erase nothing") << QByteArray("abc") << S{} << S{"erase:1,0"} << 0 << 0;
    QTest::newRow("undo with nothing to undo") << QByteArray("abc") << S{} << S{"undo"} << 0 << 0;
    QTest::newRow("redo with nothing to redo") << QByteArray("abc") << S{} << S{"redo"} << 0 << 0;
    // The caret goes from 3 back to the selection (0, 2), so undo reports a move as well as a
    // change.
    QTest::newRow("undo a replace")
        << QByteArray("abc") << S{"sel:0,2", "set:xyz"} << S{"undo"} << 1 << 1;
}

void tst_TextDocument::signalCounts()
{
    QFETCH(QByteArray, initial);
    QFETCH(QStringList, setup);
    QFETCH(QStringList, operation);
    QFETCH(int, changes);
    QFETCH(int, selectionMoves);

    TextDocument doc;
    doc.setText(initial);
    runScript(doc, setup);
    // The spies are connected after the setup, so the signals of setText and of the setup script
    // do not get into the counts.
    QSignalSpy changed(&doc, &TextDocument::changed);
    QSignalSpy moved(&doc, &TextDocument::selectionChanged);
    runScript(doc, operation);
    QCOMPARE(changed.count(), changes);
    QCOMPARE(moved.count(), selectionMoves);
}

void tst_TextDocument::changeDescribesTheEdit()
{
    TextDocument doc;
    doc.setText("l0\r\nl1\r\nl2\r\nl3");

    // Inside the slot the indexes are already up to date.
    qint64 linesSeen = -1;
    QList<TextChange> changes;
    // Copies each change and asks for the line count while the signal is still being sent; an
    // index brought up to date only afterwards would show the old count here.
    connect(&doc, &TextDocument::changed, this, [&](const TextChange &change) {
        changes.append(change);
        linesSeen = doc.lineCount();
    });

    doc.setSelStart(5); // inside "l1"
    doc.typeText("\r\n");
    QCOMPARE(changes.size(), 1);
    QCOMPARE(linesSeen, qint64(5));
    QCOMPARE(changes[0].position, qint64(5));
    QCOMPARE(changes[0].inserted, qint64(2));
    QCOMPARE(changes[0].removed, qint64(0));
    QCOMPARE(changes[0].firstLine, qint64(1));
    // Only the difference is checked. How many neighbouring lines the document counts as removed
    // and added again is left to it.
    QCOMPARE(changes[0].linesAdded - changes[0].linesRemoved, qint64(1));
    QVERIFY(!changes[0].wholeText);

    // Splitting the pair of line 0 from between its CR and LF.
    changes.clear();
    doc.setSelStart(3);
    doc.typeText("x");
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes[0].firstLine, qint64(0));
    QCOMPARE(changes[0].linesAdded - changes[0].linesRemoved, qint64(1));

    changes.clear();
    doc.setText("other");
    QCOMPARE(changes.size(), 1);
    QVERIFY(changes[0].wholeText);
    QCOMPARE(changes[0].inserted, qint64(5));
    QCOMPARE(linesSeen, qint64(1));
}

void tst_TextDocument::editFromChangedSlotIsDeferred()
{
    TextDocument doc;
    doc.setText("ab");
    QList<QByteArray> seen;
    bool once = true;
    connect(&doc, &TextDocument::changed, this, [&](const TextChange &) {
        seen.append(doc.text());
        if (once) {
            // Cleared before the edit, because that edit brings a notification of its own and the
            // slot would otherwise type again each time.
            once = false;
            doc.typeText("!"); // waits until this notification is over
            seen.append(doc.text());
        }
    });
    doc.setSelStart(2);
    doc.typeText("c");
    QCOMPARE(doc.text(), QByteArray("abc!"));
    // The first notification sees "abc" both before and after its own typeText(), which proves the
    // edit waited; the second sees "abc!". The waiting edit is done before the outer typeText()
    // returns, as the check above shows.
    QCOMPARE(seen, (QList<QByteArray>{"abc", "abc", "abc!"}));
    checkLines(doc, "abc!");
}

// --- bytes ---------------------------------------------------------------------------------

void tst_TextDocument::allByteValuesRoundTrip()
{
    QByteArray all;
    // The text holds a NUL and the bytes above 0x7F. LF is byte 10 and CR byte 13, so the two are
    // separate breaks and form no pair.
    for (int b = 0; b < 256; ++b)
        all.append(char(b));

    TextDocument doc;
    doc.setText(all);
    QCOMPARE(doc.length(), qint64(256));
    QCOMPARE(doc.text(), all);
    for (int b = 0; b < 256; ++b)
        QCOMPARE(doc.at(b), char(b));
    checkLines(doc, all);

    // Typed one at a time from the front, into chunks that split as they fill.
    TextDocument typed(kTiny);
    // Counts down because each byte goes in front of the others, so the finished text ascends like
    // all. Each return to 0 also ends the typing run.
    for (int b = 255; b >= 0; --b) {
        typed.setSelStart(0);
        typed.typeText(QByteArray(1, char(b)));
    }
    QCOMPARE(typed.text(), all);
    checkLines(typed, all);
}

void tst_TextDocument::setTextOutOfMemoryChangesNothing()
{
#if defined(MIROTYPE_SANITIZED) || !defined(Q_OS_LINUX)
    QSKIP("Limits the address space, which the sanitizers need for themselves (Linux only)");
#else
    TextDocument doc;
    doc.setText("one\r\ntwo");
    // Selects the CR LF backwards and types over it, so the document has a step to undo and a
    // caret away from 0 that a failed load would have to leave alone.
    doc.setSelection(5, 3);
    doc.typeText("X");
    // Allocated before the limit is set and so part of what is in use; only the document's own
    // copy of the 192 MiB has to fail.
    const QByteArray large(192 << 20, 'x');
    QSignalSpy changed(&doc, &TextDocument::changed);

    bool threw = false;
    {
        // Room for a few MiB more than now, far from enough for a copy of large.
        const AddressSpaceLimit limit(32 << 20);
        QVERIFY(limit.isSet());
        try {
            doc.setText(large);
        } catch (const std::bad_alloc &) {
            threw = true;
        }
    }

    // Checked after the block, once the limit is gone: the comparisons below need memory
    // themselves.
    QVERIFY(threw);
    QCOMPARE(doc.text(), QByteArray("oneXtwo"));
    QCOMPARE(doc.caret(), qint64(4));
    QCOMPARE(changed.count(), 0);
    checkLines(doc, "oneXtwo");
    QVERIFY(doc.canUndo());
    doc.undo();
    QCOMPARE(doc.text(), QByteArray("one\r\ntwo"));
    // And with memory again the same text loads.
    doc.setText(large);
    QCOMPARE(doc.length(), qint64(large.size()));
#endif
}

// --- running out of memory ------------------------------------------------------------------

void tst_TextDocument::failedAllocationChangesNothing_data()
{
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QString>("edit");
    const QByteArray lines = "one\r\ntwo\rthree\nfour\r\n\r\nfive six seven\r\neight";
    // The name is all that a row keeps of its chunking. The test looks for "tiny chunks" at the
    // end of the row's tag, so the name here and the text there must stay the same.
    const QList<QPair<const char *, TextDocument::Chunking>> chunkings{
        {"tiny chunks", kTiny}, {"default chunks", TextDocument::Chunking()}};
    for (const auto &[name, chunking] : chunkings) {
        Q_UNUSED(chunking);
        auto row = [&](const char *what) { return QString("%1, %2").arg(what, name); };
        QTest::addRow("%s", qPrintable(row("type a new run")))
            << lines << QStringList{"caret:4"} << "type:X";
        QTest::addRow("%s", qPrintable(row("type on in a run")))
            << lines << QStringList{"caret:4", "type:ab"} << "type:c";
        QTest::addRow("%s", qPrintable(row("type a line break")))
            << lines << QStringList{"caret:9"} << "type:\\r\\n";
        QTest::addRow("%s", qPrintable(row("type over a selection")))
            << lines << QStringList{"sel:2,20"} << "type:Z";
        QTest::addRow("%s", qPrintable(row("paste across lines")))
            << lines << QStringList{"sel:3,30"} << "set:a\\r\\nb\\nc\\rd";
        QTest::addRow("%s", qPrintable(row("paste built pieces across lines")))
            << lines << QStringList{"sel:3,30"} << "pieces:a\\r\\nb\\nc\\rd and more\\r";
        QTest::addRow("%s", qPrintable(row("set the text to built pieces")))
            << lines << QStringList{"caret:4", "type:ab"} << "text:x\\r\\ny\\rz\\n and more";
        QTest::addRow("%s", qPrintable(row("redo a paste of built pieces")))
            << lines << QStringList{"caret:9", "pieces:\\n0123456789\\r", "undo"} << "redo";
        // Position 9 follows the lone CR of "two\r". The LF makes it a pair, so the number of
        // lines stays the same while the pair count and the later starts change.
        QTest::addRow("%s", qPrintable(row("paste that joins CR and LF")))
            << lines << QStringList{"caret:9"} << "set:\\n";
        QTest::addRow("%s", qPrintable(row("delete a pair")))
            << lines << QStringList{"caret:3"} << "del";
        QTest::addRow("%s", qPrintable(row("delete on in a run")))
            << lines << QStringList{"caret:14", "del", "del"} << "del";
        QTest::addRow("%s", qPrintable(row("backspace a pair")))
            << lines << QStringList{"caret:5"} << "bs";
        QTest::addRow("%s", qPrintable(row("backspace on in a run")))
            << lines << QStringList{"caret:20", "bs", "bs"} << "bs";
        QTest::addRow("%s", qPrintable(row("erase across chunks")))
            << lines << QStringList{"caret:0"} << "erase:2,30";
        QTest::addRow("%s", qPrintable(row("undo a replace")))
            << lines << QStringList{"sel:1,25", "set:new\\r\\ntext"} << "undo";
        QTest::addRow("%s", qPrintable(row("redo a replace")))
            << lines << QStringList{"sel:1,25", "set:new\\r\\ntext", "undo"} << "redo";
        QTest::addRow("%s", qPrintable(row("undo a backspace run")))
            << lines << QStringList{"caret:20", "bs", "bs", "bs"} << "undo";
        // The edit has to drop the redo list as well. If an allocation fails, the undone step must
        // still be there to redo, which the comparison of canRedo brings out.
        QTest::addRow("%s", qPrintable(row("type after an undo (drops the redo)")))
            << lines << QStringList{"caret:4", "type:ab", "undo"} << "type:q";
    }
}

void tst_TextDocument::failedAllocationChangesNothing()
{
    QFETCH(QByteArray, start);
    QFETCH(QStringList, setup);
    QFETCH(QString, edit);
    const bool tiny = QString(QTest::currentDataTag()).endsWith("tiny chunks");
    const TextDocument::Chunking chunking = tiny ? kTiny : TextDocument::Chunking();

    // The same edit with memory enough, for what it should come to.
    TextDocument reference(chunking);
    reference.setText(start);
    // Setup and edit run with the same chunking as in the document under test, so both go through
    // the same steps up to the comparison at the end.
    runScript(reference, setup);
    runScript(reference, {edit});

    TextDocument doc(chunking);
    AllocationFaults faults;
    doc.setAllocationFaults(&faults);
    doc.setText(start);
    runScript(doc, setup);
    const Observed before = observe(doc);
    QSignalSpy changed(&doc, &TextDocument::changed);
    // Fail the first allocation of the edit, then the second, ... until it has enough.
    int failures = 0;
    for (qint64 n = 0;; ++n) {
        // Lets n allocations through before one fails. An edit that needs 7 would fail for n = 0
        // to 6 and succeed at n = 7, which ends the loop. Since a failed try must change nothing,
        // the next one can use the same document.
        faults.failAfter(n);
        bool threw = false;
        try {
            runScript(doc, {edit});
        } catch (const std::bad_alloc &) {
            threw = true;
        }
        // Disarmed before anything is looked at, so that an allocation in the checks cannot be the
        // one that fails.
        faults.disarm();
        if (!threw)
            break;
        ++failures;
        QVERIFY2(observe(doc) == before, qPrintable(QString("allocation %1 failed").arg(n)));
        QCOMPARE(changed.count(), 0);
        checkLines(doc, before.text);
        // Keeps an edit that fails however many allocations it is given from looping for ever.
        QVERIFY(n < 200);
    }
    // Without a failure the loop would have compared nothing, and the row would pass without
    // testing what it is for.
    QVERIFY2(failures > 0, "the edit allocates nothing");
    // Counted over the failed tries and the one that worked: a single signal if the text changed,
    // none if it did not.
    QCOMPARE(changed.count(), observe(doc).text != before.text ? 1 : 0);
    // And then it is the edit it would have been, history and all.
    QVERIFY(observe(doc) == observe(reference));
    // Walks the whole history of both documents, because a failed try could have left a damaged
    // step that the current text does not show.
    const QList<Observed> got = history(doc);
    const QList<Observed> want = history(reference);
    QCOMPARE(got.size(), want.size());
    for (int i = 0; i < got.size(); ++i)
        QVERIFY2(got[i] == want[i], qPrintable(QString("history step %1").arg(i)));
}

void tst_TextDocument::editsOutOfMemoryChangeNothing_data()
{
    QTest::addColumn<QString>("edit");
    // A large paste over a selection, and undo and redo of large steps.
    QTest::newRow("setSelText") << "paste";
    QTest::newRow("typeText") << "type";
    QTest::newRow("undo") << "undo";
    QTest::newRow("redo") << "redo";
}

void tst_TextDocument::editsOutOfMemoryChangeNothing()
{
#if defined(MIROTYPE_SANITIZED) || !defined(Q_OS_LINUX)
    QSKIP("Limits the address space, which the sanitizers need for themselves (Linux only)");
#else
    QFETCH(QString, edit);
    // 150 MiB is well above the 24 MiB of room the limit will leave, so the edit cannot find
    // memory for another copy.
    constexpr qint64 kLarge = qint64(150) << 20;
    TextDocument doc;
    QByteArray large(kLarge, 'x');
    // A line break every 1000 bytes gives the document a long line index to build besides the
    // bytes.
    for (qint64 i = 100; i < kLarge; i += 1000)
        large[i] = '\n';
    doc.setText("one\r\ntwo\r\nthree");
    // A snapshot holds the large text's chunks, so that the memory they took is not free
    // again when undo or redo must make them anew.
    TextSnapshot held;
    if (edit == "undo") {
        // A step that erased the large text: undo must bring it back.
        doc.setText(large);
        held = doc.snapshot();
        doc.setSelection(0, doc.length());
        doc.setSelText("small\r\n");
    } else if (edit == "redo") {
        // A step that put the large text in, undone: redo must put it in again.
        doc.setSelection(3, 5);
        doc.setSelText(large);
        held = doc.snapshot();
        doc.undo();
    } else {
        doc.setSelection(3, 5);
    }
    // Taken before the limit is set, as it copies the text, which is the large one in some rows.
    const Observed before = observe(doc);
    QSignalSpy changed(&doc, &TextDocument::changed);

#ifdef __GLIBC__
    // Freed chunks that the allocator still holds would be room beyond the limit.
    malloc_trim(0);
#endif
    bool threw = false;
    {
        const AddressSpaceLimit limit(24 << 20);
        QVERIFY(limit.isSet());
        try {
            // Only the edit itself runs under the limit. The exception is caught inside the block
            // and merely noted, so that the limit is lifted before anything is compared.
            if (edit == "paste")
                doc.setSelText(large);
            else if (edit == "type")
                doc.typeText(large);
            else if (edit == "undo")
                doc.undo();
            else
                doc.redo();
        } catch (const std::bad_alloc &) {
            threw = true;
        }
    }

    QVERIFY(threw);
    QCOMPARE(changed.count(), 0);
    QVERIFY(observe(doc) == before);
    // With memory again, the history works as it did.
    held = TextSnapshot();
    // Each row now repeats its edit with memory available. A step lost or half moved between the
    // undo and redo lists by the failed try would show here.
    if (edit == "undo") {
        doc.undo();
        QCOMPARE(doc.length(), kLarge);
        doc.redo();
        QCOMPARE(doc.text(), QByteArray("small\r\n"));
    } else if (edit == "redo") {
        doc.redo();
        // The first text has 15 bytes, and the step replaced the two from 3 to 5, the CR LF after
        // "one".
        QCOMPARE(doc.length(), kLarge + 15 - 2);
        doc.undo();
        QCOMPARE(doc.text(), before.text);
    } else {
        // setText left an empty history and the edit failed, so there must be no step from the
        // failed try.
        QVERIFY(!doc.canUndo());
        doc.setSelText(large);
        QVERIFY(doc.canUndo());
        doc.undo();
        QCOMPARE(doc.text(), before.text);
    }
#endif
}

void tst_TextDocument::undoBudgetDropsTheOldest()
{
    // Steps of 100 bytes each under a budget of 1000 (the text stays far smaller).
    TextDocument doc;
    doc.setUndoBudget(1000);
    doc.setText("start");
    QList<QByteArray> texts{doc.text()};
    for (int i = 0; i < 40; ++i) {
        // From the second pass on, 50 bytes replace 50, which makes the 100 bytes a step. The
        // letter changes with each pass, so no replacement is an edit without effect.
        doc.setSelection(0, doc.length());
        doc.setSelText(QByteArray(50, char('a' + i % 26)));
        texts.append(doc.text());
        QVERIFY(doc.undoCount() >= 1);
        // Allows the budget, one step above it and 400 bytes for each of the 40 steps beyond their
        // text, 17100 in all.
        QVERIFY2(doc.undoMemoryUsed() <= 1000 + 100 + 40 * 400,
                 qPrintable(QString::number(doc.undoMemoryUsed())));
    }
    const qint64 kept = doc.undoCount();
    // 1000 / 100 is 10 steps, with one more or less allowed for how the limit is rounded.
    QVERIFY2(kept >= 9 && kept <= 11, qPrintable(QString::number(kept)));
    // The newest steps are the ones kept, each undoing to the text before it.
    for (qint64 i = 0; i < kept; ++i) {
        doc.undo();
        // texts has 41 entries and the last is the current text, so the first undo must show
        // texts[39], the next texts[38], and so on.
        QCOMPARE(doc.text(), texts[int(texts.size() - 2 - i)]);
    }
    QVERIFY(!doc.canUndo());
    // One step larger than the whole budget still undoes.
    doc.setSelection(0, doc.length());
    doc.setSelText(QByteArray(5000, 'z'));
    // The steps undone above stood in the redo list and are dropped by this edit, so the large
    // step is the only one left.
    QCOMPARE(doc.undoCount(), qint64(1));
    doc.undo();
    // The kept undos ended at the oldest text that could still be reached, texts[40 - kept], and
    // the large step was made from there.
    QCOMPARE(doc.text(), texts[int(texts.size() - 1 - kept)]);
}

void tst_TextDocument::undoBudgetFollowsTheText()
{
    // With no floor the budget is twice the text: a text of 10000 bytes keeps about
    // 20000 bytes of steps of 200.
    TextDocument doc;
    doc.setUndoBudget(0);
    doc.setText(QByteArray(10000, '.'));
    for (int i = 0; i < 300; ++i) {
        // The selections lie inside the text, the last ending at 3090, and 100 bytes replace 100.
        // So the length and with it the budget stay fixed while 300 steps add up to 60000 bytes,
        // three times what may be kept.
        doc.setSelection(i * 10, i * 10 + 100);
        doc.setSelText(QByteArray(100, char('A' + i % 26)));
    }
    QVERIFY2(doc.undoCount() >= 95 && doc.undoCount() <= 101,
             qPrintable(QString::number(doc.undoCount())));
    // A floor above that keeps them all.
    doc.setUndoBudget(1 << 20);
    // Each setSelText is a step of its own even with nothing selected. At least 95 older steps and
    // these 100 make 195, above the 190 asked for.
    for (int i = 0; i < 100; ++i)
        doc.setSelText("x");
    QVERIFY(doc.undoCount() > 190);
}

void tst_TextDocument::undoRunsCopyLinearly_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("Backspace") << "bs";
    QTest::newRow("Delete") << "del";
    QTest::newRow("typing") << "type";
}

void tst_TextDocument::undoRunsCopyLinearly()
{
    // A run of keys is one step whose bytes grow at one end: all the history copies for
    // it must stay proportional to the run, not to its square.
    QFETCH(QString, key);
    constexpr int kKeys = 100000;
    QByteArray start(kKeys, 'a');
    for (int i = 0; i < kKeys; ++i)
        start[i] = char('a' + i % 26);
    TextDocument doc;
    // Typing starts between a and b, so the run grows in the middle of the text and not at its
    // end.
    doc.setText(key == "type" ? QByteArray("ab") : start);
    // Backspace begins at the end and empties the text. Delete begins at 1, so the first byte
    // stays and the last of its 100000 keys finds nothing to remove.
    doc.setSelStart(key == "bs" ? doc.length() : 1);
    const qint64 copiedBefore = doc.undoBytesCopied();
    for (int i = 0; i < kKeys; ++i) {
        if (key == "bs")
            doc.deleteBackward();
        else if (key == "del")
            doc.deleteForward();
        else
            doc.typeText(QByteArray(1, char('a' + i % 26)));
    }
    QCOMPARE(doc.undoCount(), qint64(1));
    const qint64 copied = doc.undoBytesCopied() - copiedBefore;
    // A history that copied the whole run again for each key would come to about kKeys squared /
    // 2, five thousand million bytes, against the 400000 allowed here. Four times the run leaves
    // room for storage that grows by doubling.
    QVERIFY2(copied >= kKeys && copied <= 4 * kKeys, qPrintable(QString::number(copied)));
    doc.undo();
    QCOMPARE(doc.text(), key == "type" ? QByteArray("ab") : start);
    doc.redo();
    // The redo must bring the whole run: 100000 typed bytes around which a and b still stand,
    // nothing after Backspace, the one untouched byte after Delete.
    QCOMPARE(doc.length(), key == "type" ? qint64(kKeys + 2) : qint64(key == "bs" ? 0 : 1));
}

void tst_TextDocument::undoMemoryGrowsWithTheSteps()
{
    // Whole-text replacements: each step holds the old text and the new one, and the
    // history holds about that, not twice it.
    constexpr qint64 kSize = 4 << 20;
    TextDocument doc;
    doc.setText(QByteArray(kSize, 'a'));
    qint64 steps = 0;
    for (char c : {'b', 'c', 'd', 'e', 'f', 'g'}) {
        doc.setSelection(0, doc.length());
        doc.setSelText(QByteArray(kSize, c));
        // The 4 MiB taken out and the 4 MiB put in. After six steps that is 48 MiB, with 1 MiB
        // allowed for the rest.
        steps += 2 * kSize;
        QVERIFY2(doc.undoMemoryUsed() >= steps && doc.undoMemoryUsed() <= steps + (1 << 20),
                 qPrintable(QString("%1 for %2").arg(doc.undoMemoryUsed()).arg(steps)));
    }
    // Also shows that the budget in force by default dropped none of these steps.
    QCOMPARE(doc.undoCount(), qint64(6));
}

// Line starts and CR LF counts agree with a recount (in linear time, for long texts).
static bool linesMatch(const TextDocument &doc, const QByteArray &text)
{
    if (lineStartsOf(doc) != naiveLineStarts(text))
        return false;
    // A running count takes the place of the recount that checkLines makes for each offset, whose
    // time grows with the square of the length.
    qint64 pairs = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (doc.crlfCountBefore(i) != pairs)
            return false;
        // Added after the check at the CR's own offset, so the pair counts from the next offset
        // on, the one between CR and LF, as in naiveCrlfBefore.
        pairs += text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 1 : 0;
    }
    return doc.crlfCountBefore(text.size()) == pairs;
}

void tst_TextDocument::pasteSharesTheBlocks()
{
    // A built text of 100 KiB pasted into the middle: the document and the undo step take
    // its blocks as they are, and undo and redo keep the text and its lines right.
    TextDocument doc(TextDocument::Chunking{1024, 64});
    QByteArray start;
    for (int i = 0; i < 200; ++i)
        start += "line " + QByteArray::number(i) + "\r\n";
    doc.setText(start);
    QByteArray pasted;
    // Every third line ends in a lone LF, so the index of the pasted blocks has both kinds of
    // break to carry over.
    for (int i = 0; pasted.size() < 100 * 1024; ++i)
        pasted += "pasted " + QByteArray::number(i) + (i % 3 ? "\r\n" : "\n");
    TextBuilder builder(1024);
    // Pieces of 1000 bytes do not match blocks of 1024, so the appends cross block edges here as
    // well.
    for (qsizetype i = 0; i < pasted.size(); i += 1000)
        builder.append(pasted.constData() + i, std::min<qsizetype>(1000, pasted.size() - i));
    const TextSnapshot text = builder.take();
    // The addresses serve as the identity of the blocks. They stay valid because text holds its
    // blocks to the end of the test.
    QList<const char *> blocks;
    text.forEachPiece([&](const char *data, qint64) {
        blocks.append(data);
        return true;
    });
    QVERIFY(blocks.size() > 50);

    doc.setSelection(7, 20);
    const qint64 copiedBefore = doc.undoBytesCopied();
    doc.setSelText(text);
    QByteArray expected = start;
    expected.replace(7, 13, pasted);
    QCOMPARE(doc.text(), expected);
    QCOMPARE(doc.caret(), qint64(7 + pasted.size()));
    QVERIFY(linesMatch(doc, expected));
    int shared = 0;
    doc.snapshot().forEachPiece([&](const char *data, qint64) {
        shared += blocks.contains(data) ? 1 : 0;
        return true;
    });
    // Each built block turns up in the document once, at its old address. A paste that copied, or
    // that cut blocks to make them fit, would find fewer.
    QCOMPARE(shared, blocks.size());
    // The step refers to the pasted blocks instead of copying them, so the 100 KiB do not show in
    // the count.
    QCOMPARE(doc.undoBytesCopied() - copiedBefore, qint64(13)); // only what it replaced

    doc.undo();
    QCOMPARE(doc.text(), start);
    QVERIFY(linesMatch(doc, start));
    doc.redo();
    QCOMPARE(doc.text(), expected);
    QVERIFY(linesMatch(doc, expected));
    // Typing into a shared block copies it first: the built text stays as it was.
    doc.setSelStart(7 + 5000);
    doc.typeText("!");
    QCOMPARE(text.toByteArray(), pasted);
    doc.undo();
    QCOMPARE(doc.text(), expected);
}

// --- search --------------------------------------------------------------------------------

void tst_TextDocument::find_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("needle");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<bool>("ignoreCase");
    QTest::addColumn<qint64>("expected");

    auto row = [](const char *name, const QByteArray &text, const QByteArray &needle, qint64 from,
                  bool ignoreCase, qint64 expected) {
        QTest::newRow(name) << text << needle << from << ignoreCase << expected;
    };
    row("found", "hello world", "world", 0, false, 6);
    row("not there", "hello world", "word", 0, false, -1);
    row("case differs", "Hello", "hello", 0, false, -1);
    row("case ignored", "say HeLLo", "hello", 0, true, 4);
    row("needle case ignored too", "say hello", "HELLO", 0, true, 4);
    // The literals are broken up because a hex escape takes in the hex digits that follow it:
    // written in one piece, the b would become part of the number.
    row("accented capitals",
        "x\xC0"
        "b",
        "\xE0"
        "B",
        0, true, 1);
    row("S caron", "x\x8A", "\x9A", 0, true, 1);
    // In Windows-1252 this pair is not 0x20 apart like most accented letters, so adding a fixed
    // distance instead of using a table would miss it.
    row("Y diaeresis", "\xFF", "\x9F", 0, true, 0);
    row("sharp s stands alone", "SS", "\xDF", 0, true, -1);
    // These two are 0x20 apart, as letters and their capitals are, but they are the division and
    // the multiplication sign and must not match.
    row("times sign is no letter", "\xF7", "\xD7", 0, true, -1);
    row("empty needle", "abcdef", "", 3, false, 3);
    row("empty needle at the end", "abcdef", "", 6, false, -1);
    row("empty needle from negative", "abc", "", -2, false, 0);
    row("from past the end", "abcabc", "abc", 7, false, -1);
    row("from negative", "abc", "abc", -5, false, 0);
    row("from inside a match", "abcabc", "abc", 1, false, 3);
    row("overlapping", "aaaa", "aa", 2, false, 2);
    row("overlapping, too late", "aaaa", "aa", 3, false, -1);
    row("match at the end", "xyzabc", "bc", 0, true, 4);
    row("longer than the text", "ab", "abc", 0, false, -1);
    // The lengths are given because a QByteArray made from a plain char pointer ends at the first
    // NUL.
    row("NUL bytes", QByteArray("a\0b\0c", 5), QByteArray("\0c", 2), 0, false, 3);
    row("line breaks", "a\r\nb\r\nc", "\nc", 0, false, 5);
    // The first byte of the needle matches at many places in a row, and the search must not skip
    // over the true start at 9, where only one e is left before the x.
    row("common first byte", "eeeeeeeeeexe", "exe", 0, true, 9);
    row("partial matches", "abcabdabcabe", "abcabe", 0, false, 6);
    // Long enough for sixteen places at a time.
    const QByteArray filler = QByteArray("xy").repeated(40);
    // The filler is 80 bytes and ends in y at 79, so the match starts on its last byte and runs to
    // the end of the text.
    row("long, last place", filler + "ab", "yab", 0, false, 79);
    row("long, last place, case ignored", filler + "AB", "yab", 0, true, 79);
    row("long, first place only", "ab" + filler, "ab", 0, false, 0);
    // The "a-b" at 80 has the right first and last byte but the wrong middle. The match lies
    // behind 80 + 3 + 80 = 163 bytes, so a search that compares only the ends would answer 80.
    row("long, ends fit but middle not", filler + "a-b" + filler + "a+b", "a+b", 0, false, 163);
    row("long, none", filler + filler, "xx", 0, true, -1);
    row("long, from after the only match", "ab" + filler, "ab", 1, false, -1);
}

void tst_TextDocument::find()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, needle);
    QFETCH(qint64, from);
    QFETCH(bool, ignoreCase);
    QFETCH(qint64, expected);

    TextDocument doc;
    doc.setText(text);
    QCOMPARE(doc.find(needle, from, ignoreCase), expected);

    // Cut into chunks of three bytes, and again after edits recut them, matches run
    // across chunk edges wherever those fall.
    TextDocument tiny(kTiny);
    tiny.setText(text);
    QCOMPARE(tiny.find(needle, from, ignoreCase), expected);
    // Typing a byte and taking it back leaves the same text but may cut its chunks differently.
    // Doing it at each offset in turn moves the edges around the match.
    for (qint64 at = 0; at < text.size(); ++at) {
        tiny.setSelStart(at);
        tiny.typeText("#");
        tiny.deleteBackward();
        QCOMPARE(tiny.text(), text);
        QCOMPARE(tiny.find(needle, from, ignoreCase), expected);
    }
}

// --- against a plain model ----------------------------------------------------------------

namespace {

// What the document should be: bytes, a selection and an undo stack of snapshots that
// merges the way the document promises to.
struct Model
{
    // Text and selection belong together, because undo and redo bring back both.
    struct State
    {
        QByteArray text;
        qint64 anchor = 0;
        qint64 caret = 0;
    };
    // Two whole states instead of a difference: costly, but undo and redo are then plain
    // assignments with nothing to calculate wrongly.
    struct Step
    {
        State before;
        State after;
    };
    // The kind of run the last step is still open for. None means that the next edit begins a
    // step, whatever it is.
    enum class Run
    {
        None,
        Typing,
        DeleteForward,
        DeleteBackward
    };

    State now;
    std::vector<Step> undo;
    std::vector<Step> redo;
    Run run = Run::None;

    qint64 selStart() const { return std::min(now.anchor, now.caret); }
    qint64 selLength() const { return std::abs(now.caret - now.anchor); }
    qint64 clamp(qint64 o) const { return qBound<qint64>(0, o, now.text.size()); }

    // Loading text begins a new history; the bytes before it cannot be reached by undo.
    void setText(const QByteArray &bytes)
    {
        now = State{bytes, 0, 0};
        undo.clear();
        redo.clear();
        run = Run::None;
    }
    void select(qint64 anchor, qint64 caret)
    {
        anchor = clamp(anchor);
        caret = clamp(caret);
        // Only a real move ends the run. Selecting what is selected already, or a move that
        // clamping turns into none, leaves it open.
        if (anchor != now.anchor || caret != now.caret)
            run = Run::None;
        now.anchor = anchor;
        now.caret = caret;
    }
    // An edit: merges into the last step when the run continues, else a new step.
    void edit(const State &after, Run kind, bool merges, bool staysOpen)
    {
        // Only the end state of the last step is replaced. Its before stays that of the first key,
        // so one undo takes back the whole run.
        if (merges && run == kind && !undo.empty()) {
            undo.back().after = after;
        } else {
            undo.push_back(Step{now, after});
        }
        // Dropped for a merged edit too, though undoStep() and redoStep() close the run, so in
        // practice a merge finds the list empty.
        redo.clear();
        now = after;
        // Whether an edit may join the step before it and whether the step stays open for the next
        // are separate questions: a typed line break joins and then closes.
        run = staysOpen ? kind : Run::None;
    }
    void replace(const QByteArray &bytes, bool typing)
    {
        const qint64 start = selStart();
        const qint64 removed = selLength();
        State after = now;
        after.text.replace(start, removed, bytes);
        after.anchor = after.caret = start + bytes.size();
        // Replacing bytes by themselves is a move of the selection and no step. The case of
        // nothing selected and nothing inserted falls in here as well, and as the caret does not
        // move either, the run stays open.
        if (removed == bytes.size() && now.text.mid(start, removed) == bytes) {
            select(after.anchor, after.caret);
            return;
        }
        const bool lineBreak = bytes.contains('\r') || bytes.contains('\n');
        // With a selection the typing cannot join an earlier step but may open a new one. Typing
        // nothing over a selection amounts to a deletion and leaves no run behind.
        edit(after, typing ? Run::Typing : Run::None, typing && removed == 0,
             typing && !lineBreak && !bytes.isEmpty());
    }
    void deleteOne(bool forward)
    {
        if (selLength() > 0) {
            // Removing a selection is the same for both keys and passes Run::None, so it neither
            // joins a run nor opens one.
            State after = now;
            after.text.remove(selStart(), selLength());
            after.anchor = after.caret = selStart();
            edit(after, Run::None, false, false);
            return;
        }
        const QByteArray &t = now.text;
        const qint64 c = now.caret;
        if (forward ? c >= t.size() : c <= 0)
            return;
        qint64 start = c;
        qint64 count = 1;
        // The pair goes as a whole only when the caret stands before its CR, or for Backspace
        // behind its LF. From between the two, neither test holds and count stays 1.
        if (forward && t[c] == '\r' && c + 1 < t.size() && t[c + 1] == '\n')
            count = 2;
        if (!forward) {
            if (c >= 2 && t[c - 1] == '\n' && t[c - 2] == '\r')
                count = 2;
            start = c - count;
        }
        State after = now;
        after.text.remove(start, count);
        after.anchor = after.caret = start;
        const Run kind = forward ? Run::DeleteForward : Run::DeleteBackward;
        // Always offers to merge; edit() accepts only when the open run goes in the same
        // direction.
        edit(after, kind, true, true);
    }
    void undoStep()
    {
        if (undo.empty())
            return;
        // The step is copied across before it is popped, and its before state is then read from
        // the redo list.
        redo.push_back(undo.back());
        undo.pop_back();
        now = redo.back().before;
        run = Run::None;
    }
    void redoStep()
    {
        if (redo.empty())
            return;
        undo.push_back(redo.back());
        redo.pop_back();
        now = undo.back().after;
        run = Run::None;
    }
};

QByteArray randomBytes(QRandomGenerator &random, int maxLength)
{
    // Mostly CR and LF, so that pairs are often made, parted and joined by random edits; the
    // letters come in both cases for the search. sizeof counts the closing NUL as well, which the
    // index below leaves out by the - 1.
    static const char kAlphabet[] = "\r\n\r\n\r\r\n\nabcab  A\xC0\x8A";
    QByteArray bytes;
    const int n = random.bounded(maxLength + 1);
    for (int i = 0; i < n; ++i) {
        // About one byte in twenty is any value at all, NUL included.
        if (random.bounded(20) == 0)
            bytes.append(char(random.bounded(256)));
        else
            bytes.append(kAlphabet[random.bounded(int(sizeof kAlphabet) - 1)]);
    }
    return bytes;
}

} // namespace

void tst_TextDocument::againstReferenceModel_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<bool>("tinyChunks");
    // The seeds are fixed, so each run makes the same edits and a failing row can be repeated on
    // its own.
    for (quint32 seed = 1; seed <= 8; ++seed) {
        QTest::addRow("seed %u", seed) << seed << false;
        QTest::addRow("seed %u, tiny chunks", seed) << seed << true;
    }
}

void tst_TextDocument::againstReferenceModel()
{
    QFETCH(quint32, seed);
    QFETCH(bool, tinyChunks);
    QRandomGenerator random(seed);
    TextDocument doc(tinyChunks ? kTiny : TextDocument::Chunking());
    Model model;

    // Each signal is checked against what the step did to the lines.
    int changes = 0;
    TextChange lastChange;
    connect(&doc, &TextDocument::changed, this, [&](const TextChange &change) {
        ++changes;
        lastChange = change;
    });

    for (int step = 0; step < 2500; ++step) {
        const QByteArray textBefore = model.now.text;
        const QList<qint64> startsBefore = naiveLineStarts(textBefore);
        const qint64 len = textBefore.size();
        // Set back for each step, so that the count at the end of the loop belongs to this one
        // operation.
        changes = 0;
        QString what;
        // Of 100 steps about 2 load a text, 24 move the selection, 58 edit and 16 undo or redo.
        // Loading is rare because it clears the history that the other operations build up.
        const int choice = random.bounded(100);
        if (choice < 2) {
            const QByteArray bytes = randomBytes(random, 60);
            what = "setText";
            doc.setText(bytes);
            model.setText(bytes);
        } else if (choice < 14) {
            // Runs from -2 to len + 2, two places past either end, so the clamping is exercised
            // too.
            const qint64 o = random.bounded(int(len) + 5) - 2;
            what = QString("setSelStart %1").arg(o);
            doc.setSelStart(o);
            model.select(model.clamp(o), model.clamp(o));
        } else if (choice < 20) {
            const qint64 n = random.bounded(int(len) + 5) - 2;
            what = QString("setSelLength %1").arg(n);
            doc.setSelLength(n);
            const qint64 s = model.selStart();
            // The length is limited to what follows the start, and the selection is made forwards
            // even if it was made backwards before.
            model.select(s, s + qBound<qint64>(0, n, len - s));
        } else if (choice < 26) {
            const qint64 a = random.bounded(int(len) + 1);
            const qint64 c = random.bounded(int(len) + 1);
            what = QString("setSelection %1 %2").arg(a).arg(c);
            doc.setSelection(a, c);
            model.select(a, c);
        } else if (choice < 36) {
            const QByteArray bytes = randomBytes(random, 6);
            what = "setSelText " + bytes.toPercentEncoding();
            doc.setSelText(bytes);
            model.replace(bytes, false);
        } else if (choice < 64) {
            // Three times in four at most one byte, as from a key, so that runs grow long enough
            // to merge; otherwise up to four, which may include breaks.
            const QByteArray bytes = randomBytes(random, random.bounded(4) == 0 ? 4 : 1);
            what = "typeText " + bytes.toPercentEncoding();
            doc.typeText(bytes);
            model.replace(bytes, true);
        } else if (choice < 74) {
            what = "deleteForward";
            doc.deleteForward();
            model.deleteOne(true);
        } else if (choice < 84) {
            what = "deleteBackward";
            doc.deleteBackward();
            model.deleteOne(false);
        } else if (choice < 93) {
            what = "undo";
            doc.undo();
            model.undoStep();
        } else {
            what = "redo";
            doc.redo();
            model.redoStep();
        }
        const QByteArray &text = model.now.text;
        const QByteArray whereText = QString("step %1: %2").arg(step).arg(what).toUtf8();
        // Points into whereText, which therefore has to be a variable that lives until the last
        // check of the step.
        const char *const where = whereText.constData();
        QVERIFY2(doc.text() == text, where);
        QVERIFY2(doc.anchor() == model.now.anchor && doc.caret() == model.now.caret, where);
        QVERIFY2(doc.canUndo() == !model.undo.empty(), where);
        QVERIFY2(doc.canRedo() == !model.redo.empty(), where);

        const QList<qint64> starts = naiveLineStarts(text);
        QVERIFY2(lineStartsOf(doc) == starts, where);
        // Four random places a step instead of all of them: each recount goes through the text,
        // and there are 2500 steps.
        for (int k = 0; k < 4; ++k) {
            const qint64 line = random.bounded(int(starts.size()));
            QVERIFY2(doc.lineEnd(line) == naiveLineEnd(text, starts, line), where);
            const qint64 o = random.bounded(int(text.size()) + 3) - 1;
            QVERIFY2(doc.crlfCountBefore(o) == naiveCrlfBefore(text, o), where);
            const qint64 c = qBound<qint64>(0, o, text.size());
            const qint64 l = std::upper_bound(starts.begin(), starts.end(), c) - starts.begin();
            QVERIFY2(doc.lineOfOffset(o) == l - 1, where);
        }

        // Search, for a piece of the text or something near it, from anywhere.
        for (bool ignoreCase : {false, true}) {
            const qint64 at = random.bounded(int(text.size()) + 1);
            QByteArray needle = text.mid(at, random.bounded(1, 7));
            // One needle in three gets a byte changed, so that near misses are searched for as
            // well as bytes that are surely in the text.
            if (!needle.isEmpty() && random.bounded(3) == 0)
                needle[random.bounded(int(needle.size()))] = "aAbB\r\n"[random.bounded(6)];
            const qint64 from = random.bounded(int(text.size()) + 3) - 1;
            QVERIFY2(doc.find(needle, from, ignoreCase) ==
                         naiveFind(text, needle, from, ignoreCase),
                     where);
        }

        // One signal exactly when the bytes changed; it names the lines that did.
        QVERIFY2(changes == (text != textBefore ? 1 : 0), where);
        // A change of the whole text names no range of lines to hold it to, so only edits in place
        // are examined further.
        if (changes == 1 && !lastChange.wholeText) {
            const TextChange &c = lastChange;
            const qint64 delta = c.inserted - c.removed;
            QVERIFY2(delta == text.size() - textBefore.size(), where);
            QVERIFY2(starts.size() - startsBefore.size() == c.linesAdded - c.linesRemoved, where);
            // firstLine itself still starts where it did, since the edit lies at or behind its
            // start. Lines before it must also end where they did, which the next loop checks.
            for (qint64 line = 0; line <= c.firstLine && line < startsBefore.size(); ++line)
                QVERIFY2(starts[line] == startsBefore[line], where);
            for (qint64 line = 0; line < c.firstLine; ++line) {
                QVERIFY2(naiveLineEnd(text, starts, line) ==
                             naiveLineEnd(textBefore, startsBefore, line),
                         where);
            }
            for (qint64 old = c.firstLine + c.linesRemoved + 1; old < startsBefore.size(); ++old) {
                const qint64 now = old - c.linesRemoved + c.linesAdded;
                QVERIFY2(starts[now] == startsBefore[old] + delta, where);
            }
        }
    }
}

void tst_TextDocument::pastFourGiB()
{
    // 4 GiB and one block more, held as one 64 KiB block shared by every chunk: offsets,
    // line numbers and counts past 2^31 and 2^32 without 4 GiB of memory. Each block
    // holds a CR LF, a lone LF, a lone CR and ends in a CR LF.
    constexpr qint64 kBlock = 64 * 1024;
    QByteArray block(kBlock, 'x');
    block[16380] = '\r';
    block[16381] = '\n';
    block[32767] = '\n';
    block[49151] = '\r';
    block[kBlock - 2] = '\r';
    block[kBlock - 1] = '\n';
    // Where the lines begin after the four breaks, counted from the start of the block. The last
    // is the first byte of the next block.
    const qint64 startsInBlock[] = {16382, 32768, 49152, kBlock};
    TextBuffer shared;
    shared.assign(block.constData(), kBlock);
    // Sixteen doublings lead from 2^16 bytes to 2^32. Appending the block one at a time would take
    // 65535 calls.
    while (shared.length() < (qint64(1) << 32))
        shared.replace(shared.length(), 0, shared.snapshot()); // doubles, sharing the block
    shared.replace(shared.length(), 0, block.constData(), kBlock);
    const qint64 blocks = (qint64(1) << 16) + 1;
    QCOMPARE(shared.length(), blocks * kBlock);

    TextDocument doc;
    doc.setText(shared.snapshot());
    QCOMPARE(doc.length(), blocks * kBlock);
    // Four breaks in each block, and the empty line that follows the CR LF at the very end.
    QCOMPARE(doc.lineCount(), 4 * blocks + 1);
    QCOMPARE(doc.crlfCountBefore(doc.length()), 2 * blocks);
    const qint64 bound = doc.longestLineBound();
    // The longest line runs from 16382 to the LF at 32767, 16385 bytes; the bound may add one for
    // the terminator.
    QVERIFY2(bound >= 16385 && bound <= 16386, qPrintable(QString::number(bound)));
    for (const qint64 b : {qint64(1) << 15, (qint64(1) << 16) - 1, qint64(1) << 16}) {
        const qint64 at = b * kBlock; // 2^31, just below 2^32, 2^32
        const QByteArray where = QByteArray::number(at);
        for (int k = 0; k < 4; ++k) {
            const qint64 line = 4 * b + k + 1;
            QVERIFY2(doc.lineStart(line) == at + startsInBlock[k], where);
            QVERIFY2(doc.lineOfOffset(at + startsInBlock[k]) == line, where);
            // The byte before a line start is a terminator and belongs to the line it ends.
            QVERIFY2(doc.lineOfOffset(at + startsInBlock[k] - 1) == line - 1, where);
        }
        QVERIFY2(doc.lineEnd(4 * b) == at + 16380, where); // its CR LF
        QVERIFY2(doc.lineEnd(4 * b + 1) == at + 32767, where);
        QVERIFY2(doc.lineEnd(4 * b + 2) == at + 49151, where);
        // Before the CR the count is that of the blocks in front, two each; one byte on, between
        // CR and LF, the pair counts already.
        QVERIFY2(doc.crlfCountBefore(at + 16380) == 2 * b, where);
        QVERIFY2(doc.crlfCountBefore(at + 16381) == 2 * b + 1, where);
    }

    // Edits past 2^32: the block there becomes a chunk's own, the rest stays shared.
    const qint64 base = qint64(1) << 32;
    // Kept from before the edits, so that the checks below state only what each edit adds or takes
    // away.
    const qint64 lines = doc.lineCount();
    const qint64 pairs = doc.crlfCountBefore(doc.length());
    doc.setSelStart(base + 5000);
    doc.typeText("needle\r\n");
    QCOMPARE(doc.lineCount(), lines + 1);
    QCOMPARE(doc.crlfCountBefore(doc.length()), pairs + 1);
    QCOMPARE(doc.lineStart(4 * (qint64(1) << 16) + 1), base + 5008);
    QCOMPARE(doc.lineEnd(4 * (qint64(1) << 16)), base + 5006);
    QCOMPARE(doc.mid(base + 5000, 6), QByteArray("needle"));
    QCOMPARE(doc.find("needle", base - 1000, false), base + 5000);
    // Starts more than a block earlier, so the search has to pass through shared blocks and over
    // their edges before it reaches the typed text.
    QCOMPARE(doc.find("NEEDLE", base - kBlock - 10, true), base + 5000);
    // Splitting the CR LF of the next line, then Backspace over a whole CR LF.
    doc.setSelStart(base + 16389);
    // The block's first pair has moved from 16380 to 16388 by the 8 typed bytes, so the caret at
    // 16389 is between CR and LF. Parting them adds a line and takes away the pair that was typed
    // in.
    doc.typeText("a");
    QCOMPARE(doc.lineCount(), lines + 2);
    QCOMPARE(doc.crlfCountBefore(doc.length()), pairs);
    doc.undo();
    QCOMPARE(doc.lineCount(), lines + 1);
    // Just behind the LF of the same pair, so Backspace removes both bytes and joins the line with
    // the one after it.
    doc.setSelStart(base + 16390);
    doc.deleteBackward();
    QCOMPARE(doc.length(), blocks * kBlock + 8 - 2);
    QCOMPARE(doc.lineCount(), lines);
    QCOMPARE(doc.crlfCountBefore(doc.length()), pairs);
    // With that break gone, the next start comes from the LF that was at 32767, moved by the 8
    // bytes typed and the 2 removed.
    QCOMPARE(doc.lineStart(4 * (qint64(1) << 16) + 2), base + 32768 + 8 - 2);
    doc.undo();
    doc.undo();
    QCOMPARE(doc.length(), blocks * kBlock);
    QCOMPARE(doc.lineCount(), lines);
    // The two undos took back the Backspace and the typed needle, so the block's first break gives
    // the line start again.
    QCOMPARE(doc.lineStart(4 * (qint64(1) << 16) + 1), base + 16382);
    QCOMPARE(doc.find("needle", base - 1000, false), qint64(-1));
    // An edit at the start moves every line start past 4 GiB.
    doc.setSelStart(0);
    doc.typeText("\r\n");
    // The new break at the front adds a line, so the empty last line now has the number 4 * blocks
    // + 1 and starts at the end of the text.
    QCOMPARE(doc.lineStart(4 * blocks + 1), blocks * kBlock + 2);
    // The final CR stood two bytes before the end of the old text, and the two typed bytes move it
    // to exactly blocks * kBlock.
    QCOMPARE(doc.lineEnd(4 * blocks), blocks * kBlock);
    QCOMPARE(doc.crlfCountBefore(doc.length()), pairs + 1);
    // base + 2 is where block 2^16 begins now, and its first line has moved on by one number.
    QCOMPARE(doc.lineOfOffset(base + 2), 4 * (qint64(1) << 16) + 1);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because a class with Q_OBJECT declared in a .cpp file has to have its generated code in the same
// translation unit.
QTEST_GUILESS_MAIN(tst_TextDocument)
#include "tst_textdocument.moc"
