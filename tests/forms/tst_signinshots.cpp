#include "FormsFixture.h"
#include "TestEnvironment.h"

#include "forms/ClickArea.h"
#include "forms/FormRef.h"
#include "forms/Login.h"
#include "forms/RegUser.h"
#include "forms/SignInLayout.h"
#include "forms/ToggleLabel.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QScreen>
#include <QtTest>

#include <memory>

using namespace kelvo;
using namespace kelvo::test;

namespace {

// What the window shows on the screen (Xvfb), or what it paints (offscreen).
QImage shot(QWidget &window)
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
    return image.convertToFormat(QImage::Format_RGB32);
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
bool nearGold(const QImage &image, const QPoint &p)
{
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy) {
            const QColor c = image.pixelColor(p + QPoint(dx, dy));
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
void verifyGreyBox(const QImage &image, const QRect &box)
{
    const QColor inside = image.pixelColor(box.left() + box.width() * 3 / 4, box.center().y());
    QVERIFY2(distance(inside, QColor(224, 224, 224)) <= 3, qPrintable(inside.name()));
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

private:
    std::unique_ptr<ProgramDir> m_programDir;
};

void TestSignInShots::init()
{
    closeAllWindows();
    m_programDir = std::make_unique<ProgramDir>();
}

void TestSignInShots::cleanup()
{
    closeAllWindows();
    m_programDir.reset();
}

void TestSignInShots::loginWindow()
{
    namespace L = layout::login;
    Login &login = FormRef<Login>::get(); // its load attaches the skin
    const QImage image = shot(login);
    QCOMPARE(image.size(), QSize(574, 361));
    save(image, QStringLiteral("login.png"));
    const QImage picture = login.picture().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(picture.size(), QSize(574, 344));

    // The picture is drawn unscaled from the corner; below it, the button face of the skin.
    for (const QPoint &p : {QPoint(0, 0), QPoint(40, 70), QPoint(300, 120), QPoint(573, 343),
                            QPoint(10, 300), QPoint(560, 236)})
        QVERIFY2(distance(image.pixelColor(p), picture.pixelColor(p)) <= 4,
                 qPrintable(QStringLiteral("at %1,%2").arg(p.x()).arg(p.y())));
    QCOMPARE(image.pixelColor(300, 352), login.palette().color(QPalette::Button));

    // Each box lies on its dark field, framed in gold just outside it.
    for (const QRect &box : {L::Uname.pixels(), L::Upass.pixels()}) {
        for (const QPoint &p : corners(box, 1))
            QVERIFY2(isDark(picture.pixelColor(p)), qPrintable(picture.pixelColor(p).name()));
        for (const QPoint &p : ring(box, 2) + ring(box, 3))
            QVERIFY2(isGold(picture.pixelColor(p)), qPrintable(picture.pixelColor(p).name()));
        verifyGreyBox(image, box);
    }
    // The sign-in face fills its click area, and stops at its edges.
    const QRect loginBtn = L::LoginBtn.pixels();
    QCOMPARE(login.LoginBtn()->geometry(), loginBtn);
    for (const QPoint &p : corners(loginBtn, 4))
        QVERIFY(isGold(picture.pixelColor(p)));
    for (const QPoint &p : corners(loginBtn, -4))
        QVERIFY(!isGold(picture.pixelColor(p)));
    // The sign-up panel is framed along its click area, its round face at the right.
    const QRect regBtn = L::RegBtn.pixels();
    QCOMPARE(login.RegBtn()->geometry(), regBtn);
    QVERIFY(nearGold(picture, QPoint(regBtn.center().x(), regBtn.top() + 1)));
    QVERIFY(nearGold(picture, QPoint(regBtn.center().x(), regBtn.bottom() - 1)));
    QVERIFY(nearGold(picture, QPoint(regBtn.left() + 1, regBtn.center().y())));
    QVERIFY(isGold(picture.pixelColor(regBtn.right() - regBtn.height() / 2 - 4, regBtn.top() + 8)));
    QVERIFY(!isGold(picture.pixelColor(regBtn.center().x(), regBtn.bottom() + 5)));
    // The toggle's box is framed, and its words stand to its right.
    const QRect tick = L::RemUser.pixels();
    QCOMPARE(login.RemUser()->geometry(), tick);
    for (const QPoint &p : ring(tick, 2) + ring(tick, 3))
        QVERIFY(isGold(picture.pixelColor(p)));
    int light = 0;
    for (int x = tick.right() + 6; x < tick.right() + 60; ++x)
        for (int y = tick.top(); y <= tick.bottom(); ++y)
            light += picture.pixelColor(x, y).lightness() > 150 ? 1 : 0;
    QVERIFY2(light > 20, "no words beside the toggle");
    QCOMPARE(image.pixelColor(tick.left() + 1, tick.top() + 1),
             login.palette().color(QPalette::Button)); // opaque label in the button face
}

void TestSignInShots::regUserWindow()
{
    namespace R = layout::reguser;
    RegUser &form = FormRef<RegUser>::get();
    const QImage image = shot(form);
    QCOMPARE(image.size(), QSize(366, 418));
    save(image, QStringLiteral("reguser.png"));
    const QImage picture = form.picture().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(picture.size(), QSize(368, 420));

    // Drawn unscaled: its last two columns and rows fall outside the window.
    for (const QPoint &p :
         {QPoint(0, 0), QPoint(30, 30), QPoint(183, 120), QPoint(365, 417), QPoint(20, 330)})
        QVERIFY2(distance(image.pixelColor(p), picture.pixelColor(p)) <= 4,
                 qPrintable(QStringLiteral("at %1,%2").arg(p.x()).arg(p.y())));

    for (const QRect &box :
         {R::Uname.pixels(), R::Upass.pixels(), R::CfgPass.pixels(), R::UInfo.pixels()}) {
        for (const QPoint &p : ring(box, 2) + ring(box, 3))
            QVERIFY2(isGold(picture.pixelColor(p)), qPrintable(picture.pixelColor(p).name()));
        QVERIFY(picture.pixelColor(box.left() + 1, box.top() + 1).lightness() > 230);
        // A label to its left, in dark ink.
        int ink = 0;
        for (int x = 4; x < box.left() - 6; ++x)
            for (int y = box.top(); y <= box.bottom(); ++y)
                ink += picture.pixelColor(x, y).lightness() < 120 ? 1 : 0;
        QVERIFY2(ink > 20, "no label left of a box");
        verifyGreyBox(image, box);
    }
    // Red hints right of the first three boxes and the red note under the fourth.
    auto redIn = [&picture](const QRect &r) {
        int red = 0;
        for (int x = r.left(); x <= r.right(); ++x)
            for (int y = r.top(); y <= r.bottom(); ++y) {
                const QColor c = picture.pixelColor(x, y);
                red += c.red() > c.green() + 60 && c.red() > c.blue() + 60 ? 1 : 0;
            }
        return red;
    };
    for (const QRect &box : {R::Uname.pixels(), R::Upass.pixels(), R::CfgPass.pixels()})
        QVERIFY(redIn(QRect(box.right() + 4, box.top(), 366 - box.right() - 6, box.height())) > 10);
    QVERIFY(redIn(QRect(0, R::UInfo.pixels().bottom() + 4, 366, 24)) > 30);

    const QRect btnReg = R::BtnReg.pixels();
    QCOMPARE(form.BtnReg()->geometry(), btnReg);
    for (const QPoint &p : corners(btnReg, 4))
        QVERIFY(isGold(picture.pixelColor(p)));
    for (const QPoint &p : corners(btnReg, -4))
        QVERIFY(!isGold(picture.pixelColor(p)));
    const QRect back = R::BackLogin.pixels();
    QCOMPARE(form.BackLogin()->geometry(), back);
    int words = 0;
    for (int x = back.left(); x <= back.right(); ++x)
        for (int y = back.top(); y <= back.bottom(); ++y)
            words += picture.pixelColor(x, y).blue() > picture.pixelColor(x, y).red() + 40 ? 1 : 0;
    QVERIFY2(words > 30, "no words under the back area");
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
