// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "DownloadPolicy.h"

#include "AppContext.h"
#include "MessagePresenter.h"
#include "UserActions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace kelvo {
namespace {

constexpr qsizetype MaxNameBytes = 255; // a file name on Linux

bool isHidden(QChar::Category category)
{
    return category == QChar::Other_Control || category == QChar::Other_Format ||
           category == QChar::Separator_Line || category == QChar::Separator_Paragraph;
}

// Shortens the name to its byte limit, keeping a short extension.
QString fitted(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot > 0 && name.size() - dot <= 16 ? name.mid(dot) : QString();
    QString stem = name.left(name.size() - extension.size());
    while (!stem.isEmpty() && (stem + extension).toUtf8().size() > MaxNameBytes)
        stem.chop(stem.size() > 1 && stem.back().isLowSurrogate() ? 2 : 1);
    return stem + extension;
}

} // namespace

const QString DefaultDownloadName = QStringLiteral("下载文件");

QString DownloadFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    return folder;
}

QString PlainDownloadName(const QString &suggested)
{
    QString name;
    // By code point: invisible format characters lie beyond U+FFFF too (tag characters).
    for (const char32_t c : suggested.toUcs4()) {
        if (!isHidden(QChar::category(c)))
            name += c == U'\\' ? QStringView(u"/") : QStringView(QChar::fromUcs4(c));
    }
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    qsizetype start = 0;
    while (start < name.size() && (name[start] == QLatin1Char('.') || name[start].isSpace()))
        ++start;
    name = fitted(name.mid(start).trimmed());
    return name.isEmpty() ? DefaultDownloadName : name;
}

DownloadPolicy::DownloadPolicy(QWebEngineProfile *profile, UserActions *actions,
                               AppContext &context, QObject *parent)
    : QObject(parent), m_actions(actions), m_context(context)
{
    profile->setDownloadPath(DownloadFolder());
    connect(profile, &QWebEngineProfile::downloadRequested, this,
            &DownloadPolicy::onDownloadRequested);
}

void DownloadPolicy::onDownloadRequested(QWebEngineDownloadRequest *download)
{
    // Not accepting here refuses the download.
    if (m_asking)
        return;
    if (!download->isSavePageDownload() && !m_actions->take(download->page()))
        return;
    QWebEngineView *view = download->page() ? QWebEngineView::forPage(download->page()) : nullptr;
    const QPointer<QWebEngineDownloadRequest> guard(download);
    m_asking = true;
    const QString path =
        m_context.messages().savePath(view ? view->window() : nullptr, DownloadFolder(),
                                      PlainDownloadName(download->suggestedFileName()));
    m_asking = false;
    const QFileInfo chosen(path);
    if (!guard || path.isEmpty() || chosen.fileName().isEmpty())
        return;
    // The browser would follow a link standing at the chosen name, and make a file wherever it
    // points. Saving under that name replaces the link itself, as it replaces a file.
    if (chosen.isSymLink() && !QFile::remove(path))
        return;
    download->setDownloadDirectory(chosen.absolutePath());
    download->setDownloadFileName(chosen.fileName());
    download->accept();
}

} // namespace kelvo
