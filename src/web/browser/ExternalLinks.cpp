// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "ExternalLinks.h"

#include <QSet>
#include <QUrl>
#include <QWebEngineUrlScheme>

namespace kelvo {
namespace {

constexpr qsizetype LineLength = 64; // an address has no blanks to wrap at
constexpr qsizetype ShownLength = 1024;

QString brokenIntoLines(const QString &text)
{
    QStringList lines;
    for (qsizetype at = 0; at < text.size(); at += LineLength)
        lines << text.mid(at, LineLength);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

const QString OpenButton = QStringLiteral("打开");
const QString CancelButton = QStringLiteral("取消");

bool IsProgramAddress(const QUrl &url)
{
    // What the browser engine loads or handles itself.
    static const QSet<QString> own = {
        QStringLiteral("http"),         QStringLiteral("https"),      QStringLiteral("about"),
        QStringLiteral("data"),         QStringLiteral("blob"),       QStringLiteral("file"),
        QStringLiteral("filesystem"),   QStringLiteral("javascript"), QStringLiteral("ws"),
        QStringLiteral("wss"),          QStringLiteral("qrc"),        QStringLiteral("chrome"),
        QStringLiteral("chrome-error"), QStringLiteral("devtools"),   QStringLiteral("view-source"),
        QStringLiteral("mailto"),
    };
    const QString scheme = url.scheme();
    if (scheme.isEmpty() || own.contains(scheme))
        return false;
    return QWebEngineUrlScheme::schemeByName(scheme.toLatin1()).name().isEmpty();
}

QString ProgramAddressQuestion(const QUrl &url)
{
    // Encoded, so no invisible or right-to-left character can disguise the address.
    QString address = url.toString(QUrl::FullyEncoded);
    if (address.size() > ShownLength)
        address = address.left(ShownLength) + QStringLiteral("…");
    return QStringLiteral("网页要用其他程序打开“%1”类型的地址：\n%2\n是否打开？")
        .arg(url.scheme(), brokenIntoLines(address));
}

} // namespace kelvo
