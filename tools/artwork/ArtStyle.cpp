// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: LicenseRef-Kelvo-Artwork
#include "ArtStyle.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace art {

// Shared type, surfaces and shapes for the artwork: a caller opens a painter on an image, sets
// font and render hints, and hands it to the drawing helpers. These leave their own pen behind,
// and the shape helpers their brush too, so a caller sets both again before it draws further.
QFont font(int pixelSize, bool bold)
{
    QFont f(QStringLiteral("WenQuanYi Zen Hei"));
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferFullHinting);
    return f;
}

QImage canvas(const QSize &size, qreal scale, const QColor &fill)
{
    // Rounding up keeps a last, partly covered device pixel: 574 x 344 at 1.25 is 717.5 x 430, so
    // the image is 718 x 430.
    QImage image(qCeil(size.width() * scale), qCeil(size.height() * scale), QImage::Format_RGB32);
    image.setDevicePixelRatio(scale);
    image.fill(fill);
    return image;
}

void shadowText(QPainter &p, const QRect &r, int flags, const QString &text, const QColor &colour)
{
    p.setPen(QColor(0, 0, 0, 150));
    p.drawText(r.translated(1, 1), flags, text);
    p.setPen(colour);
    p.drawText(r, flags, text);
}

void goldFace(QPainter &p, const QRectF &r, qreal radius)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0.0, GoldLight);
    g.setColorAt(0.5, Gold);
    g.setColorAt(1.0, GoldDark);
    p.setPen(QPen(QColor(90, 65, 10), 1));
    p.setBrush(g);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.setPen(QPen(QColor(255, 245, 200, 160), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(1.5, 1.5, -1.5, -1.5), radius - 1, radius - 1);
}

void chartMotif(QPainter &p, const QRectF &r, const QColor &colour, qreal width)
{
    static const qreal points[] = {0.80, 0.70, 0.74, 0.55, 0.60, 0.42, 0.47, 0.30, 0.22, 0.08};
    constexpr int count = sizeof(points) / sizeof(points[0]);
    QPainterPath path;
    for (int i = 0; i < count; ++i) {
        // The values count down from the top, so 0.80 starts low and 0.08 ends high; dividing by
        // count - 1 puts the last point on the right edge.
        const QPointF pt(r.left() + r.width() * i / (count - 1), r.top() + r.height() * points[i]);
        if (i == 0)
            path.moveTo(pt);
        else
            path.lineTo(pt);
    }
    QColor fill = colour;
    fill.setAlpha(40);
    QPainterPath area = path;
    // The line ends at the right, so the area goes by the bottom right corner first; the other
    // order would make its outline cross itself.
    area.lineTo(r.bottomRight());
    area.lineTo(r.bottomLeft());
    area.closeSubpath();
    p.fillPath(area, fill);
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

} // namespace art
