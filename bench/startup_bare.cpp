// The yardstick of bench_startup: a bare Qt Widgets program, built with the same Qt as
// Mirotype, that shows one main window and waits for the user, as Mirotype does.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare Qt Widgets"));
    window.resize(400, 300);
    window.show();
    return app.exec();
}
