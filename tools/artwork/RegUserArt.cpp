// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: LicenseRef-Kelvo-Artwork
#include "RegUserArt.h"

#include "ArtStyle.h"
#include "signin/SignInLayout.h"

#include <QLinearGradient>
#include <QPainter>

namespace art {
namespace {

namespace R = kelvo::layout::reguser;

// Paints the picture behind the sign-up window on a white ground: banner and heading at fixed
// places, then field rows, note, button face and the words back to sign-in at places taken from
// the window's layout. A change in the layout therefore moves the frames and labels with their
// controls, but not the banner or heading. One painter serves all the steps, so each sets the font
// and pen it needs.
constexpr int BannerHeight = 88;

void banner(QPainter &p, const QSize &size)
{
    QLinearGradient g(0, 0, 0, BannerHeight);
    g.setColorAt(0.0, NavyLight);
    g.setColorAt(1.0, Navy);
    p.fillRect(0, 0, size.width(), BannerHeight, g);
    // Smooth edges are wanted for the sloping line only; the hint goes off again before the words
    // and the rule.
    p.setRenderHint(QPainter::Antialiasing);
    chartMotif(p, QRectF(200, 14, 150, 62), QColor(240, 215, 140, 170), 2);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setFont(font(26, true));
    shadowText(p, QRect(18, 14, 300, 40), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Kelvo锐析系统"), GoldLight);
    p.setFont(font(12));
    shadowText(p, QRect(20, 54, 300, 22), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("智能选股 · 洞察先机"), Cream);
    QLinearGradient rule(0, 0, size.width(), 0);
    rule.setColorAt(0.0, GoldDark);
    rule.setColorAt(0.5, GoldLight);
    rule.setColorAt(1.0, GoldDark);
    // The rule lies below the gradient, on rows 88 to 90, so the banner takes 91 rows in all.
    p.fillRect(0, BannerHeight, size.width(), 3, rule);
}

void heading(QPainter &p, const QSize &size)
{
    const int top = 108;
    p.setFont(font(18, true));
    p.setPen(Navy);
    p.drawText(QRect(0, top, size.width(), 30), Qt::AlignCenter, QStringLiteral("用户注册"));
    p.setPen(QPen(Gold, 2));
    // Two dashes of equal length mirrored about the middle: at a width of 368 they run from 114 to
    // 144 and from 224 to 254, at y 142.
    p.drawLine(size.width() / 2 - 70, top + 34, size.width() / 2 - 40, top + 34);
    p.drawLine(size.width() / 2 + 40, top + 34, size.width() / 2 + 70, top + 34);
}

void fieldRow(QPainter &p, const QRect &box, const QString &label, const QString &hint)
{
    // A soft glow, a two-pixel gold ring, and white up to the box.
    p.fillRect(box.adjusted(-5, -5, 5, 5), QColor(212, 175, 55, 50));
    p.fillRect(box.adjusted(-3, -3, 3, 3), Gold);
    p.fillRect(box.adjusted(-1, -1, 1, 1), Qt::white);
    p.setFont(font(13, true));
    p.setPen(NavyMid);
    p.drawText(QRect(4, box.top(), box.left() - 10, box.height()),
               Qt::AlignRight | Qt::AlignVCenter, label);
    // A row without a hint passes an empty string, as the contact row does; its explanation is the
    // centred note below it.
    if (!hint.isEmpty()) {
        p.setFont(font(11));
        p.setPen(HintRed);
        // The width makes the hint's box end at 364 wherever the field ends: with box.right() at
        // 240 it starts at 247 and is 117 wide.
        p.drawText(QRect(box.right() + 7, box.top(), 366 - box.right() - 9, box.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, hint);
    }
}

} // namespace

QImage regUserPicture(qreal scale)
{
    const QSize size = R::PictureSize;
    QImage image = canvas(size, scale, Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    banner(p, size);
    heading(p, size);

    fieldRow(p, R::Uname.pixels(), QStringLiteral("用 户 名："),
             QStringLiteral("最多12位数字或字母"));
    fieldRow(p, R::Upass.pixels(), QStringLiteral("密　　码："), QStringLiteral("同上"));
    fieldRow(p, R::CfgPass.pixels(), QStringLiteral("确认密码："), QStringLiteral("同上"));
    fieldRow(p, R::UInfo.pixels(), QStringLiteral("QQ或手机："), QString());
    const QRect info = R::UInfo.pixels();
    p.setFont(font(11));
    p.setPen(HintRed);
    p.drawText(QRect(16, info.bottom() + 8, size.width() - 32, 18), Qt::AlignCenter,
               QStringLiteral("请填写手机或QQ号码，以便忘记密码时取回"));

    p.setRenderHint(QPainter::Antialiasing);
    const QRect reg = R::BtnReg.pixels();
    goldFace(p, reg, 6);
    p.setFont(font(16, true));
    // goldFace leaves a pale pen behind, so the words need their own.
    p.setPen(Navy);
    p.drawText(reg, Qt::AlignCenter, QStringLiteral("注 册"));

    const QRect back = R::BackLogin.pixels();
    p.setFont(font(12, true));
    p.setPen(NavyLight);
    p.drawText(back, Qt::AlignCenter, QStringLiteral("返回登录"));
    // Measured with the font set just above, so the underline is as long as the words; another
    // font set in between would make them differ.
    QFontMetrics metrics(p.font());
    const int w = metrics.horizontalAdvance(QStringLiteral("返回登录"));
    const int y = back.center().y() + metrics.ascent() / 2 + 3;
    p.setPen(QPen(NavyLight, 1));
    p.drawLine(back.center().x() - w / 2, y, back.center().x() + w / 2, y);

    p.fillRect(0, size.height() - 6, size.width(), 6, Navy);
    p.end();
    return image;
}

} // namespace art
