// Fuzzer for the reading of recovery journals: the input is a journal file's bytes. The
// reader hands over a header and records; each record is checked against the text as a
// restore checks it and applied both to a TextDocument and to a plain byte string, which
// must agree. The whole records the reader accepted, encoded again as the writer
// encodes them, must give back the input's bytes from the header's end to where the
// reader says they end,
// and how the read ended must fit what follows (a torn tail is the input's end). The
// sanitizers catch reads past the input and arithmetic that overflows on its numbers.
//
// Input format: the file. fuzz/make_recovery_corpus.py writes seeds in this format.

#include "documents/recovery/Checksum.h"
#include "documents/recovery/RecoveryJournal.h"
#include "text/TextDocument.h"

#include <QBuffer>
#include <QByteArray>
#include <QtEndian>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

void fail(const char *what)
{
    std::fprintf(stderr, "fuzz_journalreader: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

bool sameHeader(const RecoveryJournal::Header &a, const RecoveryJournal::Header &b)
{
    return a.generation == b.generation && a.base == b.base && a.chained == b.chained &&
           a.baseLength == b.baseLength && a.currentFile == b.currentFile &&
           a.baseFile == b.baseFile && a.baseFileSize == b.baseFileSize &&
           a.baseFileModified == b.baseFileModified;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray file(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer device(&file);
    device.open(QIODevice::ReadOnly);
    const RecoveryJournal::Read header = RecoveryJournal::readHeader(device);
    device.seek(0);

    TextDocument::Chunking chunking;
    chunking.bytes = 16;
    TextDocument document(chunking);
    QByteArray model;
    QByteArray encoded;
    bool gotHeader = false;
    const RecoveryJournal::Read read = RecoveryJournal::read(
        device,
        [&](const RecoveryJournal::Header &h) {
            gotHeader = true;
            // The text the records apply to: as long as the header says, at most a page.
            if (h.baseLength > 4096)
                return false;
            model = QByteArray(qsizetype(h.baseLength), 'b');
            document.setText(model);
            return true;
        },
        [&](const RecoveryJournal::Record &record) {
            const qint64 length = model.size();
            if (record.position > length || record.removed > length - record.position)
                return false;
            if (record.inserted.length() > (1 << 20))
                return false; // a long record reads fine, but the model need not copy it
            const QByteArray inserted = record.inserted.toByteArray();
            QByteArray prefix(int(RecoveryJournal::kRecordStart), Qt::Uninitialized);
            RecoveryJournal::encodeRecordPrefix(prefix.data(), record.position, record.removed,
                                                inserted.size());
            QByteArray whole = prefix + inserted;
            char sum[4];
            qToLittleEndian(Checksum::of(whole.constData(), whole.size()), sum);
            encoded += whole + QByteArray(sum, 4);
            model.replace(qsizetype(record.position), qsizetype(record.removed), inserted);
            document.setSelection(record.position, record.position + record.removed);
            document.setSelText(record.inserted);
            if (document.text() != model)
                fail("the document and the model disagree");
            return true;
        });

    using End = RecoveryJournal::End;
    if ((header.end == End::Whole) != gotHeader)
        fail("the header alone and the whole read disagree");
    if (gotHeader && !sameHeader(header.header, read.header))
        fail("the header differs between the two reads");
    if (read.end == End::NotAJournal || read.end == End::ReadFailed) {
        if (read.records != 0)
            fail("records from what is no journal");
        return 0;
    }
    // The header's names are text, which need not come back as the same bytes; the
    // records must, byte for byte.
    if (read.headerBytes > read.wholeBytes || read.wholeBytes > file.size() ||
        encoded !=
            file.mid(qsizetype(read.headerBytes), qsizetype(read.wholeBytes - read.headerBytes)))
        fail("the records read are not the input's bytes");
    if (read.end == End::Whole && read.wholeBytes != file.size())
        fail("a whole read left bytes unread");
    if (read.end == End::TornTail && read.wholeBytes == file.size())
        fail("a torn tail with nothing after the whole records");
    return 0;
}
