// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: LicenseRef-Kelvo-Artwork
#include "IconArt.h"
#include "LoginArt.h"
#include "RegUserArt.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QTextStream>

namespace {

// Command-line tool that draws the icons and window pictures and writes them below one output
// folder. It checks arguments, scales and font before it creates a folder or file, then saves six
// icon sizes as PNG and both pictures at each scale as JPG. The exit status is 2 for wrong usage,
// 1 for a missing font or a failed write, and 0 otherwise.
bool save(const QImage &image, const QString &path, const char *format, int quality = -1)
{
    if (image.save(path, format, quality))
        return true;
    QTextStream(stderr) << "cannot write " << path << '\n';
    return false;
}

// login.jpg at 1x, login@2x.jpg, login@1.5x.jpg: the names Qt gives high-resolution variants.
QString pictureName(const QString &base, qreal scale)
{
    if (scale == 1.0)
        return QStringLiteral("pictures/%1.jpg").arg(base);
    // The number is written without trailing zeros, so 1.50 gives @1.5x and 2.0 gives @2x.
    return QStringLiteral("pictures/%1@%2x.jpg").arg(base, QString::number(scale));
}

} // namespace

int main(int argc, char *argv[])
{
    // Set before the application object exists, since Qt picks its platform plugin while
    // constructing it; the tool then runs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Draws the window pictures and the program icon into src/gui/resources/."));
    parser.addHelpOption();
    const QCommandLineOption scaleOption(
        QStringLiteral("scale"),
        QStringLiteral("Draw the pictures at this scale (repeatable; default 1, 1.25, 1.5 and 2, "
                       "the scales the program carries)."),
        QStringLiteral("factor"));
    parser.addOption(scaleOption);
    parser.addPositionalArgument(QStringLiteral("folder"), QStringLiteral("src/resources"));
    parser.process(app);
    // showHelp ends the process, so the code below can count on exactly one folder.
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);

    QList<qreal> scales;
    const QStringList given = parser.values(scaleOption);
    for (const QString &text : given.isEmpty() ? QStringList{"1", "1.25", "1.5", "2"} : given) {
        bool ok = false;
        const qreal scale = text.toDouble(&ok);
        // One bad value stops the run before anything is written, even if the scales before it
        // were good.
        if (!ok || scale < 0.5 || scale > 8) {
            QTextStream(stderr) << "the scale must be a number from 0.5 to 8: " << text << '\n';
            return 2;
        }
        scales << scale;
    }
    // Qt would quietly put another font in place of a missing one, and the pictures would come out
    // with different lettering.
    if (!QFontDatabase::families().contains(QStringLiteral("WenQuanYi Zen Hei"))) {
        QTextStream(stderr) << "the font WenQuanYi Zen Hei is missing (fonts-wqy-zenhei)\n";
        return 1;
    }
    const QDir out(parser.positionalArguments().constFirst());
    out.mkpath(QStringLiteral("icons"));
    out.mkpath(QStringLiteral("pictures"));

    bool ok = true;
    for (int size : {16, 32, 48, 64, 128, 256})
        ok &= save(art::programIcon(size),
                   out.filePath(QStringLiteral("icons/kelvo-%1.png").arg(size)), "PNG");
    for (qreal scale : scales) {
        ok &= save(art::loginPicture(scale),
                   out.filePath(pictureName(QStringLiteral("login"), scale)), "JPG", 92);
        ok &= save(art::regUserPicture(scale),
                   out.filePath(pictureName(QStringLiteral("reguser"), scale)), "JPG", 92);
    }
    return ok ? 0 : 1;
}
