// The Windows program icon as the build made it: one sharp picture for each size that
// Windows asks for, from 16 to 256 pixels, each a PNG of its own size.
#include <QFile>
#include <QImage>
#include <QtTest>

class tst_ProgramIcon : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void holdsEverySize();
};

void tst_ProgramIcon::holdsEverySize()
{
    QFile file(QStringLiteral(MIROTYPE_ICO_PATH));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    const QByteArray ico = file.readAll();
    // Little-endian fields, read byte by byte within the file's bounds.
    const auto byte = [&](qsizetype at) { return quint32(quint8(ico.at(at))); };
    const auto u16 = [&](qsizetype at) { return quint16(byte(at) | byte(at + 1) << 8); };
    const auto u32 = [&](qsizetype at) { return quint32(u16(at)) | quint32(u16(at + 2)) << 16; };

    QVERIFY(ico.size() >= 6);
    QCOMPARE(u16(0), quint16(0)); // reserved
    QCOMPARE(u16(2), quint16(1)); // an icon, not a cursor
    const int count = u16(4);
    QVERIFY(ico.size() >= 6 + 16 * count);

    QList<int> sides;
    for (int i = 0; i < count; ++i) {
        const qsizetype entry = 6 + 16 * i;
        const int width = quint8(ico.at(entry)) == 0 ? 256 : quint8(ico.at(entry));
        const int height = quint8(ico.at(entry + 1)) == 0 ? 256 : quint8(ico.at(entry + 1));
        QCOMPARE(width, height);
        QCOMPARE(u16(entry + 6), quint16(32)); // bits per pixel: full colour and alpha
        const quint32 size = u32(entry + 8);
        const quint32 offset = u32(entry + 12);
        QVERIFY(offset + quint64(size) <= quint64(ico.size()));
        const QImage picture = QImage::fromData(ico.mid(offset, size), "PNG");
        QCOMPARE(picture.size(), QSize(width, height));
        sides.append(width);
    }
    const QList<int> expected = {MIROTYPE_ICO_SIZES};
    QCOMPARE(sides, expected);
    QCOMPARE(sides.first(), 16);
    QCOMPARE(sides.last(), 256);
    // The sizes of 100 % to 250 % screens for the small icon and the large one.
    for (const int side : {16, 20, 24, 32, 40, 48, 64, 96, 128, 256})
        QVERIFY2(sides.contains(side), qPrintable(QString::number(side)));
}

QTEST_GUILESS_MAIN(tst_ProgramIcon)
#include "tst_programicon.moc"
