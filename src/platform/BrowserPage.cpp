#include "BrowserPage.h"

#include "ExternalLinks.h"
#include "service/SoftConst.h"

#include <QPointer>
#include <QTimer>
#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace kelvo {
namespace {

bool isWebAddress(const QUrl &url)
{
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

} // namespace

BrowserPage::BrowserPage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent)
{
    // Our notice replaces the browser's own error page.
    settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    // A script may open a window only from the user's click, as with any browser's popup
    // blocker: a page that opens windows in a loop would otherwise replace every later page,
    // the user's own choices included.
    settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    // Another program's address reaches acceptNavigationRequest only from the user's click;
    // one that a page opens by itself is dropped by the browser.
    settings()->setUnknownUrlSchemePolicy(
        QWebEngineSettings::AllowUnknownUrlSchemesFromUserInteraction);
    connect(this, &QWebEnginePage::loadingChanged, this, &BrowserPage::onLoadingChanged);
    connect(this, &QWebEnginePage::newWindowRequested, this,
            [this](QWebEngineNewWindowRequest &request) {
                if (isWebAddress(request.requestedUrl()))
                    load(request.requestedUrl());
                else if (request.isUserInitiated() && IsProgramAddress(request.requestedUrl()))
                    OfferProgramAddress(QWebEngineView::forPage(this), request.requestedUrl());
            });
}

QString BrowserPage::unreachableNotice(const QUrl &failed)
{
    const QString href = failed.toString(QUrl::FullyEncoded).toHtmlEscaped();
    return QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title>"
                          "</head><body style=\"margin:4px;font-size:14px\">%1 "
                          "<a href=\"%2\">%3</a></body></html>")
        .arg(SoftConst::MsgUnreachable.toHtmlEscaped(), href, SoftConst::RetryLink);
}

void BrowserPage::navigate(const QWebEngineHttpRequest &request)
{
    ++m_navigation;
    load(request);
}

void BrowserPage::retry()
{
    if (m_failedUrl.isValid())
        load(m_failedUrl);
    else
        triggerAction(QWebEnginePage::Reload);
}

bool BrowserPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    // Accepting it would hand the address to the desktop at once; the user decides first.
    if (IsProgramAddress(url)) {
        OfferProgramAddress(QWebEngineView::forPage(this), url);
        return false;
    }
    if (isMainFrame)
        ++m_navigation;
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

void BrowserPage::onLoadingChanged(const QWebEngineLoadingInfo &info)
{
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus && isWebAddress(info.url()))
        m_failedUrl.clear();
    // A missing page (an HTTP status) is shown as the service sent it; only an address that
    // could not be reached at all gets the notice.
    if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus ||
        info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain ||
        !isWebAddress(info.url()))
        return;
    const QUrl failed = info.url();
    const quint64 navigation = m_navigation;
    // Not from inside the browser's own report of the failure: start the notice afterwards.
    QTimer::singleShot(0, this, [this, failed, navigation] {
        if (navigation != m_navigation)
            return;
        setHtml(unreachableNotice(failed));
        m_failedUrl = failed;
    });
}

} // namespace kelvo
