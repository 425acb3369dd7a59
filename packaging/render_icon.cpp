// Build tool: renders the application's SVG icon to the square PNG sizes of the hicolor
// icon theme, for desktops and menus that do not draw SVG themselves.
//
// Usage: mirotype_render_icon ICON.svg OUTPUT_DIR SIZE...
// Writes OUTPUT_DIR/mirotype-SIZE.png for each SIZE (pixels, 1 to 4096).

#include <QByteArray>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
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

} // namespace

int main(int argc, char *argv[])
{
    // Rendering never needs a display; text in the SVG still needs the font database,
    // which needs a QGuiApplication.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 4)
        return fail(QStringLiteral("usage: mirotype_render_icon ICON.svg OUTPUT_DIR SIZE..."));

    QSvgRenderer renderer(args.at(1));
    if (!renderer.isValid())
        return fail(QStringLiteral("cannot read the SVG icon %1").arg(args.at(1)));
    renderer.setAspectRatioMode(Qt::KeepAspectRatio);

    const QDir outputDir(args.at(2));
    if (!outputDir.exists() && !QDir().mkpath(outputDir.path()))
        return fail(QStringLiteral("cannot create %1").arg(outputDir.path()));

    for (const QString &sizeText : args.mid(3)) {
        bool ok = false;
        const int size = sizeText.toInt(&ok);
        if (!ok || size < 1 || size > 4096)
            return fail(QStringLiteral("not an icon size: %1").arg(sizeText));

        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            renderer.render(&painter, QRectF(0, 0, size, size));
        }
        const QString path = outputDir.filePath(QStringLiteral("mirotype-%1.png").arg(size));
        if (!image.save(path, "PNG"))
            return fail(QStringLiteral("cannot write %1").arg(path));
    }
    return 0;
}
