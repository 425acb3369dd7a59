#include "documents/recovery/RecoveryFile.h"

#include "documents/recovery/LittleEndian.h"
#include "documents/recovery/RecoveryMessages.h"
#include "platform/core/FileNames.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <limits>
#include <new>

namespace {

const QByteArray kMagic = QByteArrayLiteral("MIROTYPE RECOVERY\n");
const QByteArray kEndMark = QByteArrayLiteral("\nMIROTYPE END\n");
// The first format had no generation; the second adds it after the time written.
constexpr quint32 kFirstVersion = 1;
constexpr quint32 kVersion = 2;
// A file name longer than this is no file name of ours: the header is damaged.
constexpr quint32 kNameLimit = 64 * 1024;
// A time written after the last day of the year 9999 is no time of ours either.
constexpr quint64 kLatestTime = 253402300799999ull;

// Reads exactly count bytes, or fails.
bool readExactly(QIODevice &device, char *into, qint64 count)
{
    while (count > 0) {
        const qint64 got = device.read(into, count);
        if (got <= 0)
            return false;
        into += got;
        count -= got;
    }
    return true;
}

// Walks a header's bytes, refusing to go past the end of what it was given.
class Cursor
{
public:
    Cursor(const char *data, qint64 size) : m_data(data), m_left(size) {}
    qint64 at() const { return m_at; }
    bool skip(const QByteArray &expected)
    {
        if (m_left < expected.size() ||
            QByteArray::fromRawData(m_data + m_at, expected.size()) != expected)
            return false;
        advance(expected.size());
        return true;
    }
    template <typename Number> bool take(Number *value)
    {
        if (m_left < qint64(sizeof(Number)))
            return false;
        *value = qFromLittleEndian<Number>(m_data + m_at);
        advance(sizeof(Number));
        return true;
    }
    bool take(QByteArray *bytes, qint64 count)
    {
        if (count < 0 || m_left < count)
            return false;
        *bytes = QByteArray(m_data + m_at, qsizetype(count));
        advance(count);
        return true;
    }

private:
    void advance(qint64 count)
    {
        m_at += count;
        m_left -= count;
    }
    const char *m_data;
    qint64 m_left;
    qint64 m_at = 0;
};

} // namespace

RecoveryFile::RecoveryFile(const QString &path) : m_path(path)
{}

RecoveryFile::~RecoveryFile()
{
    if (m_file)
        m_file->cancelWriting();
}

QString RecoveryFile::stoppedError()
{
    return RecoveryMessages::writeStopped();
}

bool RecoveryFile::begin(const QString &currentFile, const QDateTime &writtenAt, quint64 generation,
                         qint64 length)
{
    m_file = std::make_unique<QSaveFile>(m_path);
    // Unbuffered: the pieces go straight to the file, without a copy in between.
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        m_error = m_file->errorString();
        m_file.reset();
        return false;
    }
    // For the user alone, before a byte of text goes in, whatever the umask made of it
    // (the snapshot it replaces lends it its modes otherwise).
    if (!m_file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        m_error = m_file->errorString();
        m_file->cancelWriting();
        m_file.reset();
        return false;
    }
    // The name's own bytes, so that a restored text is saved to the file it came from.
    const QByteArray name = FileNames::toBytes(currentFile);
    QByteArray header = kMagic;
    LittleEndian::append<quint32>(header, kVersion);
    LittleEndian::append<quint32>(header, quint32(name.size()));
    header.append(name);
    LittleEndian::append<quint64>(header, quint64(writtenAt.toMSecsSinceEpoch()));
    LittleEndian::append<quint64>(header, generation);
    LittleEndian::append<quint64>(header, quint64(length));
    m_remaining = header.size() + length;
    return append(header.constData(), header.size());
}

bool RecoveryFile::append(const char *data, qint64 count)
{
    if (!m_file)
        return false;
    while (count > 0) {
        const qint64 written = m_file->write(data, count);
        if (written <= 0) {
            m_error = m_file->errorString();
            m_file->cancelWriting();
            m_file.reset();
            return false;
        }
        data += written;
        count -= written;
        m_remaining -= written;
    }
    return true;
}

bool RecoveryFile::commit()
{
    if (!m_file)
        return false;
    if (m_remaining != 0) {
        m_error = RecoveryMessages::lengthChanged();
        m_file->cancelWriting();
        m_file.reset();
        return false;
    }
    if (!append(kEndMark.constData(), kEndMark.size()))
        return false;
    // Flushed to the disk, then renamed over the earlier snapshot.
    const bool committed = m_file->commit();
    if (!committed)
        m_error = m_file->errorString();
    m_file.reset();
    return committed;
}

bool RecoveryFile::parseHeader(const char *data, qint64 available, qint64 fileSize, Header *header)
{
    Cursor in(data, std::min(available, kHeaderLimit));
    quint32 version = 0, nameSize = 0;
    QByteArray name;
    quint64 writtenAt = 0, generation = 0, length = 0;
    if (!in.skip(kMagic) || !in.take(&version) ||
        (version != kVersion && version != kFirstVersion) || !in.take(&nameSize) ||
        nameSize > kNameLimit || !in.take(&name, qint64(nameSize)) || !in.take(&writtenAt) ||
        writtenAt > kLatestTime)
        return false;
    if (version == kVersion && !in.take(&generation))
        return false;
    if (!in.take(&length))
        return false;
    // Every byte of the file must be accounted for: the header, the text and the end
    // mark. Checked by subtraction from what is known to fit, so that no sum of numbers
    // taken from the file can overflow.
    const qint64 textOffset = in.at();
    if (fileSize < textOffset + kEndMark.size() ||
        length != quint64(fileSize - textOffset - kEndMark.size()))
        return false;
    header->currentFile = FileNames::fromBytes(name);
    header->writtenAt = QDateTime::fromMSecsSinceEpoch(qint64(writtenAt), Qt::UTC);
    header->generation = generation;
    header->textOffset = textOffset;
    header->length = qint64(length);
    return true;
}

RecoveryFile::Contents RecoveryFile::read(const QString &path, bool withText)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Contents contents;
        contents.error = file.errorString();
        return contents;
    }
    return read(file, withText);
}

RecoveryFile::Contents RecoveryFile::read(QIODevice &device, bool withText)
{
    Contents contents;
    const QString damaged = RecoveryMessages::notASnapshot();
    const qint64 size = device.size();
    QByteArray start(qsizetype(std::clamp<qint64>(size, 0, kHeaderLimit)), Qt::Uninitialized);
    Header header;
    QByteArray end(kEndMark.size(), Qt::Uninitialized);
    if (!device.seek(0) || !readExactly(device, start.data(), start.size()) ||
        !parseHeader(start.constData(), start.size(), size, &header) ||
        !device.seek(size - kEndMark.size()) || !readExactly(device, end.data(), end.size()) ||
        end != kEndMark) {
        contents.error = damaged;
        return contents;
    }
    contents.currentFile = header.currentFile;
    contents.writtenAt = header.writtenAt;
    contents.generation = header.generation;
    if (!withText)
        return contents;
    try {
        contents.text = QByteArray(qsizetype(header.length), Qt::Uninitialized);
    } catch (const std::bad_alloc &) {
        contents.error = RecoveryMessages::noMemoryToRead();
        return contents;
    }
    if (!device.seek(header.textOffset) ||
        !readExactly(device, contents.text.data(), header.length)) {
        contents.text.clear();
        contents.error = damaged;
    }
    return contents;
}

RecoveryFile::Contents RecoveryFile::parse(const TextSnapshot &fileBytes, TextSnapshot *text)
{
    Contents contents;
    const qint64 size = fileBytes.length();
    try {
        const QByteArray start = fileBytes.mid(0, kHeaderLimit).toByteArray();
        Header header;
        if (!parseHeader(start.constData(), start.size(), size, &header) ||
            fileBytes.mid(size - kEndMark.size(), kEndMark.size()).toByteArray() != kEndMark) {
            contents.error = RecoveryMessages::notASnapshot();
            return contents;
        }
        contents.currentFile = header.currentFile;
        contents.writtenAt = header.writtenAt;
        contents.generation = header.generation;
        // Only the part of the first block after the header is copied; the rest of the
        // text stays in the blocks it was read into.
        *text = fileBytes.mid(header.textOffset, header.length);
    } catch (const std::bad_alloc &) {
        contents.error = RecoveryMessages::noMemoryToRead();
    }
    return contents;
}
