// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// Packs a skin text into the ".SHE" skin file that the program embeds.
//   kelvo-skinpack tools/skin/kelvo-skin.txt src/gui/resources/skin/kelvo.she
#include "skin/SkinFile.h"
#include "skin/SkinTheme.h"

#include <QFile>
#include <QGuiApplication>
#include <QSaveFile>
#include <QTextStream>

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream err(stderr);
    if (argc != 3) {
        err << "usage: kelvo-skinpack <skin text> <skin file>\n";
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        err << "cannot read " << in.fileName() << '\n';
        return 1;
    }
    const QString text = QString::fromUtf8(in.readAll());
    // Refuse to pack what the kit would refuse to attach.
    if (!kelvo::skin::ParseSkinTheme(text, {})) {
        err << in.fileName() << ": not a well-formed skin text\n";
        return 1;
    }
    QSaveFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly) || out.write(kelvo::skin::WriteSkinFile(text)) < 0 ||
        !out.commit()) {
        err << "cannot write " << out.fileName() << '\n';
        return 1;
    }
    return 0;
}
