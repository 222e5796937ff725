/*
 * Paints the host's icons and about-box artwork with QPainter at run time, so no image files are
 * needed. Every coordinate is a fraction of the requested size s, which lets one drawing serve all
 * icon sizes. DrawPicture picks a drawing per TPicture on a transparent square. PictureIcon
 * gathers several sizes into one QIcon. DrawAboutPicture places the application picture on a
 * vertical gradient.
 */
#include "PicturesUnit.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {

// The shared palette: kInk for outlines and solid shapes, kAccent for highlights, kPaper for light
// fills inside dark shapes.
const QColor kInk(0x1F, 0x4E, 0x79);
const QColor kAccent(0xE0, 0x8A, 0x1E);
const QColor kPaper(0xF4, 0xF7, 0xFB);

void DrawKey(QPainter& p, double s, const QColor& color) {
    p.setPen(QPen(color, s * 0.09, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(s * 0.32, s * 0.5), s * 0.17, s * 0.17);
    p.drawLine(QPointF(s * 0.49, s * 0.5), QPointF(s * 0.9, s * 0.5));
    p.drawLine(QPointF(s * 0.78, s * 0.5), QPointF(s * 0.78, s * 0.66));
    p.drawLine(QPointF(s * 0.66, s * 0.5), QPointF(s * 0.66, s * 0.62));
}

void DrawCard(QPainter& p, double s) {
    QRectF card(s * 0.12, s * 0.22, s * 0.76, s * 0.56);
    p.setPen(QPen(kInk, s * 0.06));
    p.setBrush(kPaper);
    p.drawRoundedRect(card, s * 0.08, s * 0.08);
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawRoundedRect(QRectF(s * 0.22, s * 0.36, s * 0.18, s * 0.14), s * 0.03, s * 0.03);
    p.setBrush(kInk);
    p.drawRect(QRectF(s * 0.22, s * 0.6, s * 0.54, s * 0.05));
}

} // namespace

QPixmap DrawPicture(TPicture picture, int size) {
    QPixmap pixmap(size, size);
    // Starting transparent keeps the corners outside each shape see-through on the tool bar.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    switch (picture) {
    case TPicture::Options: {
        // A gear: teeth around a ring.
        p.translate(s / 2, s / 2);
        p.setPen(Qt::NoPen);
        p.setBrush(kInk);
        // Each tooth is drawn pointing up from the centre, between y = -0.46s and -0.26s; the ring
        // of radius 0.32s then covers its inner end. Eight 45-degree turns add up to 360, leaving
        // the transform unrotated.
        for (int i = 0; i < 8; ++i) {
            p.drawRoundedRect(QRectF(-s * 0.07, -s * 0.46, s * 0.14, s * 0.2), s * 0.03, s * 0.03);
            p.rotate(45);
        }
        p.drawEllipse(QPointF(0, 0), s * 0.32, s * 0.32);
        p.setBrush(kPaper);
        // A paper-coloured disc of radius 0.13s punches the hole in the gear.
        p.drawEllipse(QPointF(0, 0), s * 0.13, s * 0.13);
        break;
    }
    case TPicture::ChangePassword:
        DrawKey(p, s, kInk);
        p.setPen(QPen(kAccent, s * 0.08, Qt::SolidLine, Qt::RoundCap));
        // Qt arc angles are in sixteenths of a degree: this starts at 30 degrees and sweeps 240
        // degrees counter-clockwise above the key.
        p.drawArc(QRectF(s * 0.55, s * 0.08, s * 0.36, s * 0.3), 30 * 16, 240 * 16);
        break;
    case TPicture::About:
        p.setPen(Qt::NoPen);
        p.setBrush(kInk);
        p.drawEllipse(QRectF(s * 0.08, s * 0.08, s * 0.84, s * 0.84));
        p.setBrush(kPaper);
        p.drawEllipse(QPointF(s * 0.5, s * 0.3), s * 0.07, s * 0.07);
        p.drawRoundedRect(QRectF(s * 0.43, s * 0.42, s * 0.14, s * 0.34), s * 0.04, s * 0.04);
        break;
    case TPicture::Exit: {
        p.setPen(QPen(kInk, s * 0.08, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(s * 0.14, s * 0.12, s * 0.4, s * 0.76));
        p.setPen(QPen(kAccent, s * 0.09, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(s * 0.4, s * 0.5), QPointF(s * 0.88, s * 0.5));
        QPainterPath arrow;
        arrow.moveTo(s * 0.72, s * 0.34);
        arrow.lineTo(s * 0.88, s * 0.5);
        arrow.lineTo(s * 0.72, s * 0.66);
        p.drawPath(arrow);
        break;
    }
    case TPicture::Test:
        DrawCard(p, s);
        break;
    case TPicture::Password:
        p.setPen(Qt::NoPen);
        p.setBrush(kPaper);
        // A paper rounded square behind the key, with corner radius 0.15s, so this picture has a
        // light background where the others are transparent.
        p.drawRoundedRect(QRectF(0, 0, s, s), s * 0.15, s * 0.15);
        DrawKey(p, s, kInk);
        break;
    case TPicture::Application:
        DrawCard(p, s);
        p.setPen(QPen(kAccent, s * 0.05, Qt::SolidLine, Qt::RoundCap));
        // Two signal arcs above the card. For i = 1 the box starts at (0.54s, 0.04s) and is 0.46s
        // by 0.38s; for i = 2 it starts at (0.46s, 0s) and is 0.62s by 0.46s. Each sweeps from 20
        // to 120 degrees.
        for (int i = 1; i <= 2; ++i)
            p.drawArc(QRectF(s * (0.62 - 0.08 * i), s * (0.08 - 0.04 * i), s * (0.3 + 0.16 * i),
                             s * (0.3 + 0.08 * i)),
                      20 * 16, 100 * 16);
        break;
    }
    return pixmap;
}

QIcon PictureIcon(TPicture picture) {
    QIcon icon;
    // Each size is drawn afresh rather than scaled, so small icons keep their line widths in
    // proportion.
    for (int size : {16, 24, 32, 48})
        icon.addPixmap(DrawPicture(picture, size));
    return icon;
}

QPixmap DrawAboutPicture(int width, int height) {
    QPixmap pixmap(width, height);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // No transparent fill is needed first, because the gradient fills the whole pixmap: a lighter
    // ink at the top, full ink at the bottom.
    QLinearGradient fill(0, 0, 0, height);
    fill.setColorAt(0, kInk.lighter(150));
    fill.setColorAt(1, kInk);
    p.fillRect(pixmap.rect(), fill);
    // The picture is square with a 12-pixel margin on each side and is centred vertically; for a
    // width of 120 it is 96 pixels, drawn at x = 12.
    const int card = width - 24;
    p.drawPixmap(12, height / 2 - card / 2, DrawPicture(TPicture::Application, card));
    return pixmap;
}
