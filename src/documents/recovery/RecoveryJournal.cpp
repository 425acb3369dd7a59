#include "documents/recovery/RecoveryJournal.h"

#include "documents/recovery/Checksum.h"
#include "documents/recovery/LittleEndian.h"
#include "platform/core/FileNames.h"
#include "text/TextBuilder.h"

#include <QIODevice>
#include <QtEndian>

#include <cstring>
#include <limits>
#include <new>

namespace {

const QByteArray kMagic = QByteArrayLiteral("MIROTYPE JOURNAL\n");
constexpr quint32 kVersion = 1;
constexpr quint32 kChained = 1u;
constexpr int kBaseShift = 8;
constexpr quint32 kBaseMask = 0xffu << kBaseShift;
// A name longer than this is no name of ours: the header is damaged.
constexpr quint32 kNameLimit = 64 * 1024;
constexpr qint64 kInt64Max = std::numeric_limits<qint64>::max();

void putText(QByteArray &out, const QString &text)
{
    // A name's own bytes, as the snapshot keeps them.
    const QByteArray bytes = FileNames::toBytes(text);
    LittleEndian::append<quint32>(out, quint32(bytes.size()));
    out.append(bytes);
}

// Reads from a device, counting what is left of it, so that no length read from the
// file is trusted beyond that.
class Source
{
public:
    explicit Source(QIODevice &device)
        : m_device(device), m_left(qMax<qint64>(0, device.size() - device.pos()))
    {}

    qint64 left() const { return m_left; }
    bool failed() const { return m_failed; }

    // Exactly count bytes (count <= left()), added to sum when given.
    bool take(char *into, qint64 count, Checksum *sum = nullptr)
    {
        if (count > m_left)
            return false;
        const char *start = into;
        const qint64 wanted = count;
        while (count > 0) {
            const qint64 got = m_device.read(into, count);
            if (got <= 0) {
                m_failed = true;
                return false;
            }
            into += got;
            count -= got;
        }
        m_left -= wanted;
        if (sum)
            sum->add(start, wanted);
        return true;
    }
    bool take32(quint32 *value, Checksum *sum)
    {
        char bytes[4];
        if (!take(bytes, 4, sum))
            return false;
        *value = qFromLittleEndian<quint32>(bytes);
        return true;
    }
    bool take64(quint64 *value, Checksum *sum)
    {
        char bytes[8];
        if (!take(bytes, 8, sum))
            return false;
        *value = qFromLittleEndian<quint64>(bytes);
        return true;
    }
    bool takeText(QString *text, Checksum *sum)
    {
        quint32 size = 0;
        if (!take32(&size, sum) || size > kNameLimit || qint64(size) > m_left)
            return false;
        QByteArray bytes(qsizetype(size), Qt::Uninitialized);
        if (!take(bytes.data(), bytes.size(), sum))
            return false;
        *text = FileNames::fromBytes(bytes);
        return true;
    }
    // count bytes (count <= left()) into blocks that a document takes over as they are.
    bool takeInto(TextBuilder &builder, qint64 count, Checksum &sum)
    {
        while (count > 0) {
            qint64 room = 0;
            char *to = builder.space(count, &room);
            if (!take(to, room, &sum))
                return false;
            builder.appended(room);
            count -= room;
        }
        return true;
    }

private:
    QIODevice &m_device;
    qint64 m_left;
    bool m_failed = false;
};

using Read = RecoveryJournal::Read;
using End = RecoveryJournal::End;

Read readHeaderFrom(Source &in)
{
    Read result;
    Checksum sum;
    QByteArray magic(kMagic.size(), Qt::Uninitialized);
    quint32 version = 0, flags = 0, storedSum = 0;
    quint64 generation = 0, baseLength = 0, fileSize = 0, fileModified = 0;
    RecoveryJournal::Header &header = result.header;
    const bool whole = in.take(magic.data(), magic.size(), &sum) && magic == kMagic &&
                       in.take32(&version, &sum) && version == kVersion &&
                       in.take64(&generation, &sum) && in.take32(&flags, &sum) &&
                       in.take64(&baseLength, &sum) && in.takeText(&header.currentFile, &sum) &&
                       in.takeText(&header.baseFile, &sum) && in.take64(&fileSize, &sum) &&
                       in.take64(&fileModified, &sum);
    const quint32 computed = sum.value();
    if (!whole || !in.take32(&storedSum, nullptr) || storedSum != computed) {
        result.end = in.failed() ? End::ReadFailed : End::NotAJournal;
        return result;
    }
    const quint32 base = (flags & kBaseMask) >> kBaseShift;
    if ((flags & ~(kBaseMask | kChained)) != 0 || base > quint32(RecoveryJournal::Base::File) ||
        baseLength > quint64(kInt64Max) || fileSize > quint64(kInt64Max)) {
        result.end = End::NotAJournal;
        return result;
    }
    header.generation = generation;
    header.base = RecoveryJournal::Base(base);
    header.chained = (flags & kChained) != 0;
    header.baseLength = qint64(baseLength);
    header.baseFileSize = qint64(fileSize);
    header.baseFileModified = qint64(fileModified);
    result.end = End::Whole;
    return result;
}

} // namespace

QByteArray RecoveryJournal::encodeHeader(const Header &header)
{
    QByteArray out = kMagic;
    LittleEndian::append<quint32>(out, kVersion);
    LittleEndian::append<quint64>(out, header.generation);
    LittleEndian::append<quint32>(out, (header.chained ? kChained : 0u) |
                                           (quint32(header.base) << kBaseShift));
    LittleEndian::append<quint64>(out, quint64(header.baseLength));
    putText(out, header.currentFile);
    putText(out, header.baseFile);
    LittleEndian::append<quint64>(out, quint64(header.baseFileSize));
    LittleEndian::append<quint64>(out, quint64(header.baseFileModified));
    LittleEndian::append<quint32>(out, Checksum::of(out.constData(), out.size()));
    return out;
}

void RecoveryJournal::encodeRecordPrefix(char *out, qint64 position, qint64 removed,
                                         qint64 inserted)
{
    qToLittleEndian(quint64(position), out);
    qToLittleEndian(quint64(removed), out + 8);
    qToLittleEndian(quint64(inserted), out + 16);
    qToLittleEndian(Checksum::of(out, 24), out + 24);
}

RecoveryJournal::Read RecoveryJournal::readHeader(QIODevice &device)
{
    Source in(device);
    return readHeaderFrom(in);
}

RecoveryJournal::Read RecoveryJournal::read(QIODevice &device,
                                            const std::function<bool(const Header &)> &header,
                                            const std::function<bool(const Record &)> &record)
{
    Source in(device);
    const qint64 size = in.left();
    Read result = readHeaderFrom(in);
    if (result.end != End::Whole)
        return result;
    result.headerBytes = size - in.left();
    result.wholeBytes = result.headerBytes;
    if (header && !header(result.header)) {
        result.end = End::Damaged;
        return result;
    }
    // A record that goes wrong is torn when nothing follows it: the last append, cut
    // short by a kill or a power cut. Anything after it means damage.
    auto stop = [&](qint64 recordEnd) {
        if (in.failed())
            result.end = End::ReadFailed;
        else
            result.end = recordEnd >= size ? End::TornTail : End::Damaged;
        return result;
    };
    while (in.left() > 0) {
        Checksum sum;
        char prefix[kRecordPrefix];
        quint32 prefixSum = 0;
        if (!in.take(prefix, kRecordPrefix, &sum) || !in.take32(&prefixSum, &sum))
            return stop(size);
        // The numbers are trusted only once their own checksum holds: a garbled length
        // must not pass for a record cut short at the end. Garbled with no room for
        // another record after them, they were the last record's.
        if (prefixSum != Checksum::of(prefix, kRecordPrefix))
            return stop(in.left() < kRecordStart + kRecordSuffix ? size : 0);
        const quint64 position = qFromLittleEndian<quint64>(prefix);
        const quint64 removed = qFromLittleEndian<quint64>(prefix + 8);
        const quint64 inserted = qFromLittleEndian<quint64>(prefix + 16);
        // The record as it claims to be must fit in what is left of the file; one that
        // runs past the end was cut short.
        if (inserted > quint64(in.left()) || quint64(in.left()) - inserted < quint64(kRecordSuffix))
            return stop(size);
        const qint64 recordEnd = size - in.left() + qint64(inserted) + kRecordSuffix;
        Record edit;
        try {
            TextBuilder builder;
            if (!in.takeInto(builder, qint64(inserted), sum))
                return stop(recordEnd);
            edit.inserted = builder.take();
        } catch (const std::bad_alloc &) {
            result.end = End::Damaged;
            return result;
        }
        quint32 storedSum = 0;
        if (!in.take32(&storedSum, nullptr) || storedSum != sum.value())
            return stop(recordEnd);
        // Whole, but its numbers may still lie beyond any text: the receiver checks
        // them against the text; here only that they are offsets at all.
        if (position > quint64(kInt64Max) || removed > quint64(kInt64Max)) {
            result.end = End::Damaged;
            return result;
        }
        edit.position = qint64(position);
        edit.removed = qint64(removed);
        if (record && !record(edit)) {
            result.end = End::Damaged;
            return result;
        }
        ++result.records;
        result.wholeBytes = recordEnd;
    }
    result.end = End::Whole;
    return result;
}
