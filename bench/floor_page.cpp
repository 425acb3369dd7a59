// The floor of a page of text in a Qt window: a bare QWidget that paints ~40 lines of ~55
// characters with QPainter::drawText, in the default font, and turns to a new page on
// every PageDown. What any Qt program pays to put a page of text on this display;
// bench/real_floors.sh measures it beside the editor, from its start (at about the
// editor's first size) and at 1200x800. Its title is "floor page".
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QWidget>

namespace {

class Page : public QWidget
{
public:
    Page()
    {
        setWindowTitle(QStringLiteral("floor page"));
        setAttribute(Qt::WA_OpaquePaintEvent);
        resize(401, 325);
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() != Qt::Key_PageDown)
            return QWidget::keyPressEvent(event);
        ++m_page;
        update();
    }

    void paintEvent(QPaintEvent *) override
    {
        static const QString words =
            QStringLiteral("lorem ipsum dolor sit amet editor text line caret window paint ");
        QPainter painter(this);
        painter.fillRect(rect(), palette().base());
        painter.setPen(palette().text().color());
        const int lineHeight = fontMetrics().height();
        for (int row = 0; row < 40; ++row) {
            // Each line of each page starts elsewhere in the words: no two pages alike.
            const int shift = int((m_page * 40 + row) * 7 % words.size());
            const QString text = (words.mid(shift) + words).left(55);
            painter.drawText(4, (row + 1) * lineHeight, text);
        }
    }

private:
    qint64 m_page = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Page page;
    page.show();
    return app.exec();
}
