#include "platform/core/FileNames.h"

#include <QDir>
#include <QUrl>

namespace FileNames {

namespace {

constexpr char16_t kKeptByteBase = 0xDC00;
constexpr char16_t kFirstKeptByte = 0xDC80;
constexpr char16_t kLastKeptByte = 0xDCFF;
const QString kStoredPrefix = QStringLiteral("file://");

bool isKeptByte(QChar c)
{
    return c.unicode() >= kFirstKeptByte && c.unicode() <= kLastKeptByte;
}

// The length of the well-formed UTF-8 sequence at data[at], or 0 where there is none.
int sequenceLength(const unsigned char *data, qsizetype at, qsizetype size)
{
    const unsigned char lead = data[at];
    if (lead < 0x80)
        return 1;
    int length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // No overlong forms, and no surrogates (ED A0 .. ED BF), which would stand for
        // kept bytes.
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (at + length > size)
        return 0;
    for (int i = 1; i < length; ++i) {
        const unsigned char next = data[at + i];
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF))
            return 0;
    }
    return length;
}

} // namespace

QString fromBytes(const QByteArray &bytes)
{
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype size = bytes.size();
    QString name;
    name.reserve(size);
    qsizetype at = 0;
    while (at < size) {
        // Runs of UTF-8 are decoded by Qt; only the bytes between them are ours.
        qsizetype end = at;
        int length = 0;
        while (end < size && (length = sequenceLength(data, end, size)) > 0)
            end += length;
        if (end > at)
            name += QString::fromUtf8(bytes.constData() + at, end - at);
        if (end < size)
            name += QChar(char16_t(kKeptByteBase + data[end++]));
        at = end;
    }
    return name;
}

QByteArray toBytes(const QString &name)
{
    if (!hasKeptBytes(name))
        return name.toUtf8();
    QByteArray bytes;
    bytes.reserve(name.size());
    qsizetype at = 0;
    while (at < name.size()) {
        qsizetype end = at;
        while (end < name.size() && !isKeptByte(name.at(end)))
            ++end;
        bytes += QStringView(name).mid(at, end - at).toUtf8();
        if (end < name.size())
            bytes += char(name.at(end++).unicode() - kKeptByteBase);
        at = end;
    }
    return bytes;
}

bool hasKeptBytes(const QString &name)
{
    for (const QChar c : name) {
        if (isKeptByte(c))
            return true;
    }
    return false;
}

QString shown(const QString &name)
{
    QString result = name;
    for (qsizetype i = 0; i < result.size(); ++i) {
        const QChar c = result.at(i);
        if (c.isHighSurrogate() && i + 1 < result.size() && result.at(i + 1).isLowSurrogate()) {
            ++i; // a pair: one character beyond the first plane
            continue;
        }
        if (c.isSurrogate())
            result[i] = QChar::ReplacementCharacter;
    }
    return result;
}

QString toStored(const QString &path)
{
    // Only an absolute POSIX path can hold kept bytes and become a URL: a stored path is
    // always absolute, and a value that starts with "file://" is no such path.
    if (!hasKeptBytes(path) || !path.startsWith(QLatin1Char('/')))
        return path;
    return kStoredPrefix + QString::fromLatin1(toBytes(path).toPercentEncoding("/"));
}

QString fromStored(const QString &stored)
{
    if (!stored.startsWith(kStoredPrefix) || stored.size() <= kStoredPrefix.size() ||
        stored.at(kStoredPrefix.size()) != QLatin1Char('/'))
        return stored;
    return fromBytes(QByteArray::fromPercentEncoding(stored.mid(kStoredPrefix.size()).toLatin1()));
}

QString absolute(const QString &path)
{
    if (path.isEmpty() || !QDir::isRelativePath(path))
        return QDir::cleanPath(path);
    return QDir::cleanPath(currentFolder() + QLatin1Char('/') + path);
}

} // namespace FileNames
