// The floor of a start: a bare QWidget window and nothing else. Its time to a shown,
// titled window and its peak memory are what any Qt Widgets program pays on this
// display; bench/real_floors.sh measures it beside the editor's empty start. Its title is
// "floor start".
#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("floor start"));
    window.show();
    return app.exec();
}
