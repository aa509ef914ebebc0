// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "FormsFixture.h"
#include "TestEnvironment.h"

#include "signin/Login.h"
#include "signin/RegUser.h"
#include "signin/SignInLayout.h"
#include "widgets/ClickArea.h"
#include "widgets/PictureForm.h"
#include "widgets/ToggleLabel.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QScreen>
#include <QtMath>
#include <QtTest>

#include <algorithm>
#include <utility>
#include <vector>

using namespace kelvo;
using namespace kelvo::test;

namespace {

// The display scale this run asks for (a ctest entry per scale sets QT_SCALE_FACTOR).
qreal requestedScale()
{
    bool ok = false;
    const qreal scale = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
    return ok ? scale : 1.0;
}

// login.png at 1x, login@2x.png at 2x.
QString shotName(const QString &base, qreal scale)
{
    if (scale == 1.0)
        return base + QStringLiteral(".png");
    return QStringLiteral("%1@%2x.png").arg(base, QString::number(scale));
}

// An image in device pixels, read at logical pixels: each logical pixel by the device pixel
// under its centre.
struct Scaled
{
    QImage image;
    qreal scale = 1.0;

    QColor at(const QPoint &p) const
    {
        return image.pixelColor(qFloor((p.x() + 0.5) * scale), qFloor((p.y() + 0.5) * scale));
    }
    QColor at(int x, int y) const { return at(QPoint(x, y)); }
    QRect device(const QRect &r) const
    {
        return {qFloor(r.left() * scale), qFloor(r.top() * scale), qFloor(r.width() * scale),
                qFloor(r.height() * scale)};
    }
};

// What the window shows on the screen (Xvfb), or what it paints (offscreen), in device pixels.
Scaled shot(QWidget &window)
{
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return {};
    QTest::qWait(200);
    QImage image;
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        image = window.screen()->grabWindow(window.winId()).toImage();
    else
        image = window.grab().toImage();
    image.setDevicePixelRatio(1.0);
    return {image.convertToFormat(QImage::Format_RGB32), window.devicePixelRatio()};
}

// The picture as the window draws it at its scale, in device pixels.
Scaled drawnPicture(const PictureForm &form)
{
    const qreal scale = form.devicePixelRatio();
    QImage image = form.pictureAt(scale).toImage().convertToFormat(QImage::Format_RGB32);
    image.setDevicePixelRatio(1.0);
    return {image, scale};
}

void save(const QImage &image, const QString &name)
{
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(name);
    QVERIFY2(image.save(path), qPrintable(path));
    qInfo("saved %s", qPrintable(path));
}

int distance(const QColor &a, const QColor &b)
{
    return qMax(qAbs(a.red() - b.red()),
                qMax(qAbs(a.green() - b.green()), qAbs(a.blue() - b.blue())));
}

bool isGold(const QColor &c)
{
    return c.red() > 130 && c.green() > 95 && c.red() > c.blue() + 50;
}

// A thin gold line passes within a pixel of p (JPEG blurs the colour of thin lines).
bool nearGold(const Scaled &image, const QPoint &p)
{
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy) {
            const QColor c = image.at(p + QPoint(dx, dy));
            if (c.lightness() > 120 && c.red() > c.blue() + 20)
                return true;
        }
    return false;
}

bool isDark(const QColor &c)
{
    return c.red() < 60 && c.green() < 70 && c.blue() < 100;
}

// The corners of r, inset by d (negative: outside).
QList<QPoint> corners(const QRect &r, int d)
{
    return {QPoint(r.left() + d, r.top() + d), QPoint(r.right() - d, r.top() + d),
            QPoint(r.left() + d, r.bottom() - d), QPoint(r.right() - d, r.bottom() - d)};
}

// The middles of the four edges of r grown by d: where a painted ring around r lies.
QList<QPoint> ring(const QRect &r, int d)
{
    return {QPoint(r.center().x(), r.top() - d), QPoint(r.center().x(), r.bottom() + d),
            QPoint(r.left() - d, r.center().y()), QPoint(r.right() + d, r.center().y())};
}

// The grabbed text box is the light grey box itself, whatever the skin.
void verifyGreyBox(const Scaled &image, const QRect &box)
{
    const QColor inside = image.at(box.left() + box.width() * 3 / 4, box.center().y());
    QVERIFY2(distance(inside, QColor(224, 224, 224)) <= 3, qPrintable(inside.name()));
}

// How wide the edges of painted strokes are, in device pixels: along each row of r, the mean
// count of in-between pixels where the lightness passes from background to ink or back.
// Background and ink are the region's darkest and lightest few per cent.
double edgeWidth(const QImage &image, const QRect &r)
{
    std::vector<int> levels;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            levels.push_back(image.pixelColor(x, y).lightness());
    std::sort(levels.begin(), levels.end());
    const double low = levels[levels.size() * 3 / 100];
    const double high = levels[levels.size() * 97 / 100];
    if (high - low < 60)
        return -1; // no stroke to measure
    long between = 0;
    long edges = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        int side = -1; // 0 background or 2 ink, the last pixel that was not in between
        int run = 0;
        for (int x = r.left(); x <= r.right(); ++x) {
            const double t = (image.pixelColor(x, y).lightness() - low) / (high - low);
            const int kind = t < 0.25 ? 0 : (t > 0.75 ? 2 : 1);
            if (kind == 1) {
                ++run;
                continue;
            }
            if (side >= 0 && kind != side) {
                ++edges;
                between += run;
            }
            side = kind;
            run = 0;
        }
    }
    return edges ? static_cast<double>(between) / static_cast<double>(edges) : -1;
}

// The words painted in `text` (logical pixels) have edges on the screen hardly wider than in the
// 1x picture: a 1x picture stretched to 2x doubles their width, one drawn for the scale keeps it.
void verifySharpText(const Scaled &screen, const QPixmap &picture1x, const QRect &text)
{
    const double atOne = edgeWidth(picture1x.toImage(), text);
    const double shown = edgeWidth(screen.image, screen.device(text));
    qInfo("text edges: %.2f px in the 1x picture, %.2f device px on the screen at %gx", atOne,
          shown, screen.scale);
    QVERIFY2(atOne > 0 && shown > 0, "no painted text to measure");
    QVERIFY2(shown <= atOne * 1.1,
             qPrintable(QStringLiteral("blurred text: edges %1 px wide against %2 at 1x")
                            .arg(shown, 0, 'f', 2)
                            .arg(atOne, 0, 'f', 2)));
}

// The window on the screen and its picture as drawn, at the scale this run asks for: the same
// window and picture in logical pixels, scale times as many device pixels. Saves the shot.
std::pair<Scaled, Scaled> shots(PictureForm &form, const QSize &window, const QSize &picture,
                                const QString &name)
{
    const qreal scale = requestedScale();
    const Scaled screen = shot(form);
    const Scaled drawn = drawnPicture(form);
    [&] {
        QCOMPARE(screen.scale, scale);
        QCOMPARE(form.size(), window);
        QCOMPARE(screen.image.size(), (QSizeF(window) * scale).toSize());
        save(screen.image, shotName(name, scale));
        QCOMPARE(form.picture().size(), picture);
        QCOMPARE(drawn.image.size(),
                 QSize(qCeil(picture.width() * scale), qCeil(picture.height() * scale)));
    }();
    return {screen, drawn};
}

// Drawn unscaled: device pixel for device pixel, from the picture made for this scale.
void verifyDrawnAsIs(const Scaled &screen, const Scaled &picture, const QList<QPoint> &points)
{
    for (const QPoint &p : points)
        QVERIFY2(distance(screen.at(p), picture.at(p)) <= 4,
                 qPrintable(QStringLiteral("at %1,%2").arg(p.x()).arg(p.y())));
}

} // namespace

class TestSignInShots : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void loginWindow();
    void regUserWindow();
    void pictureAtEveryRatio_data();
    void pictureAtEveryRatio();

private:
    SignInFixture m_fixture;
};

void TestSignInShots::init()
{
    closeAllWindows();
    m_fixture.context.renewProgramFolder();
}

void TestSignInShots::cleanup()
{
    closeAllWindows();
}

void TestSignInShots::loginWindow()
{
    namespace L = layout::login;
    Login &login = m_fixture.flow.login(); // its load attaches the skin
    const auto [image, picture] = shots(login, {574, 361}, {574, 344}, QStringLiteral("login"));
    if (QTest::currentTestFailed())
        return;

    // The picture is drawn unscaled from the corner; below it, the button face of the skin.
    verifyDrawnAsIs(image, picture,
                    {QPoint(0, 0), QPoint(40, 70), QPoint(300, 120), QPoint(573, 343),
                     QPoint(10, 300), QPoint(560, 236)});
    QCOMPARE(image.at(300, 352), login.palette().color(QPalette::Button));
    // The label of the user name is as sharp as at 1x.
    const QRect uname = L::Uname.pixels();
    verifySharpText(image, login.picture(),
                    QRect(8, uname.top(), uname.left() - 14, uname.height()));

    // Each box lies on its dark field, framed in gold just outside it.
    for (const QRect &box : {L::Uname.pixels(), L::Upass.pixels()}) {
        for (const QPoint &p : corners(box, 1))
            QVERIFY2(isDark(picture.at(p)), qPrintable(picture.at(p).name()));
        for (const QPoint &p : ring(box, 2) + ring(box, 3)) {
            QVERIFY2(isGold(picture.at(p)), qPrintable(picture.at(p).name()));
            QVERIFY2(isGold(image.at(p)), qPrintable(image.at(p).name()));
        }
        verifyGreyBox(image, box);
    }
    // The sign-in face fills its click area, and stops at its edges.
    const QRect loginBtn = L::LoginBtn.pixels();
    QCOMPARE(login.signInArea()->geometry(), loginBtn);
    for (const QPoint &p : corners(loginBtn, 4))
        QVERIFY(isGold(picture.at(p)));
    for (const QPoint &p : corners(loginBtn, -4))
        QVERIFY(!isGold(picture.at(p)));
    // The sign-up panel is framed along its click area, its round face at the right.
    const QRect regBtn = L::RegBtn.pixels();
    QCOMPARE(login.signUpArea()->geometry(), regBtn);
    QVERIFY(nearGold(picture, QPoint(regBtn.center().x(), regBtn.top() + 1)));
    QVERIFY(nearGold(picture, QPoint(regBtn.center().x(), regBtn.bottom() - 1)));
    QVERIFY(nearGold(picture, QPoint(regBtn.left() + 1, regBtn.center().y())));
    QVERIFY(isGold(picture.at(regBtn.right() - regBtn.height() / 2 - 4, regBtn.top() + 8)));
    QVERIFY(!isGold(picture.at(regBtn.center().x(), regBtn.bottom() + 5)));
    // The toggle's box is framed, and its words stand to its right.
    const QRect tick = L::RemUser.pixels();
    QCOMPARE(login.rememberToggle()->geometry(), tick);
    for (const QPoint &p : ring(tick, 2) + ring(tick, 3))
        QVERIFY(isGold(picture.at(p)));
    int light = 0;
    for (int x = tick.right() + 6; x < tick.right() + 60; ++x)
        for (int y = tick.top(); y <= tick.bottom(); ++y)
            light += picture.at(x, y).lightness() > 150 ? 1 : 0;
    QVERIFY2(light > 20, "no words beside the toggle");
    QCOMPARE(image.at(tick.left() + 1, tick.top() + 1),
             login.palette().color(QPalette::Button)); // opaque label in the button face
}

void TestSignInShots::regUserWindow()
{
    namespace R = layout::reguser;
    RegUser &form = m_fixture.flow.regUser();
    const auto [image, picture] = shots(form, {366, 418}, {368, 420}, QStringLiteral("reguser"));
    if (QTest::currentTestFailed())
        return;

    // Drawn unscaled: its last two columns and rows fall outside the window.
    verifyDrawnAsIs(
        image, picture,
        {QPoint(0, 0), QPoint(30, 30), QPoint(183, 120), QPoint(365, 417), QPoint(20, 330)});
    // The heading is as sharp as at 1x.
    verifySharpText(image, form.picture(), QRect(114, 108, 140, 30));

    for (const QRect &box :
         {R::Uname.pixels(), R::Upass.pixels(), R::CfgPass.pixels(), R::UInfo.pixels()}) {
        for (const QPoint &p : ring(box, 2) + ring(box, 3)) {
            QVERIFY2(isGold(picture.at(p)), qPrintable(picture.at(p).name()));
            QVERIFY2(isGold(image.at(p)), qPrintable(image.at(p).name()));
        }
        QVERIFY(picture.at(box.left() + 1, box.top() + 1).lightness() > 230);
        // A label to its left, in dark ink.
        int ink = 0;
        for (int x = 4; x < box.left() - 6; ++x)
            for (int y = box.top(); y <= box.bottom(); ++y)
                ink += picture.at(x, y).lightness() < 120 ? 1 : 0;
        QVERIFY2(ink > 20, "no label left of a box");
        verifyGreyBox(image, box);
    }
    // Red hints right of the first three boxes and the red note under the fourth.
    auto redIn = [&picture = picture](const QRect &r) {
        int red = 0;
        for (int x = r.left(); x <= r.right(); ++x)
            for (int y = r.top(); y <= r.bottom(); ++y) {
                const QColor c = picture.at(x, y);
                red += c.red() > c.green() + 60 && c.red() > c.blue() + 60 ? 1 : 0;
            }
        return red;
    };
    for (const QRect &box : {R::Uname.pixels(), R::Upass.pixels(), R::CfgPass.pixels()})
        QVERIFY(redIn(QRect(box.right() + 4, box.top(), 366 - box.right() - 6, box.height())) > 10);
    QVERIFY(redIn(QRect(0, R::UInfo.pixels().bottom() + 4, 366, 24)) > 30);

    const QRect btnReg = R::BtnReg.pixels();
    QCOMPARE(form.signUpArea()->geometry(), btnReg);
    for (const QPoint &p : corners(btnReg, 4))
        QVERIFY(isGold(picture.at(p)));
    for (const QPoint &p : corners(btnReg, -4))
        QVERIFY(!isGold(picture.at(p)));
    const QRect back = R::BackLogin.pixels();
    QCOMPARE(form.backArea()->geometry(), back);
    int words = 0;
    for (int x = back.left(); x <= back.right(); ++x)
        for (int y = back.top(); y <= back.bottom(); ++y)
            words += picture.at(x, y).blue() > picture.at(x, y).red() + 40 ? 1 : 0;
    QVERIFY2(words > 30, "no words under the back area");
}

void TestSignInShots::pictureAtEveryRatio_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QSize>("devicePixels");
    QTest::newRow("1x") << 1.0 << QSize(368, 420);
    QTest::newRow("1.25x, its own rendering") << 1.25 << QSize(460, 525);
    QTest::newRow("1.5x, its own rendering") << 1.5 << QSize(552, 630);
    QTest::newRow("1.75x, from 2x") << 1.75 << QSize(644, 735);
    QTest::newRow("2x, its own rendering") << 2.0 << QSize(736, 840);
    QTest::newRow("3x, from 2x") << 3.0 << QSize(1104, 1260);
}

// Whatever the ratio, the picture drawn covers the same logical pixels, one device pixel each.
void TestSignInShots::pictureAtEveryRatio()
{
    QFETCH(qreal, ratio);
    QFETCH(QSize, devicePixels);
    RegUser &form = m_fixture.flow.regUser();
    const QPixmap drawn = form.pictureAt(ratio);
    QCOMPARE(drawn.size(), devicePixels);
    QCOMPARE(drawn.devicePixelRatio(), ratio);
    QCOMPARE(drawn.deviceIndependentSize().toSize(), QSize(368, 420));
    // The picture itself, not an empty or stretched-from-nothing one: its banner is dark blue.
    const QColor banner = drawn.toImage().pixelColor(qRound(300 * ratio), qRound(80 * ratio));
    QVERIFY2(banner.blue() > banner.red() && banner.lightness() < 80, qPrintable(banner.name()));
}

int main(int argc, char *argv[])
{
    prepareEnvironment();
    prepareFormsEnvironment();
    QApplication app(argc, argv);
    TestSignInShots t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_signinshots.moc"
