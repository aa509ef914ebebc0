// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "TestEnvironment.h"
#include "widgets/ProgramIcon.h"

#include <QApplication>
#include <QImage>
#include <QtTest>

using namespace kelvo;

// Checks the icon twice for each size: that a file of exactly that size exists, and that the icon
// draws a picture of it.
class TestProgramIcon : public QObject
{
    Q_OBJECT
private slots:
    void everySizeIsDrawn_data();
    void everySizeIsDrawn();
};

void TestProgramIcon::everySizeIsDrawn_data()
{
    QTest::addColumn<int>("size");
    for (int size : {16, 32, 48, 64, 128, 256})
        QTest::addRow("%d", size) << size;
}

void TestProgramIcon::everySizeIsDrawn()
{
    QFETCH(int, size);
    const QIcon icon = programIcon();
    QVERIFY(icon.availableSizes().contains(QSize(size, size)));
    // The file of that size itself, not a scaled neighbour.
    const QImage file(QStringLiteral(":/icons/kelvo-%1.png").arg(size));
    // A missing file loads as a null image of size 0 by 0, so it fails here too.
    QCOMPARE(file.size(), QSize(size, size));
    // The fixed ratio of 1.0 keeps a high-density screen from enlarging the picture.
    const QImage image = icon.pixmap(QSize(size, size), 1.0).toImage();
    QCOMPARE(image.size(), QSize(size, size));
    // Opaque, coloured tile in the middle; the corners are rounded off.
    const QColor centre = image.pixelColor(size / 2, size / 2);
    QCOMPARE(centre.alpha(), 255);
    QVERIFY(centre != QColor(Qt::black));
    // Partly transparent is enough, since smoothing may leave a trace of colour in the corner.
    QVERIFY(image.pixelColor(0, 0).alpha() < 255);
}

int main(int argc, char *argv[])
{
    test::prepareEnvironment();
    QApplication app(argc, argv);
    TestProgramIcon t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_programicon.moc"
