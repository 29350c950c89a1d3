// The JPEG decoder on the about box's own picture, and on damaged copies of it.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImageWriter>

#include "desktop/JpegImage.h"

namespace {

QByteArray AboutPicture() {
    QFile file(QStringLiteral(":/about/about.jpg"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

TEST(DecodeJpeg, DecodesTheCompiledInPicture) {
    const QByteArray data = AboutPicture();
    EXPECT_GT(data.size(), 1000);
    EXPECT_LT(data.size(), 2500);
    QString error;
    const QImage image = kodrun::DecodeJpeg(data, &error);
    ASSERT_FALSE(image.isNull()) << error.toStdString();
    EXPECT_EQ(image.size(), QSize(49, 81));
    EXPECT_EQ(image.format(), QImage::Format_RGB888);
    // The top is dark blue and the middle a light page: the colours came through, not grey.
    const QColor top = image.pixelColor(2, 2);
    EXPECT_GT(top.blue(), top.red() + 60);
    const QColor page = image.pixelColor(16, 50);
    EXPECT_GT(page.lightness(), 180);
}

TEST(DecodeJpeg, DecodesGreyPictures) {
    // The fixture is written by Qt's own JPEG writer; the decoding is ours.
    QImage gradient(32, 8, QImage::Format_Grayscale8);
    for (int y = 0; y < gradient.height(); ++y) {
        for (int x = 0; x < gradient.width(); ++x) {
            gradient.scanLine(y)[x] = static_cast<uchar>(x * 8);
        }
    }
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (!QImageWriter(&buffer, "jpeg").write(gradient)) {
        GTEST_SKIP() << "no JPEG writer to make the grey fixture";
    }
    const QImage image = kodrun::DecodeJpeg(data);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(image.size(), gradient.size());
    EXPECT_NEAR(image.scanLine(4)[3], 24, 12);
    EXPECT_NEAR(image.scanLine(4)[28], 224, 12);
}

struct Damage {
    const char* name;
    QByteArray (*apply)(QByteArray);
};

TEST(DecodeJpeg, DamagedDataFailsCleanly) {
    const Damage damages[] = {
        {"empty", [](QByteArray) { return QByteArray(); }},
        {"not a JPEG", [](QByteArray) { return QByteArray("GIF89a not a jpeg at all"); }},
        {"start marker broken",
         [](QByteArray d) {
             d[1] = 'X';
             return d;
         }},
        {"cut after the header", [](QByteArray d) { return d.left(200); }},
        {"cut in the middle", [](QByteArray d) { return d.left(d.size() / 2); }},
        {"frame header damaged",
         [](QByteArray d) {
             const qsizetype sof = d.indexOf("\xFF\xC0");
             if (sof >= 0) {
                 d[sof + 9] = '\x07';  // seven components
             }
             return d;
         }},
    };
    const QByteArray good = AboutPicture();
    for (const Damage& damage : damages) {
        QString error;
        const QImage image = kodrun::DecodeJpeg(damage.apply(good), &error);
        EXPECT_TRUE(image.isNull()) << damage.name;
        EXPECT_FALSE(error.isEmpty()) << damage.name;
    }
    // The decoder is still usable after every failure.
    EXPECT_FALSE(kodrun::DecodeJpeg(good).isNull());
}

}  // namespace
