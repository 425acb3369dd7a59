// Saves what an X window shows as a PNG: the screenshots in docs/screenshots/ are taken
// from the real windows with it (see take.sh).
//
// Usage: grab_window WINDOW_ID OUTPUT.png
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: grab_window WINDOW_ID OUTPUT.png\n");
        return 2;
    }
    bool ok = false;
    const WId window = args.at(1).toULongLong(&ok, 0);
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!ok || !screen) {
        std::fprintf(stderr, "grab_window: no window %s or no screen\n", qPrintable(args.at(1)));
        return 2;
    }
    const QPixmap shot = screen->grabWindow(window);
    if (shot.isNull() || !shot.save(args.at(2), "PNG")) {
        std::fprintf(stderr, "grab_window: cannot save %s\n", qPrintable(args.at(2)));
        return 1;
    }
    return 0;
}
