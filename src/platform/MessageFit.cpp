#include "platform/MessageFit.h"

#include <QFontMetrics>
#include <QRegularExpression>
#include <QStringList>

namespace MessageFit {

namespace {

const QString kEllipsis = QStringLiteral("\u2026");

bool isSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

// The length of path's root: "\\server\share\", "C:\" (or "C:/"), "/", or 0 for none.
qsizetype rootLength(const QString &path)
{
    if (path.size() >= 2 && isSeparator(path.at(0)) && isSeparator(path.at(1))) {
        // A share: two separators, the server, the share.
        qsizetype at = 2;
        for (int part = 0; part < 2; ++part) {
            while (at < path.size() && !isSeparator(path.at(at)))
                ++at;
            if (at < path.size())
                ++at;
        }
        return at;
    }
    if (path.size() >= 3 && path.at(0).isLetter() && path.at(1) == QLatin1Char(':') &&
        isSeparator(path.at(2)))
        return 3;
    return !path.isEmpty() && isSeparator(path.at(0)) ? 1 : 0;
}

// Where a path starts in line: at a root that starts the line or follows a space; -1
// for none.
qsizetype pathStart(const QString &line)
{
    static const QRegularExpression root(
        QStringLiteral("(?:^|(?<=\\s))(?:[\\\\/]|[A-Za-z]:[\\\\/])"));
    const QRegularExpressionMatch match = root.match(line);
    return match.hasMatch() ? match.capturedStart() : -1;
}

// Each word (a run without spaces) wider than width, elided in its middle.
QString fitWords(const QString &line, const QFontMetrics &metrics, int width)
{
    QStringList words = line.split(QLatin1Char(' '));
    for (QString &word : words) {
        if (metrics.horizontalAdvance(word) > width)
            word = metrics.elidedText(word, Qt::ElideMiddle, width);
    }
    return words.join(QLatin1Char(' '));
}

} // namespace

QString elidePath(const QString &path, const QFontMetrics &metrics, int width)
{
    if (metrics.horizontalAdvance(path) <= width)
        return path;
    const qsizetype rootEnd = rootLength(path);
    qsizetype nameStart = path.size();
    while (nameStart > rootEnd && !isSeparator(path.at(nameStart - 1)))
        --nameStart;
    // The name with the separator before it: "\notes.txt".
    const qsizetype tailStart = nameStart > rootEnd ? nameStart - 1 : rootEnd;
    const QString root = path.left(rootEnd);
    const QString middle = path.mid(rootEnd, tailStart - rootEnd);
    const QString tail = path.mid(tailStart);
    const int kept = metrics.horizontalAdvance(root + kEllipsis + tail);
    if (kept <= width) {
        // As much of the folders as fits, from both ends.
        const QString folders = metrics.elidedText(middle, Qt::ElideMiddle,
                                                   width - metrics.horizontalAdvance(root + tail));
        return root + (folders.isEmpty() ? kEllipsis : folders) + tail;
    }
    // The name alone is too wide: its own middle goes.
    const QString start = middle.isEmpty() ? root : root + kEllipsis;
    const int room = width - metrics.horizontalAdvance(start);
    if (room <= metrics.horizontalAdvance(kEllipsis))
        return metrics.elidedText(path, Qt::ElideMiddle, width);
    return start + metrics.elidedText(tail, Qt::ElideMiddle, room);
}

QString fitLines(const QString &text, const QFontMetrics &metrics, int width)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        if (metrics.horizontalAdvance(line) <= width)
            continue;
        if (const qsizetype start = pathStart(line); start >= 0)
            line = line.left(start) + elidePath(line.mid(start), metrics, width);
        line = fitWords(line, metrics, width);
    }
    return lines.join(QLatin1Char('\n'));
}

QString firstLines(const QString &text, int maxLines)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() <= maxLines || maxLines < 1)
        return text;
    return (lines.mid(0, maxLines - 1) + QStringList{kEllipsis}).join(QLatin1Char('\n'));
}

} // namespace MessageFit
