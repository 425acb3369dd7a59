// Runs the fuzz harness once on each input file, as an ordinary test program: the seeds
// and every input that once made it fail keep being checked by every build.
//
// Usage: fuzz_textdocument_replay FILE_OR_DIRECTORY...
// A directory stands for the files in it (hidden ones excepted); a missing one is
// skipped. The harness aborts on the first disagreement, failing the test.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

bool replayFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s: %s\n", qPrintable(path),
                     qPrintable(file.errorString()));
        return false;
    }
    const QByteArray input = file.readAll();
    std::printf("replaying %s (%lld bytes)\n", qPrintable(path),
                static_cast<long long>(input.size()));
    std::fflush(stdout); // the harness aborts without flushing
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(input.constData()),
                           size_t(input.size()));
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    int replayed = 0;
    bool ok = true;
    for (int i = 1; i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        const QFileInfo info(path);
        if (info.isDir()) {
            const QStringList names = QDir(path).entryList(QDir::Files, QDir::Name);
            for (const QString &name : names) {
                ok = replayFile(QDir(path).filePath(name)) && ok;
                ++replayed;
            }
        } else if (info.exists()) {
            ok = replayFile(path) && ok;
            ++replayed;
        } else {
            std::printf("%s does not exist: skipped\n", qPrintable(path));
        }
    }
    if (replayed == 0) {
        std::fprintf(stderr, "no inputs to replay\n");
        return 1;
    }
    std::printf("%d inputs replayed\n", replayed);
    return ok ? 0 : 1;
}
