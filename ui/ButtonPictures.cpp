/*
 * Paints each glyph on a transparent square image, then derives the disabled look from the
 * finished pixels, so a picture needs only one drawing routine. The icon function runs both steps
 * and stores the results as pixmaps, which need a running QGuiApplication. The drawing helpers
 * share nothing but the painter, and each sets the pen and brush it needs because an earlier
 * helper may have left others.
 */
#include "ui/ButtonPictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace kodrun {

namespace {

const QColor kNavy(0, 0, 128);
const QColor kTeal(0, 128, 128);
const QColor kYellow(255, 255, 0);
const QColor kOlive(128, 128, 0);
const QColor kGrey(128, 128, 128);
const QColor kSilver(192, 192, 192);
const QColor kGreen(0, 128, 0);
const QColor kBlue(0, 0, 255);

void DrawFolderWithArrow(QPainter& p) {
    // Folder body.
    p.setPen(Qt::black);
    p.setBrush(kYellow);
    p.drawPolygon(QPolygon({{1, 5}, {5, 5}, {6, 6}, {11, 6}, {11, 14}, {1, 14}}));
    p.setBrush(kOlive);
    // The open flap shares the body's bottom edge and leans right, so it must be painted after the
    // body.
    p.drawPolygon(QPolygon({{3, 9}, {14, 9}, {11, 14}, {1, 14}}));
    // Arrow up and out to the right.
    p.setPen(QPen(kGreen, 2));
    p.drawLine(9, 6, 13, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    p.drawPolygon(QPolygon({{11, 1}, {15, 1}, {15, 5}}));
}

void DrawDiskette(QPainter& p, const QRect& r) {
    p.setPen(Qt::black);
    p.setBrush(kNavy);
    // A one-pixel outline makes drawRect cover one pixel more than the given width and height,
    // hence the -1: a 14 x 14 square at 1,1 fills pixels 1 to 14.
    p.drawRect(r.adjusted(0, 0, -1, -1));
    // Label and shutter.
    p.setBrush(Qt::white);
    // The sizes follow from r, so one routine serves both the full glyph and the small copy. At
    // width 14 the outlined label covers columns 4 to 11, three pixels from either side.
    p.drawRect(QRect(r.left() + 3, r.top(), r.width() - 7, r.height() / 2 - 1));
    p.setBrush(kSilver);
    p.drawRect(
        QRect(r.left() + 4, r.bottom() - r.height() / 3 + 1, r.width() - 9, r.height() / 3 - 1));
    p.setPen(Qt::black);
    p.drawLine(r.left() + 5, r.top() + 2, r.right() - 5, r.top() + 2);
}

void DrawRefresh(QPainter& p) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kGreen, 2, Qt::SolidLine, Qt::FlatCap));
    const QRectF ring(3, 3, 10, 10);
    // Angles are in sixteenths of a degree, counter-clockwise from three o'clock. The arcs run
    // from 30 to 180 and from 210 to 360 degrees, and the arrow heads sit over their starting
    // points.
    p.drawArc(ring, 30 * 16, 150 * 16);
    p.drawArc(ring, 210 * 16, 150 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    // Arrow heads at the ends of the two arcs.
    p.drawPolygon(QPolygonF({{11.0, 0.5}, {15.5, 5.5}, {10.0, 6.5}}));
    p.drawPolygon(QPolygonF({{5.0, 15.5}, {0.5, 10.5}, {6.0, 9.5}}));
}

// With outlines the computer takes 8 x 8 pixels from x, y, so two of them fit corner to corner in
// the glyph.
void DrawComputer(QPainter& p, int x, int y) {
    p.setPen(Qt::black);
    p.setBrush(kSilver);
    p.drawRect(x, y, 7, 5);
    p.setBrush(kTeal);
    p.drawRect(x + 1, y + 1, 5, 3);
    p.setBrush(kSilver);
    p.drawRect(x + 1, y + 6, 5, 1);
}

void DrawConnect(QPainter& p) {
    DrawComputer(p, 0, 1);
    DrawComputer(p, 8, 8);
    p.setPen(QPen(Qt::red, 1));
    p.drawLine(4, 9, 4, 12);
    p.drawLine(4, 12, 7, 12);
    p.drawLine(11, 3, 11, 7);
    p.drawLine(8, 3, 11, 3);
}

void DrawPage(QPainter& p, const QRect& r) {
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygon({r.topLeft(),
                            {r.right() - 3, r.top()},
                            {r.right(), r.top() + 3},
                            r.bottomRight(),
                            r.bottomLeft()}));
    p.setPen(kGrey);
    // Text lines on every second row, stopping above the bottom edge: a page with rows 0 to 9 gets
    // them at 3, 5 and 7.
    for (int y = r.top() + 3; y < r.bottom() - 1; y += 2)
        p.drawLine(r.left() + 2, y, r.right() - 2, y);
}

void DrawTextToFile(QPainter& p) {
    DrawPage(p, QRect(0, 0, 9, 10));
    DrawDiskette(p, QRect(6, 6, 10, 10));
}

void DrawClipboard(QPainter& p) {
    p.setPen(Qt::black);
    p.setBrush(kOlive);
    p.drawRect(1, 2, 11, 13);
    p.setBrush(kSilver);
    p.drawRect(4, 0, 5, 3);
    DrawPage(p, QRect(6, 5, 9, 10));
}

void DrawAbout(QPainter& p) {
    p.setPen(QPen(kNavy, 1));
    p.setBrush(kBlue);
    // The half-pixel inset keeps the one-pixel outline wholly inside the image.
    p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    p.setPen(Qt::white);
    QFont font;
    // A pixel size keeps the character the same height at any screen DPI.
    font.setPixelSize(12);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("?"));
}

}  // namespace

QImage ButtonPictureImage(ButtonPicture picture) {
    QImage image(kGlyphSize, kGlyphSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    // Only the round pictures are smoothed. The others use whole-pixel lines, which smoothing
    // would blur across two pixels.
    p.setRenderHint(QPainter::Antialiasing,
                    picture == ButtonPicture::Refresh || picture == ButtonPicture::About);
    switch (picture) {
        case ButtonPicture::LoadArchive:
            DrawFolderWithArrow(p);
            break;
        case ButtonPicture::SaveArchive:
            DrawDiskette(p, QRect(1, 1, 14, 14));
            break;
        case ButtonPicture::Refresh:
            DrawRefresh(p);
            break;
        case ButtonPicture::Connect:
            DrawConnect(p);
            break;
        case ButtonPicture::TextToFile:
            DrawTextToFile(p);
            break;
        case ButtonPicture::TextToClipboard:
            DrawClipboard(p);
            break;
        case ButtonPicture::About:
            DrawAbout(p);
            break;
    }
    // Ends painting before the image is handed out, so no active painter still refers to it.
    p.end();
    return image;
}

QImage DisabledPicture(const QImage& normal) {
    const QImage source = normal.convertToFormat(QImage::Format_ARGB32);
    QImage out(source.size(), QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    // A pixel belongs to the shape when it is drawn and not near-white (white parts of a
    // glyph read as background in the embossed picture).
    auto inShape = [&](int x, int y) {
        // The shadow test asks for x - 1 and y - 1, which are -1 on the first column and row.
        if (x < 0 || y < 0 || x >= source.width() || y >= source.height())
            return false;
        const QRgb c = source.pixel(x, y);
        // Yellow has a grey value of 215 and silver 192, so both stay in the shape, while white at
        // 255 drops out.
        return qAlpha(c) > 96 && qGray(c) < 224;
    };
    for (int y = 0; y < out.height(); ++y) {
        for (int x = 0; x < out.width(); ++x) {
            // The shape is tested first, so the shadow never overwrites it: a shape pixel at 5,5
            // whitens 6,6 only if that one is outside the shape.
            if (inShape(x, y))
                out.setPixel(x, y, kGrey.rgb());
            else if (inShape(x - 1, y - 1))
                out.setPixel(x, y, qRgb(255, 255, 255));
        }
    }
    return out;
}

QIcon ButtonPictureIcon(ButtonPicture picture) {
    const QImage normal = ButtonPictureImage(picture);
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(normal), QIcon::Normal);
    // Without this pixmap Qt would make its own greyed version of the normal one.
    icon.addPixmap(QPixmap::fromImage(DisabledPicture(normal)), QIcon::Disabled);
    return icon;
}

}  // namespace kodrun
