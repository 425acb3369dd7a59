// Saves what an X window shows, as a PNG: the screenshots in docs/ are taken from the
// real windows with it (see take.sh). The rectangle is the window's own, or, with a
// margin, that much more of the screen around it.
//
// Usage: grab_window WINDOW_ID OUTPUT.png [LEFT TOP RIGHT BOTTOM]
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3 && args.size() != 7) {
        std::fprintf(stderr, "usage: grab_window WINDOW_ID OUTPUT.png [LEFT TOP RIGHT BOTTOM]\n");
        return 2;
    }
    bool ok = false;
    const WId window = args.at(1).toULongLong(&ok, 0);
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!ok || !screen) {
        std::fprintf(stderr, "grab_window: no window %s or no screen\n", qPrintable(args.at(1)));
        return 2;
    }
    QPixmap shot;
    if (args.size() == 7) {
        // A rectangle of the screen (the root window), in its coordinates.
        const int left = args.at(3).toInt(), top = args.at(4).toInt();
        shot = screen->grabWindow(0, left, top, args.at(5).toInt() - left, args.at(6).toInt() - top);
    } else {
        shot = screen->grabWindow(window);
    }
    if (shot.isNull() || !shot.save(args.at(2), "PNG")) {
        std::fprintf(stderr, "grab_window: cannot save %s\n", qPrintable(args.at(2)));
        return 1;
    }
    return 0;
}
