#include "documents/recovery/RecoveryFile.h"

#include "documents/recovery/RecoveryMessages.h"
#include "platform/core/FileNames.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QtEndian>

#include <new>

namespace {

const QByteArray kMagic = QByteArrayLiteral("MIROTYPE RECOVERY\n");
const QByteArray kEndMark = QByteArrayLiteral("\nMIROTYPE END\n");
constexpr quint32 kVersion = 1;
// A file name longer than this is no file name of ours: the header is damaged.
constexpr quint32 kNameLimit = 64 * 1024;

void appendNumber(QByteArray &out, quint64 value)
{
    char bytes[8];
    qToLittleEndian(value, bytes);
    out.append(bytes, 8);
}

void appendNumber32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

// Reads exactly count bytes, or fails.
bool readExactly(QFile &file, char *into, qint64 count)
{
    while (count > 0) {
        const qint64 got = file.read(into, count);
        if (got <= 0)
            return false;
        into += got;
        count -= got;
    }
    return true;
}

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

bool RecoveryFile::begin(const QString &currentFile, const QDateTime &writtenAt, qint64 length)
{
    m_file = std::make_unique<QSaveFile>(m_path);
    // Unbuffered: the pieces go straight to the file, without a copy in between.
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        m_error = m_file->errorString();
        m_file.reset();
        return false;
    }
    // The name's own bytes, so that a restored text is saved to the file it came from.
    const QByteArray name = FileNames::toBytes(currentFile);
    QByteArray header = kMagic;
    appendNumber32(header, kVersion);
    appendNumber32(header, quint32(name.size()));
    header.append(name);
    appendNumber(header, quint64(writtenAt.toMSecsSinceEpoch()));
    appendNumber(header, quint64(length));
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

RecoveryFile::Contents RecoveryFile::read(const QString &path, bool withText)
{
    Contents contents;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        contents.error = file.errorString();
        return contents;
    }
    const QString damaged = RecoveryMessages::notASnapshot();
    const qint64 size = file.size();
    QByteArray magic(kMagic.size(), Qt::Uninitialized);
    char numbers[8];
    if (!readExactly(file, magic.data(), magic.size()) || magic != kMagic ||
        !readExactly(file, numbers, 4) || qFromLittleEndian<quint32>(numbers) != kVersion ||
        !readExactly(file, numbers, 4)) {
        contents.error = damaged;
        return contents;
    }
    const quint32 nameSize = qFromLittleEndian<quint32>(numbers);
    if (nameSize > kNameLimit) {
        contents.error = damaged;
        return contents;
    }
    QByteArray name(int(nameSize), Qt::Uninitialized);
    if (!readExactly(file, name.data(), name.size()) || !readExactly(file, numbers, 8)) {
        contents.error = damaged;
        return contents;
    }
    const qint64 writtenAt = qint64(qFromLittleEndian<quint64>(numbers));
    if (!readExactly(file, numbers, 8)) {
        contents.error = damaged;
        return contents;
    }
    const qint64 length = qint64(qFromLittleEndian<quint64>(numbers));
    // The length must account for every byte up to the end mark: a cut-off or
    // lengthened file is told here, before anything large is allocated.
    if (length < 0 || file.pos() + length + kEndMark.size() != size) {
        contents.error = damaged;
        return contents;
    }
    contents.currentFile = FileNames::fromBytes(name);
    contents.writtenAt = QDateTime::fromMSecsSinceEpoch(writtenAt);
    if (!withText)
        return contents;
    try {
        contents.text = QByteArray(length, Qt::Uninitialized);
    } catch (const std::bad_alloc &) {
        contents.error = RecoveryMessages::noMemoryToRead();
        return contents;
    }
    QByteArray end(kEndMark.size(), Qt::Uninitialized);
    if (!readExactly(file, contents.text.data(), length) ||
        !readExactly(file, end.data(), end.size()) || end != kEndMark) {
        contents.text.clear();
        contents.error = damaged;
    }
    return contents;
}
