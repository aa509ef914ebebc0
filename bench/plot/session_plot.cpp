// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// bench_session_plot OUT.png TITLE SLOPE INTERCEPT VALUE...
// Draws the long session's memory: one point a minute (the median of that minute's samples,
// MiB), and the least-squares line y = INTERCEPT + SLOPE * minute fitted from the second
// minute on. Needs no screen (QT_QPA_PLATFORM=offscreen).
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A round step for about `count` ticks over `span`.
double tickStep(double span, int count)
{
    // The span must be above zero for the logarithm. The raw step is rounded up to 1, 2, 5 or 10
    // times its power of ten: a span of 24 in 6 ticks gives 4, so 5; a span of 120 gives 20, which
    // stays.
    const double raw = span / count;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 5.0, 10.0})
        if (raw <= m * magnitude)
            return m * magnitude;
    // Reached only if rounding in the logarithm leaves raw just above ten times the magnitude.
    return 10 * magnitude;
}

} // namespace

int main(int argc, char *argv[])
{
    // Guarantees at least one value, which the baseline and the minimum and maximum below rely on.
    if (argc < 6)
        return 2;
    QGuiApplication app(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString title = QString::fromUtf8(argv[2]);
    const double slope = std::atof(argv[3]);
    const double intercept = std::atof(argv[4]);
    std::vector<double> values;
    for (int i = 5; i < argc; ++i)
        values.push_back(std::atof(argv[i]));
    const int minutes = static_cast<int>(values.size());

    const QSize size(960, 540);
    // 850 x 410 pixels, leaving 80 on the left for the scale, 60 above for the title, 30 on the
    // right and 70 below for the captions.
    const QRect plot(80, 60, size.width() - 110, size.height() - 130);
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    // The goal's line: 5 % above the second minute, the baseline of the growth.
    const double baseline = values.size() >= 2 ? values[1] : values[0];
    const double goal = baseline * 1.05;
    auto [low, high] = std::minmax_element(values.begin(), values.end());
    // The range takes in 5 % on both sides of the baseline, so a flat session isn't magnified into
    // noise. A steady 200 MiB gives 190 to 210, padded to 188 to 212; with a step of 5 that is
    // snapped outwards to 185 to 215.
    double yMin = std::min(*low, baseline * 0.95), yMax = std::max(*high, goal);
    const double pad = std::max(2.0, (yMax - yMin) * 0.1);
    yMin = std::max(0.0, yMin - pad);
    yMax += pad;
    const double yStep = tickStep(yMax - yMin, 6);
    yMin = std::floor(yMin / yStep) * yStep;
    yMax = std::ceil(yMax / yStep) * yStep;
    // Half a minute of room on each side keeps the end points off the frame, and a single minute
    // still has a width to divide by.
    const double xMin = 0.5, xMax = minutes + 0.5;
    // Maps a minute and a value to a pixel. Image rows count downwards, so the height is taken off
    // the bottom edge.
    const auto at = [&](double minute, double mib) {
        return QPointF(plot.left() + (minute - xMin) / (xMax - xMin) * plot.width(),
                       plot.bottom() - (mib - yMin) / (yMax - yMin) * plot.height());
    };

    QFont font = p.font();
    font.setPixelSize(13);
    p.setFont(font);
    p.setPen(QColor(225, 225, 225));
    // The half step of slack keeps the top line when repeated addition lands slightly above yMax.
    for (double y = yMin; y <= yMax + yStep / 2; y += yStep)
        p.drawLine(at(xMin, y), at(xMax, y));
    p.setPen(Qt::black);
    p.drawRect(plot);
    for (double y = yMin; y <= yMax + yStep / 2; y += yStep)
        p.drawText(QRectF(0, at(xMin, y).y() - 8, plot.left() - 8, 16),
                   Qt::AlignRight | Qt::AlignVCenter, QString::number(y, 'f', 0));
    // Short sessions give steps below one: 5 minutes give 0.5, which the cast makes 0, and the
    // modulo below needs at least 1. For 45 minutes the step is 5, with labels at 1, 5, 10 and so
    // on to 45.
    const int xStep = std::max(1, static_cast<int>(tickStep(minutes, 10)));
    for (int m = 1; m <= minutes; ++m) {
        if (m % xStep && m != 1)
            continue;
        const QPointF tick = at(m, yMin);
        p.drawLine(tick, tick + QPointF(0, 5));
        p.drawText(QRectF(tick.x() - 20, tick.y() + 6, 40, 16), Qt::AlignCenter,
                   QString::number(m));
    }
    p.drawText(QRectF(plot.left(), plot.bottom() + 26, plot.width(), 18), Qt::AlignCenter,
               QStringLiteral("minute of the session"));
    // The axis title is drawn around a moved origin and turned a quarter left, so its box is as
    // wide as the plot is high. restore() brings back upright coordinates for the rest.
    p.save();
    p.translate(18, plot.center().y());
    p.rotate(-90);
    p.drawText(QRectF(-plot.height() / 2.0, -10, plot.height(), 20), Qt::AlignCenter,
               QStringLiteral("PSS of the whole process tree, MiB (median of the minute)"));
    p.restore();
    QFont bold = font;
    bold.setPixelSize(15);
    bold.setBold(true);
    p.setFont(bold);
    p.drawText(QRect(0, 15, size.width(), 30), Qt::AlignCenter, title);
    p.setFont(font);

    p.setPen(QPen(QColor(120, 120, 120), 1, Qt::DotLine));
    p.drawLine(at(xMin, goal), at(xMax, goal));
    p.drawText(QRectF(plot.left() + 6, at(xMin, goal).y() - 18, plot.width() - 12, 16),
               Qt::AlignRight, QStringLiteral("5 % above minute 2"));
    QPainterPath line;
    for (int i = 0; i < minutes; ++i) {
        const QPointF point = at(i + 1, values[i]);
        if (i == 0)
            line.moveTo(point);
        else
            line.lineTo(point);
    }
    p.setPen(QPen(QColor(30, 90, 180), 2));
    // Drawn before the brush is set: drawPath fills with the current brush, which would colour the
    // area enclosed by the curve.
    p.drawPath(line);
    p.setBrush(QColor(30, 90, 180));
    for (int i = 0; i < minutes; ++i)
        p.drawEllipse(at(i + 1, values[i]), 3.5, 3.5);
    if (minutes >= 2) {
        p.setPen(QPen(QColor(200, 60, 40), 1.5, Qt::DashLine));
        // The intercept belongs to minute 0, which isn't drawn. With intercept 200, slope 0.5 and
        // 60 minutes the line runs from 201 to 230.
        p.drawLine(at(2, intercept + slope * 2), at(minutes, intercept + slope * minutes));
    }

    p.setPen(Qt::black);
    p.drawText(QRectF(plot.left(), plot.bottom() + 46, plot.width(), 18), Qt::AlignCenter,
               QStringLiteral("blue: per-minute medians; red dashed: least-squares line from "
                              "minute 2, %1 MiB a minute")
                   .arg(slope, 0, 'f', 2));
    p.end();
    return image.save(out, "PNG") ? 0 : 1;
}
