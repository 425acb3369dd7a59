// Build tool: renders the project's SVG pictures to PNGs, for the toolbar and window icon
// compiled into the program, for the hicolor icon theme, and for the Windows program
// icon (.ico), so that the program itself never needs an SVG renderer.
//
// Usage:
//   mirotype_render_icon ICON.svg OUTPUT.png SIZE [OUTPUT.png SIZE]...
//   mirotype_render_icon --ico ICON.svg OUTPUT.ico SIZE...
// SIZE is the side of the square picture in pixels, 1 to 256. An .ico holds one
// PNG-compressed picture per SIZE, which Windows reads since Vista.

#include <QBuffer>
#include <QByteArray>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QStringList>
#include <QSvgRenderer>

#include <cstdio>

namespace {

int fail(const QString &message)
{
    std::fprintf(stderr, "mirotype_render_icon: %s\n", qPrintable(message));
    return 1;
}

bool parseSize(const QString &text, int *size)
{
    bool ok = false;
    *size = text.toInt(&ok);
    return ok && *size >= 1 && *size <= 256;
}

QImage renderSquare(QSvgRenderer &renderer, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    renderer.render(&painter, QRectF(0, 0, size, size));
    return image;
}

bool makeParent(const QString &path)
{
    return QDir().mkpath(QFileInfo(path).absolutePath());
}

QByteArray pngBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// ICONDIR, one ICONDIRENTRY per picture, then the pictures' PNG bytes; all little-endian.
QByteArray icoBytes(const QList<QByteArray> &pngs, const QList<int> &sizes)
{
    QByteArray ico;
    QDataStream out(&ico, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out << quint16(0) << quint16(1) << quint16(pngs.size());
    quint32 offset = 6 + 16 * quint32(pngs.size());
    for (int i = 0; i < pngs.size(); ++i) {
        const quint8 side = sizes.at(i) >= 256 ? 0 : quint8(sizes.at(i)); // 0 means 256
        out << side << side << quint8(0) << quint8(0) << quint16(1) << quint16(32)
            << quint32(pngs.at(i).size()) << offset;
        offset += quint32(pngs.at(i).size());
    }
    for (const QByteArray &png : pngs)
        out.writeRawData(png.constData(), int(png.size()));
    return ico;
}

int writeIco(QSvgRenderer &renderer, const QString &path, const QStringList &sizeTexts)
{
    QList<QByteArray> pngs;
    QList<int> sizes;
    for (const QString &text : sizeTexts) {
        int size = 0;
        if (!parseSize(text, &size))
            return fail(QStringLiteral("not an icon size: %1").arg(text));
        sizes.append(size);
        pngs.append(pngBytes(renderSquare(renderer, size)));
        if (pngs.last().isEmpty())
            return fail(QStringLiteral("cannot encode the %1 pixel picture").arg(size));
    }
    QFile file(path);
    if (!makeParent(path) || !file.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("cannot write %1").arg(path));
    const QByteArray bytes = icoBytes(pngs, sizes);
    if (file.write(bytes) != bytes.size() || !file.flush())
        return fail(QStringLiteral("cannot write %1").arg(path));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // Rendering never needs a display; text in the SVG still needs the font database,
    // which needs a QGuiApplication.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    QStringList args = QCoreApplication::arguments().mid(1);
    const bool ico = !args.isEmpty() && args.first() == QLatin1String("--ico");
    if (ico)
        args.removeFirst();
    if (args.size() < 3 || (!ico && args.size() % 2 == 0))
        return fail(QStringLiteral("usage: mirotype_render_icon ICON.svg OUTPUT.png SIZE "
                                   "[OUTPUT.png SIZE]... | --ico ICON.svg OUTPUT.ico SIZE..."));

    QSvgRenderer renderer(args.at(0));
    if (!renderer.isValid())
        return fail(QStringLiteral("cannot read the SVG picture %1").arg(args.at(0)));
    renderer.setAspectRatioMode(Qt::KeepAspectRatio);

    if (ico)
        return writeIco(renderer, args.at(1), args.mid(2));

    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString &path = args.at(i);
        int size = 0;
        if (!parseSize(args.at(i + 1), &size))
            return fail(QStringLiteral("not an icon size: %1").arg(args.at(i + 1)));
        if (!makeParent(path) || !renderSquare(renderer, size).save(path, "PNG"))
            return fail(QStringLiteral("cannot write %1").arg(path));
    }
    return 0;
}
