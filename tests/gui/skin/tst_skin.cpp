// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "TestEnvironment.h"

#include "skin/Skin.h"
#include "skin/SkinColour.h"
#include "skin/SkinFile.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QtTest>

using namespace kelvo;

namespace {

// Empty when the resource can't be opened. attach() answers an empty array with NotASkin, so the
// first Applied check of a case would then fail.
QByteArray embeddedSkin()
{
    QFile file(QStringLiteral(":/CUSTOM/101"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Hands over no window, so the style sheet is in place when the call returns and the cases can
// compare it straight away. The case that waits for a first paint calls applySkin itself. The zero
// defaults leave the skin's colours as they are.
SkinResult attach(const QByteArray &data, int hue = 0, int saturation = 0, int brightness = 0)
{
    return applySkin(data, skin::SkinAdjustment{hue, saturation, brightness});
}

// A skin file around the given text, with a correct header and checksum.
QByteArray wrapped(const QString &text)
{
    return skin::WriteSkinFile(text);
}

// A skin file with the given content bytes, header and checksum correct.
QByteArray rawSkin(const QByteArray &content)
{
    // The length has to be given: the literal holds zero bytes, and without it the array would end
    // after the fifth byte. Byte 4 belongs to the version, which the "unknown version" row
    // changes.
    QByteArray out(".SHE\x01\0\0\0", 8);
    const quint32 length = quint32(content.size());
    const quint32 crc = skin::Crc32(content);
    // Lowest byte first, whatever the machine's own order: ten content bytes are written as 0A 00
    // 00 00.
    for (int i = 0; i < 4; ++i)
        out.append(char((length >> (8 * i)) & 0xFF));
    // The checksum covers the content alone. A changed header byte therefore leaves it matching.
    for (int i = 0; i < 4; ++i)
        out.append(char((crc >> (8 * i)) & 0xFF));
    return out + content;
}

const QColor SkinWindow(0x13, 0x29, 0x4d); // navyMid of the embedded skin

} // namespace

// Palette, style and style sheet belong to the application, not to a case, so what one case
// applies would reach the next. Qt Test runs init() before every case and every data row, which
// keeps them independent of their order.
class TestSkin : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void embeddedSkinIsOurs();
    void attachSkinsOpenAndLaterWindows();
    void attachingAgainDoesNotStack();
    void badSkinChangesNothing_data();
    void badSkinChangesNothing();
    void adjustmentsShiftColours_data();
    void adjustmentsShiftColours();
    void adjustmentOutOfRangeIsRefused();
    void styleSheetFollowsTheFirstPaint();

private:
    QPalette m_plainPalette;
    QString m_plainStyleName;
};

void TestSkin::init()
{
    // Every case starts unskinned.
    qApp->setStyleSheet(QString());
    // The sheet is dropped first because Qt wraps the application's style while a sheet is set.
    // The palette then comes from the style underneath.
    QApplication::setPalette(QApplication::style()->standardPalette());
}

void TestSkin::embeddedSkinIsOurs()
{
    const QByteArray data = embeddedSkin();
    QVERIFY(data.startsWith(".SHE"));
    const skin::SkinFileContent content =
        skin::ReadSkinFile(reinterpret_cast<const unsigned char *>(data.constData()), data.size());
    // A failed comparison leaves the function, so the text below is looked at only after a good
    // read.
    QCOMPARE(content.status, skin::SkinFileStatus::Ok);
    QVERIFY(content.text.contains(QLatin1String("[style]")));
}

void TestSkin::attachSkinsOpenAndLaterWindows()
{
    // Shown before the skin is attached, to prove that the new palette reaches windows already
    // open. The label further down is made afterwards and covers the other half.
    QLabel before(QStringLiteral("已打开"));
    before.show();
    QCOMPARE(attach(embeddedSkin()), SkinResult::Applied);
    QCOMPARE(QApplication::palette().color(QPalette::Window), SkinWindow);
    QCOMPARE(before.palette().color(QPalette::Window), SkinWindow);
    QVERIFY(qApp->styleSheet().contains(QLatin1String("QPushButton")));
    QVERIFY(!qApp->styleSheet().contains(QLatin1Char('@'))); // every colour name resolved

    QLabel later(QStringLiteral("后打开"));
    later.show();
    QCOMPARE(later.palette().color(QPalette::Window), SkinWindow);
    // The skin's button face (gold) is what the style sheet paints.
    QPushButton button(QStringLiteral("确定"));
    button.show();
    const QImage face = button.grab().toImage();
    // Three pixels below the top edge, to stay clear of the button's centred text.
    const QColor middle = face.pixelColor(face.width() / 2, 3);
    // A range rather than one exact colour, so shading of the face does no harm. Gold such as
    // #d4af37 passes with red 212 and blue 55, while a plain grey face fails because its red and
    // blue are equal.
    QVERIFY2(middle.red() > 150 && middle.blue() < 170 && middle.red() > middle.blue() + 40,
             qPrintable(middle.name()));
}

void TestSkin::attachingAgainDoesNotStack()
{
    QCOMPARE(attach(embeddedSkin()), SkinResult::Applied);
    const QString sheet = qApp->styleSheet();
    const QPalette palette = QApplication::palette();
    // A QPointer turns null when its object is deleted. The two checks after the loop thus tell a
    // deleted style from one that was merely exchanged.
    QPointer<QStyle> style = QApplication::style();
    // A sheet appended to the old one, or a palette derived from the current one, would drift
    // further with each round and differ from the state after the first attach.
    for (int i = 0; i < 5; ++i)
        QCOMPARE(attach(embeddedSkin()), SkinResult::Applied);
    QCOMPARE(qApp->styleSheet(), sheet);
    QVERIFY(QApplication::palette() == palette);
    QVERIFY(style); // not replaced (and so not leaked or deleted) by attaching again
    QCOMPARE(QApplication::style(), style.data());

    // A second skin replaces the first: nothing of the first one stays behind.
    const QByteArray other = wrapped(QStringLiteral(
        "[colours]\na = #102030\nb = #405060\n[palette]\nWindow = a\nButton = b\n[style]\n"
        "QToolTip { color: @a@; }\n"));
    QCOMPARE(attach(other), SkinResult::Applied);
    // The sheet ends in one newline more than the text of the section did, and the comparison
    // includes it.
    QCOMPARE(qApp->styleSheet(), QStringLiteral("QToolTip { color: #102030; }\n\n"));
    QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(0x10, 0x20, 0x30));
    // The second skin sets only Window and Button. Base must not keep the first skin's value.
    QVERIFY(QApplication::palette().color(QPalette::Base) != palette.color(QPalette::Base));
}

void TestSkin::badSkinChangesNothing_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<SkinResult>("result");
    const QByteArray good = embeddedSkin();
    QByteArray flipped = good;
    // Flips a single bit and leaves the header alone, so only the checksum can tell.
    flipped[good.size() / 2] = char(flipped[good.size() / 2] ^ 0x20);
    QByteArray version = good;
    // The checksum does not cover the header, so this row is refused for its version and not as
    // damaged.
    version[4] = 9;
    QByteArray foreign = good;
    foreign[1] = 'X';
    QTest::newRow("empty") << QByteArray() << SkinResult::NotASkin;
    QTest::newRow("foreign magic") << foreign << SkinResult::NotASkin;
    QTest::newRow("png") << QByteArray("\x89PNG\r\n\x1a\n0000000000") << SkinResult::NotASkin;
    // Ten bytes keep the magic and the version but cut the length field in half. The answer is
    // Damaged because the start is still that of a skin.
    QTest::newRow("header only") << good.left(10) << SkinResult::Damaged;
    QTest::newRow("cut short") << good.left(good.size() - 1) << SkinResult::Damaged;
    // The recorded length has to match exactly: one byte too many is refused just like one too
    // few.
    QTest::newRow("trailing byte") << good + QByteArray(1, '\0') << SkinResult::Damaged;
    QTest::newRow("flipped bit") << flipped << SkinResult::Damaged;
    QTest::newRow("unknown version") << version << SkinResult::UnknownVersion;
    // From here on the header and checksum are right, so the refusal has to come from reading the
    // content.
    QTest::newRow("unknown colour name")
        << wrapped("[colours]\na = #102030\n[palette]\nWindow = a\nButton = zz\n[style]\n")
        << SkinResult::Damaged;
    QTest::newRow("unknown token in style")
        << wrapped("[colours]\na = #102030\n[palette]\nWindow = a\nButton = a\n[style]\n"
                   "QLabel { color: @nope@; }\n")
        << SkinResult::Damaged;
    QTest::newRow("unknown role")
        << wrapped("[colours]\na = #102030\n[palette]\nWindow = a\nButton = a\nGlow = a\n[style]\n")
        << SkinResult::Damaged;
    QTest::newRow("no style section")
        << wrapped("[colours]\na = #102030\n[palette]\nWindow = a\nButton = a\n")
        << SkinResult::Damaged;
    QTest::newRow("bad colour") << wrapped("[colours]\na = #1020\n[palette]\nWindow = a\n[style]\n")
                                << SkinResult::Damaged;
    // Needs rawSkin(), since a QString can't carry these bytes through wrapped(). 0xFF occurs
    // nowhere in valid UTF-8.
    QTest::newRow("not utf-8") << rawSkin(QByteArray("\xff\xfe[style]\n")) << SkinResult::Damaged;
}

void TestSkin::badSkinChangesNothing()
{
    QFETCH(QByteArray, data);
    QFETCH(SkinResult, result);
    // The bad data meets a skin already attached. On an unskinned application, a failure that
    // wrongly reset everything would go unnoticed.
    QCOMPARE(attach(embeddedSkin()), SkinResult::Applied);
    const QString sheet = qApp->styleSheet();
    const QPalette palette = QApplication::palette();
    QCOMPARE(attach(data), result);
    QCOMPARE(qApp->styleSheet(), sheet);
    QVERIFY(QApplication::palette() == palette);
}

void TestSkin::adjustmentsShiftColours_data()
{
    QTest::addColumn<int>("hue");
    QTest::addColumn<int>("saturation");
    QTest::addColumn<int>("brightness");
    QTest::newRow("hue half turn") << 180 << 0 << 0;
    QTest::newRow("hue back") << -90 << 0 << 0;
    QTest::newRow("grey") << 0 << -100 << 0;
    QTest::newRow("brighter") << 0 << 0 << 50;
    QTest::newRow("darker") << 0 << 0 << -50;
}

void TestSkin::adjustmentsShiftColours()
{
    QFETCH(int, hue);
    QFETCH(int, saturation);
    QFETCH(int, brightness);
    QCOMPARE(attach(embeddedSkin(), hue, saturation, brightness), SkinResult::Applied);
    const QColor window = QApplication::palette().color(QPalette::Window);
    // The expected colour comes from the same function the skin code offers, so this shows only
    // that the palette was adjusted. The HSL checks below test the direction of the change by
    // themselves.
    const QColor expected = skin::AdjustColour(SkinWindow, {hue, saturation, brightness});
    QCOMPARE(window, expected);
    QVERIFY(window != SkinWindow);
    const QColor base = SkinWindow.toHsl();
    const QColor now = window.toHsl();
    // Both sides are brought into 0 to 359. The window colour has hue 217; half a turn gives 37,
    // and 37 - 217 + 360 is 180 again. For -90 both sides are 270. The grey row skips this, as
    // QColor gives a colour without saturation the hue -1.
    if (hue != 0)
        QCOMPARE((now.hslHue() - base.hslHue() + 360) % 360, (hue + 360) % 360);
    if (saturation == -100)
        QCOMPARE(now.hslSaturation(), 0);
    if (brightness > 0)
        QVERIFY(now.lightness() > base.lightness());
    if (brightness < 0)
        QVERIFY(now.lightness() < base.lightness());
    // The style sheet's colours move with the palette's.
    QVERIFY(qApp->styleSheet().contains(
        skin::AdjustColour(QColor(0xd4, 0xaf, 0x37), {hue, saturation, brightness}).name()));
}

void TestSkin::adjustmentOutOfRangeIsRefused()
{
    // One step past 180, and below one step past -100, the limits that the rows of
    // adjustmentsShiftColours still pass.
    QCOMPARE(attach(embeddedSkin(), 181, 0, 0), SkinResult::BadAdjustment);
    QCOMPARE(attach(embeddedSkin(), 0, -101, 0), SkinResult::BadAdjustment);
    QCOMPARE(qApp->styleSheet(), QString());
}

// The palette comes at once; the style sheet once the window given has painted, and never
// twice over the same sheet.
void TestSkin::styleSheetFollowsTheFirstPaint()
{
    QWidget window;
    window.resize(200, 100);
    QCOMPARE(applySkin(embeddedSkin(), {}, &window), SkinResult::Applied);
    QCOMPARE(QApplication::palette().color(QPalette::Window), SkinWindow);
    // The window is still hidden and can't paint. Running the events here would expose a sheet
    // that was merely queued instead of tied to the paint.
    QCoreApplication::processEvents();
    QCOMPARE(qApp->styleSheet(), QString()); // not painted yet
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Polled, because the window may count as exposed before its paint has been handled.
    QTRY_VERIFY(qApp->styleSheet().contains(QLatin1String("QPushButton")));

    // A window shown already: the sheet at once.
    qApp->setStyleSheet(QString());
    // No events run between this call and the check, so a sheet that was put off again would fail.
    QCOMPARE(applySkin(embeddedSkin(), {}, &window), SkinResult::Applied);
    QVERIFY(qApp->styleSheet().contains(QLatin1String("QPushButton")));
}

int main(int argc, char *argv[])
{
    // Comes before the QApplication, which reads environment variables while it is constructed.
    test::prepareEnvironment();
    QApplication app(argc, argv);
    TestSkin t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_skin.moc"
