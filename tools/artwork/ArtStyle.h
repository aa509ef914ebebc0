// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: LicenseRef-Kelvo-Artwork
#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

class QImage;
class QPainter;

// The house colours of the artwork: deep blue and gold.
namespace art {

inline const QColor Navy(10, 26, 51);
inline const QColor NavyMid(19, 41, 77);
inline const QColor NavyLight(31, 79, 138);
inline const QColor Field(5, 13, 28);
inline const QColor Gold(212, 175, 55);
inline const QColor GoldLight(240, 215, 140);
inline const QColor GoldDark(150, 115, 30);
inline const QColor Cream(245, 236, 210);
inline const QColor HintRed(214, 40, 40);

QFont font(int pixelSize, bool bold = false);
// An image of `size` design pixels at `scale` device pixels each, filled with `fill`; a painter
// on it draws in design pixels, so one drawing serves every scale.
QImage canvas(const QSize &size, qreal scale, const QColor &fill);
// Text centred in a rectangle, with a soft dark shadow for text on pictures.
void shadowText(QPainter &p, const QRect &r, int flags, const QString &text, const QColor &colour);
// A gold button face with a top light and a dark rim.
void goldFace(QPainter &p, const QRectF &r, qreal radius);
// A rising price line with small candles, the motif of the banner and the icon.
void chartMotif(QPainter &p, const QRectF &r, const QColor &colour, qreal width);

} // namespace art
