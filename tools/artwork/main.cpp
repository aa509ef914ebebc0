#include "IconArt.h"
#include "LoginArt.h"
#include "RegUserArt.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QTextStream>

namespace {

bool save(const QImage &image, const QString &path, const char *format, int quality = -1)
{
    if (image.save(path, format, quality))
        return true;
    QTextStream(stderr) << "cannot write " << path << '\n';
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        QTextStream(stderr) << "usage: kelvo-artwork <src/resources folder>\n";
        return 2;
    }
    if (!QFontDatabase::families().contains(QStringLiteral("WenQuanYi Zen Hei"))) {
        QTextStream(stderr) << "the font WenQuanYi Zen Hei is missing (fonts-wqy-zenhei)\n";
        return 1;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    out.mkpath(QStringLiteral("icons"));
    out.mkpath(QStringLiteral("pictures"));

    bool ok = true;
    for (int size : {16, 32, 48, 64, 128, 256})
        ok &= save(art::programIcon(size),
                   out.filePath(QStringLiteral("icons/kelvo-%1.png").arg(size)), "PNG");
    ok &= save(art::loginPicture(), out.filePath(QStringLiteral("pictures/login.jpg")), "JPG", 92);
    ok &= save(art::regUserPicture(), out.filePath(QStringLiteral("pictures/reguser.jpg")), "JPG",
               92);
    return ok ? 0 : 1;
}
