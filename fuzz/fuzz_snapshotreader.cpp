// Fuzzer for the reading of recovery snapshots: the input is a snapshot file's bytes.
// Both readers take it, the one that reads a file (here from memory) and the one that
// takes the bytes as a load read them into blocks, and they must agree: both refuse it,
// or both give the same header and the same text, which then accounts for every byte of
// the input. The sanitizers catch any read past what the input holds and any arithmetic
// that overflows on the lengths in it.
//
// Input format: one byte that picks the block size of the loaded bytes, then the file.
// fuzz/make_recovery_corpus.py writes seeds in this format.

#include "documents/recovery/RecoveryFile.h"
#include "text/TextBuilder.h"

#include <QBuffer>
#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void fail(const char *what)
{
    std::fprintf(stderr, "fuzz_snapshotreader: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const qint64 blockSize = 4 + (data[0] % 64) * 61;
    QByteArray file(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    QBuffer device(&file);
    device.open(QIODevice::ReadOnly);
    const RecoveryFile::Contents read = RecoveryFile::read(device, true);
    const RecoveryFile::Contents header = RecoveryFile::read(device, false);

    TextBuilder builder(blockSize);
    builder.append(file.constData(), file.size());
    TextSnapshot text;
    const RecoveryFile::Contents parsed = RecoveryFile::parse(builder.take(), &text);

    if (read.ok() != parsed.ok() || read.ok() != header.ok())
        fail("the readers disagree on whether it is a snapshot");
    if (!read.ok()) {
        if (!read.text.isEmpty() || text.length() != 0)
            fail("a refused snapshot gave text");
        return 0;
    }
    if (read.currentFile != parsed.currentFile || read.writtenAt != parsed.writtenAt ||
        read.generation != parsed.generation || header.currentFile != read.currentFile ||
        header.generation != read.generation)
        fail("the readers disagree on the header");
    if (text.toByteArray() != read.text)
        fail("the readers disagree on the text");
    // The text is the file's bytes after the header, up to the end mark.
    if (!file.chopped(14).endsWith(read.text) || !file.endsWith("\nMIROTYPE END\n"))
        fail("the text is not the bytes before the end mark");
    return 0;
}
