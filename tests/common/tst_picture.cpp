// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/picture.h"

#include <QColor>
#include <QTest>

namespace picture = core::picture;

namespace {

// Red climbs from left to right and green from top to bottom while blue stays at 128, so
// neighbouring pixels differ little and lossy coding can keep within a small tolerance.
QImage gradient(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelColor(x, y, QColor(x * 255 / w, y * 255 / h, 128));
    return image;
}

// A JPEG whose frame header claims another size; the data stays that of the small picture.
QByteArray withClaimedSize(QByteArray jpeg, int width, int height)
{
    const qsizetype sof = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    if (sof < 0)
        qFatal("no baseline frame header");
    // After the two marker bytes come a two-byte length and one byte of precision, so the height
    // starts at offset 5 and the width at 7, high byte first: 60000 is 0xEA60, written as EA then
    // 60.
    jpeg[sof + 5] = char(height >> 8);
    jpeg[sof + 6] = char(height & 0xFF);
    jpeg[sof + 7] = char(width >> 8);
    jpeg[sof + 8] = char(width & 0xFF);
    return jpeg;
}

} // namespace

class tst_Picture : public QObject
{
    Q_OBJECT
private slots:
    void roundTripKeepsSizeAndColours();
    void refusesWhatCannotBeShown_data();
    void refusesWhatCannotBeShown();
};

void tst_Picture::roundTripKeepsSizeAndColours()
{
    const QImage source = gradient(64, 48);
    const QByteArray jpeg = picture::encodeJpeg(source, 95);
    QVERIFY(jpeg.startsWith(QByteArray("\xFF\xD8", 2)));
    const picture::Decoded d = picture::decodeJpeg(jpeg);
    QVERIFY2(d.ok(), qPrintable(d.error));
    QCOMPARE(d.image.size(), source.size());
    // JPEG is lossy, so each channel may be off by up to 11. At (60, 10) the source has red 60 *
    // 255 / 64 = 239, green 10 * 255 / 48 = 53 and blue 128.
    for (const QPoint p : {QPoint(4, 4), QPoint(60, 10), QPoint(32, 44)}) {
        const QColor want = source.pixelColor(p);
        const QColor got = d.image.pixelColor(p);
        QVERIFY2(qAbs(want.red() - got.red()) < 12 && qAbs(want.green() - got.green()) < 12 &&
                     qAbs(want.blue() - got.blue()) < 12,
                 qPrintable(QStringLiteral("%1 vs %2").arg(want.name(), got.name())));
    }
}

void tst_Picture::refusesWhatCannotBeShown_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    const QByteArray jpeg = picture::encodeJpeg(gradient(64, 48));
    QTest::newRow("empty") << QByteArray() << QStringLiteral("不是 JPEG");
    QTest::newRow("png") << QByteArray("\x89PNG\r\n\x1a\n0000", 12) << QStringLiteral("不是 JPEG");
    QTest::newRow("truncated") << jpeg.left(jpeg.size() / 2) << QStringLiteral("损坏或不完整");
    // The start marker is right here, so the refusal must rest on what follows it and speak of
    // damage, not of a foreign format.
    QTest::newRow("garbage after the start marker")
        << QByteArray("\xFF\xD8") + QByteArray(200, '\x17') << QStringLiteral("损坏或不完整");
    // The claim comes to 3.6 thousand million pixels, over 10 GB at three bytes each, while the
    // file itself stays tiny.
    QTest::newRow("claims 60000 x 60000")
        << withClaimedSize(jpeg, 60000, 60000) << QStringLiteral("太大");
}

void tst_Picture::refusesWhatCannotBeShown()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    const picture::Decoded d = picture::decodeJpeg(bytes);
    QVERIFY(!d.ok());
    QVERIFY2(d.error.contains(error), qPrintable(d.error));
}

QTEST_GUILESS_MAIN(tst_Picture)
#include "tst_picture.moc"
