// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: LicenseRef-Kelvo-Artwork
#include "IconArt.h"

#include "ArtStyle.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace art {

// Paints a square icon from back to front, with each measure a fraction of the size, so one
// routine serves them all. Detail grows with the size: tile and letter at 16, a gold frame from
// 32, the price line from 48. The corners outside the rounded tile stay transparent.
QImage programIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    const qreal radius = s * 0.18;
    const QRectF tile(0, 0, s, s);

    QLinearGradient bg(tile.topLeft(), tile.bottomRight());
    bg.setColorAt(0.0, NavyLight);
    bg.setColorAt(1.0, Navy);
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(tile, radius, radius);
    if (size >= 32) {
        // The floor of one pixel matters at 32, where s / 40 is 0.8; at 256 the frame is 6.4 wide.
        p.setPen(QPen(Gold, qMax<qreal>(1.0, s / 40)));
        p.setBrush(Qt::NoBrush);
        const qreal inset = s / 20;
        p.drawRoundedRect(tile.adjusted(inset, inset, -inset, -inset), radius * 0.8, radius * 0.8);
    }

    // The letter K as two strokes, so it reads the same at 16 px as at 256 px.
    const qreal stroke = s * 0.13;
    QPen k(GoldLight, stroke, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    p.setPen(k);
    const qreal left = s * 0.30;
    const qreal top = s * 0.24;
    const qreal bottom = s * 0.76;
    p.drawLine(QPointF(left, top), QPointF(left, bottom));
    QPainterPath arms;
    arms.moveTo(s * 0.70, top);
    // The arms meet inside the upright, whose half width is stroke * 0.5, so no gap shows between
    // the strokes.
    arms.lineTo(left + stroke * 0.3, s * 0.52);
    arms.lineTo(s * 0.72, bottom);
    p.setPen(QPen(Gold, stroke, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.drawPath(arms);

    if (size >= 48)
        chartMotif(p, QRectF(s * 0.12, s * 0.58, s * 0.76, s * 0.28), Cream, s / 48);
    p.end();
    return image;
}

} // namespace art
