// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: LicenseRef-Kelvo-Artwork
#include "LoginArt.h"

#include "ArtStyle.h"
#include "signin/SignInLayout.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

namespace art {
namespace {

namespace L = kelvo::layout::login;

// Paints the picture behind the sign-in window in two parts that meet at BandTop: a banner above
// and a dark band from there to the bottom edge. The banner's places are fixed in design pixels,
// while the band takes its places from the window's layout, so that frames and labels follow the
// controls. Both parts use one painter, and its font, pen, brush and hints carry over from one
// step to the next.
constexpr int BandTop = 236;

void banner(QPainter &p, const QSize &size)
{
    QLinearGradient sky(0, 0, 0, BandTop);
    sky.setColorAt(0.0, NavyLight);
    sky.setColorAt(1.0, NavyMid);
    p.fillRect(0, 0, size.width(), BandTop, sky);

    // A faint grid and a rising line, as on a quote screen.
    p.setPen(QPen(QColor(255, 255, 255, 18), 1));
    for (int x = 0; x < size.width(); x += 24)
        p.drawLine(x, 0, x, BandTop);
    for (int y = 12; y < BandTop; y += 24)
        p.drawLine(0, y, size.width(), y);
    chartMotif(p, QRectF(250, 60, 310, 160), QColor(240, 215, 140, 190), 2.5);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 9; ++i) {
        const qreal x = 268 + i * 33;
        // The remainder varies the heights without chance, so each run draws the same candles: for
        // i = 2, 74 % 40 is 34, h is 52, and the candle stands from y 148 to 200.
        const qreal h = 18 + (i * 37 % 40);
        // Candles 1, 4 and 7 fall; the rising ones are red and the falling ones green, as on
        // Chinese quote screens.
        const bool up = (i % 3) != 1;
        p.setBrush(up ? QColor(214, 60, 50, 150) : QColor(60, 170, 110, 150));
        p.drawRect(QRectF(x, 200 - h, 9, h));
    }

    p.setFont(font(40, true));
    shadowText(p, QRect(28, 46, 420, 60), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Kelvo锐析系统"), GoldLight);
    p.setFont(font(17));
    shadowText(p, QRect(32, 112, 420, 28), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("智能选股 · 洞察先机"), Cream);
    p.setFont(font(13));
    shadowText(p, QRect(32, 144, 420, 22), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("政策早报　猎股池　黑马雷达　一站掌握"), QColor(200, 215, 235));
    p.setPen(QPen(Gold, 2));
    p.drawLine(32, 176, 250, 176);
    p.setFont(font(12));
    shadowText(p, QRect(32, 184, 420, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("专业的证券数据分析平台"), QColor(200, 215, 235));

    // A gold rule closes the banner.
    QLinearGradient rule(0, 0, size.width(), 0);
    rule.setColorAt(0.0, GoldDark);
    rule.setColorAt(0.5, GoldLight);
    rule.setColorAt(1.0, GoldDark);
    // The rule takes the banner's last three rows, 233 to 235, so the band, painted later from row
    // 236, does not cover it.
    p.fillRect(0, BandTop - 3, size.width(), 3, rule);
}

// A field under a control: a soft glow, a two-pixel gold ring, and the dark field that
// reaches one pixel beyond the control all round.
void field(QPainter &p, const QRect &r, const QColor &inside)
{
    // Painted from the outside in, as each fill covers the middle of the one before: margins of 5,
    // 3 and 1 leave two pixels of glow and two of gold in view.
    p.fillRect(r.adjusted(-5, -5, 5, 5), QColor(212, 175, 55, 60));
    p.fillRect(r.adjusted(-3, -3, 3, 3), Gold);
    p.fillRect(r.adjusted(-1, -1, 1, 1), inside);
}

void band(QPainter &p, const QSize &size)
{
    QLinearGradient g(0, BandTop, 0, size.height());
    g.setColorAt(0.0, Navy);
    g.setColorAt(1.0, QColor(6, 16, 33));
    p.fillRect(0, BandTop, size.width(), size.height() - BandTop, g);

    const QRect uname = L::Uname.pixels();
    const QRect upass = L::Upass.pixels();
    field(p, uname, Field);
    field(p, upass, Field);
    p.setFont(font(13, true));
    // The label's box ends at uname.left() - 6, just outside the glow, which begins at
    // uname.left() - 5.
    shadowText(p, QRect(8, uname.top(), uname.left() - 14, uname.height()),
               Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("用户名"), Cream);
    shadowText(p, QRect(8, upass.top(), upass.left() - 14, upass.height()),
               Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("密　码"), Cream);

    const QRect login = L::LoginBtn.pixels();
    p.setRenderHint(QPainter::Antialiasing);
    goldFace(p, login, 6);
    p.setFont(font(16, true));
    // Needed again here, because goldFace leaves its pale highlight pen on the painter.
    p.setPen(Navy);
    p.drawText(login, Qt::AlignCenter, QStringLiteral("登 录"));

    // The sign-up panel: a framed box with the invitation and a round button face.
    const QRect reg = L::RegBtn.pixels();
    p.setPen(QPen(Gold, 2));
    p.setBrush(QColor(19, 41, 77, 200));
    p.drawRoundedRect(QRectF(reg).adjusted(1, 1, -1, -1), 8, 8);
    // Three pixels stay free above and below the circle: a panel 46 high gets a circle of 40.
    const int diameter = reg.height() - 6;
    const QRectF circle(reg.right() - diameter - 4, reg.top() + 3, diameter, diameter);
    // The light's centre sits up and to the left, which makes the face look raised. For a diameter
    // of 40 it is moved by 8 each way with a radius of 28, so the lower right rim, about 31 away,
    // is fully GoldDark.
    QRadialGradient glow(circle.center() - QPointF(diameter / 5.0, diameter / 5.0), diameter * 0.7);
    glow.setColorAt(0.0, GoldLight);
    glow.setColorAt(0.7, Gold);
    glow.setColorAt(1.0, GoldDark);
    p.setBrush(glow);
    p.setPen(QPen(QColor(90, 65, 10), 1));
    p.drawEllipse(circle);
    p.setFont(font(14, true));
    p.setPen(Navy);
    p.drawText(circle, Qt::AlignCenter, QStringLiteral("注册"));
    // The words start 10 pixels inside the panel and end 4 pixels before the circle.
    const QRect words(reg.left() + 10, reg.top(), int(circle.left()) - reg.left() - 14,
                      reg.height());
    p.setFont(font(13, true));
    // The two lines share the panel's height: at 46, the first has rows 5 to 22 and the second 23
    // to 40.
    shadowText(p, words.adjusted(0, 5, 0, -reg.height() / 2), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("还没有账号？"), GoldLight);
    p.setFont(font(11));
    shadowText(p, words.adjusted(0, reg.height() / 2, 0, -5), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("免费注册，立即体验"), Cream);
    p.setRenderHint(QPainter::Antialiasing, false);

    // The toggle's own little box is the tick box; its words sit to its right.
    const QRect tick = L::RemUser.pixels();
    field(p, tick, Field);
    p.setFont(font(12));
    // Four extra pixels above and below give the words room and keep them centred on the tick box.
    shadowText(p, QRect(tick.right() + 7, tick.top() - 4, 120, tick.height() + 8),
               Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("记住密码"), Cream);
    p.setFont(font(11));
    shadowText(p, QRect(300, tick.top() - 4, size.width() - 312, tick.height() + 8),
               Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("投资有风险，入市需谨慎"),
               QColor(150, 165, 190));
}

} // namespace

QImage loginPicture(qreal scale)
{
    const QSize size = L::PictureSize;
    QImage image = canvas(size, scale, Navy);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    banner(p, size);
    band(p, size);
    // The painter ends before the return, so the image is handed over with no painting active on
    // it.
    p.end();
    return image;
}

} // namespace art
