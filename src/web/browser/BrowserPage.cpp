// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "BrowserPage.h"

#include "AppContext.h"
#include "BrowserEngine.h"
#include "BrowserLogging.h"
#include "CertificateTrust.h"
#include "compat/PageCompat.h"
#include "ExternalLinks.h"
#include "MessagePresenter.h"
#include "PageProxyCredentials.h"
#include "service/Texts.h"
#include "UserActions.h"

#include <QAuthenticator>
#include <QGuiApplication>
#include <QPalette>
#include <QPointer>
#include <QTimer>
#include <QWebEngineCertificateError>
#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNavigationRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <utility>

namespace kelvo {
namespace {

// A link follows the user's click or key at once; a page's own navigation later is its own.
constexpr int LinkSpanMs = 3000;

QString noticePage(const QString &message, const QUrl &retry)
{
    // In the skin's colours, as the windows around it. The line on the retry by itself goes
    // under the notice, or beside it where one line is all there is (the news strip).
    const QPalette palette = QGuiApplication::palette();
    const QString href = retry.toString(QUrl::FullyEncoded).toHtmlEscaped();
    return QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title>"
                          "<style>html{background:%4;color:%5}a{color:%6}"
                          "body{margin:4px;font-size:14px}p{margin:6px 0 0}"
                          "@media (max-height:48px){p{display:inline;margin:0 0 0 1em}}</style>"
                          "</head><body>%1 <a href=\"%2\">%3</a><p>%7</p></body></html>")
        .arg(message.toHtmlEscaped(), href, Texts::RetryLink,
             palette.color(QPalette::Window).name(), palette.color(QPalette::WindowText).name(),
             palette.color(QPalette::Link).name(), Texts::AutoRetryLine.toHtmlEscaped());
}

} // namespace

BrowserPage::BrowserPage(BrowserEngine &engine, QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent), m_engine(engine),
      m_proxyCredentials(new PageProxyCredentials(engine.context().network(), this)),
      m_dialogs([&context = engine.context()] { return context.now().toMSecsSinceEpoch(); })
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
    connect(this, &QWebEnginePage::newWindowRequested, this, &BrowserPage::openNewWindow);
    connect(this, &QWebEnginePage::navigationRequested, this, &BrowserPage::onNavigationRequested);
    connect(this, &QWebEnginePage::renderProcessTerminated, this,
            &BrowserPage::onRenderProcessTerminated);
    connect(this, &QWebEnginePage::certificateError, this, &BrowserPage::onCertificateError);
    connect(this, &QWebEnginePage::proxyAuthenticationRequired, m_proxyCredentials,
            &PageProxyCredentials::answer);
    connect(m_proxyCredentials, &PageProxyCredentials::credentialsGiven, this,
            &BrowserPage::onProxyCredentialsGiven);
    // The load under way has replaced the page shown.
    connect(this, &QWebEnginePage::urlChanged, this, [this] { m_loadingUrl.clear(); });
}

QString BrowserPage::unreachableNotice(const QUrl &failed)
{
    return noticePage(Texts::MsgUnreachable, failed);
}

QString BrowserPage::untrustedNotice(const QUrl &failed)
{
    return noticePage(Texts::MsgCertificateRefused.arg(failed.host()), failed);
}

QString BrowserPage::stoppedNotice(const QUrl &shown)
{
    return noticePage(Texts::MsgPageStopped, shown);
}

void BrowserPage::navigate(const QWebEngineHttpRequest &request)
{
    ++m_navigation;
    // The user's choice of a page opens the gate again; trying a page again does not.
    if (!m_tryingAgain)
        m_dialogs.reset();
    leaveNotice();
    m_retryWhenFailed = false;
    load(request);
}

void BrowserPage::setLinkTarget(QWebEnginePage *target, UserActions *userInput)
{
    m_linkTarget = target;
    m_userInput = userInput;
}

void BrowserPage::setRetryHandler(std::function<bool(const QUrl &failed)> handler)
{
    m_retryHandler = std::move(handler);
}

void BrowserPage::retry(Initiative initiative)
{
    if (m_failedUrl.isValid()) {
        tryAgain(m_failedUrl, m_notice, initiative);
        return;
    }
    m_nextLoad = initiative;
    triggerAction(QWebEnginePage::Reload);
}

void BrowserPage::tryAgain(const QUrl &failed, Notice notice, Initiative initiative)
{
    m_nextLoad = initiative;
    leaveNotice();
    const bool again = std::exchange(m_tryingAgain, true);
    const bool handled = notice != Notice::Stopped && m_retryHandler && m_retryHandler(failed);
    m_tryingAgain = again;
    if (!handled)
        load(failed);
}

bool BrowserPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    // Accepting it would hand the address to the desktop at once; the user decides first.
    if (IsProgramAddress(url)) {
        m_engine.offerProgramAddress(QWebEngineView::forPage(this), url);
        return false;
    }
    // The notice's link tries again as F5 does, after the browser's own call (whose refused
    // navigation reports a start that ends the notice's state).
    if (isMainFrame && type == NavigationTypeLinkClicked && m_failedUrl.isValid() &&
        url == m_failedUrl) {
        const quint64 navigation = m_navigation;
        QTimer::singleShot(0, this, [this, navigation, url, notice = m_notice] {
            if (navigation == m_navigation)
                tryAgain(url, notice, Initiative::User);
        });
        return false;
    }
    if (isMainFrame) {
        ++m_navigation;
        // A navigation of the page's own (a link, a script, history) is never the user's
        // request to us; a redirect goes on as the load it continues. The user's lasts until
        // its load ends.
        if (isWebAddress(url) && type != NavigationTypeRedirect)
            m_proxyCredentials->setInitiative(std::exchange(m_nextLoad, Initiative::Automatic));
    }
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

void BrowserPage::leaveNotice()
{
    m_noticeStands = false;
    m_noticeLoading = false;
}

void BrowserPage::onLoadingChanged(const QWebEngineLoadingInfo &info)
{
    const QUrl url = info.url();
    // The notice stands once its own page has ended: a load started before would run inside
    // it, and the browser would report no start of its own for that.
    if (!isWebAddress(url) && info.status() != QWebEngineLoadingInfo::LoadStartedStatus &&
        std::exchange(m_noticeLoading, false)) {
        m_noticeStands = true;
        emit noticeShown();
    }
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        m_loadingUrl = url;
        if (isWebAddress(url)) {
            m_failedUrl.clear();
            leaveNotice();
            m_proxyCredentials->loadStarted();
        }
        return;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        m_loadingUrl.clear();
        m_retryWhenFailed = false;
        if (isWebAddress(url)) {
            m_proxyCredentials->setInitiative(Initiative::Automatic);
            // A page stands, whether or not the browser reported its start.
            m_failedUrl.clear();
            leaveNotice();
            qCDebug(lcBrowser).noquote() << "loaded" << loggedAddress(url);
        }
        return;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        m_loadingUrl.clear();
        if (isWebAddress(url))
            m_proxyCredentials->setInitiative(Initiative::Automatic);
        return;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        m_loadingUrl.clear();
        if (isWebAddress(url))
            m_proxyCredentials->setInitiative(Initiative::Automatic);
        break;
    }
    if (!isWebAddress(url))
        return;
    // A missing page (an HTTP status) is shown as the service sent it; only an address that
    // could not be reached at all gets the notice. A proxy that still asks for credentials
    // (407) kept the service out of reach: its own page is not the service's.
    constexpr int ProxyAuthenticationRequired = 407;
    if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain &&
        info.errorCode() != ProxyAuthenticationRequired) {
        qCDebug(lcBrowser).noquote()
            << loggedAddress(url) << "answered with status" << info.errorCode();
        return;
    }
    qCWarning(lcBrowser).noquote()
        << loggedAddress(url) << "not loaded:" << info.errorString()
        << QStringLiteral("(%1 %2)").arg(int(info.errorDomain())).arg(info.errorCode());
    showNoticeLater(info.errorDomain() == QWebEngineLoadingInfo::CertificateErrorDomain
                        ? Notice::Untrusted
                        : Notice::Unreachable,
                    url);
}

void BrowserPage::onCertificateError(const QWebEngineCertificateError &error)
{
    const QString host = error.url().host();
    // The browser asks NSS, which knows the authorities of its own list and not the system's
    // store. An authority unknown to it alone is no fault where the system's store vouches for
    // the chain as the transfers judge it; every other fault is refused.
    QWebEngineCertificateError decision = error;
    if (error.type() == QWebEngineCertificateError::CertificateAuthorityInvalid &&
        error.isOverridable()) {
        const QString refusal = storeRefusal(error.certificateChain(), host);
        if (refusal.isEmpty()) {
            qCDebug(lcBrowser).noquote()
                << "certificate of" << host << "trusted by the system's store";
            decision.acceptCertificate();
            return;
        }
        qCWarning(lcBrowser).noquote()
            << "certificate of" << host << "refused: the system's store says" << refusal;
    } else {
        qCWarning(lcBrowser).noquote()
            << "certificate of" << host << "refused:" << error.description()
            << QStringLiteral("(%1)").arg(int(error.type()));
    }
    decision.rejectCertificate();
}

void BrowserPage::onProxyCredentialsGiven()
{
    // The load refused for want of them goes again, once it has reported its end.
    if (m_failedUrl.isValid() && m_notice != Notice::Stopped)
        tryAgain(m_failedUrl, m_notice, Initiative::Automatic);
    else
        m_retryWhenFailed = true;
}

bool BrowserPage::isWebAddress(const QUrl &url)
{
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

QWidget *BrowserPage::dialogParent() const
{
    QWidget *view = QWebEngineView::forPage(this);
    return view ? view->window() : nullptr;
}

PageDialogAnswer BrowserPage::pageDialog(PageDialogKind kind, const QString &text,
                                         const QString &defaultText)
{
    if (!m_dialogs.mayShow())
        return {kind == PageDialogKind::Alert, {}};
    PageDialogAnswer answer =
        m_engine.context().messages().pageDialog(dialogParent(), kind, text, defaultText);
    m_dialogs.answered();
    return answer;
}

void BrowserPage::javaScriptAlert(const QUrl &, const QString &msg)
{
    pageDialog(PageDialogKind::Alert, msg, {});
}

bool BrowserPage::javaScriptConfirm(const QUrl &, const QString &msg)
{
    return pageDialog(PageDialogKind::Confirm, msg, {}).accepted;
}

bool BrowserPage::javaScriptPrompt(const QUrl &securityOrigin, const QString &msg,
                                   const QString &defaultValue, QString *result)
{
    // The old pages' layer asks through prompt(); it is no box of the page's.
    if (m_compat) {
        if (const std::optional<QString> answer =
                m_compat->answer(securityOrigin, msg, defaultValue)) {
            if (result)
                *result = *answer;
            return true;
        }
    }
    const PageDialogAnswer answer = pageDialog(PageDialogKind::Prompt, msg, defaultValue);
    if (answer.accepted && result)
        *result = answer.text;
    return answer.accepted;
}

void BrowserPage::showNoticeLater(Notice notice, const QUrl &failed)
{
    const quint64 navigation = m_navigation;
    // Not from inside the browser's own report of the failure: start the notice afterwards.
    QTimer::singleShot(0, this, [this, notice, failed, navigation] {
        if (navigation != m_navigation)
            return;
        // The proxy's credentials came meanwhile: the address goes again instead.
        if (m_retryWhenFailed && notice == Notice::Unreachable) {
            m_retryWhenFailed = false;
            tryAgain(failed, notice, Initiative::Automatic);
            return;
        }
        setHtml(notice == Notice::Unreachable ? unreachableNotice(failed)
                : notice == Notice::Untrusted ? untrustedNotice(failed)
                                              : stoppedNotice(failed));
        m_failedUrl = failed;
        m_notice = notice;
        m_noticeStands = false;
        m_noticeLoading = true;
    });
}

void BrowserPage::openNewWindow(QWebEngineNewWindowRequest &request)
{
    const QUrl url = request.requestedUrl();
    if (isWebAddress(url)) {
        QWebEnginePage *page = m_linkTarget ? m_linkTarget.data() : this;
        page->load(url);
    } else if (request.isUserInitiated() && IsProgramAddress(url)) {
        m_engine.offerProgramAddress(QWebEngineView::forPage(this), url);
    }
}

void BrowserPage::onNavigationRequested(QWebEngineNavigationRequest &request)
{
    if (!m_linkTarget || !request.isMainFrame() || !isWebAddress(request.url()) ||
        request.navigationType() != QWebEngineNavigationRequest::LinkClickedNavigation)
        return;
    // The notice's link tries this page's own address again, here.
    if (m_failedUrl.isValid() && request.url() == m_failedUrl)
        return;
    // The browser counts a script's navigation as a link too: the page turning to its next
    // page by itself stays here.
    if (!m_userInput || !m_userInput->take(this, LinkSpanMs))
        return;
    request.reject();
    const QUrl url = request.url();
    QTimer::singleShot(0, m_linkTarget, [target = m_linkTarget, url] { target->load(url); });
}

void BrowserPage::onRenderProcessTerminated(RenderProcessTerminationStatus status, int exitCode)
{
    if (status == NormalTerminationStatus)
        return;
    // While a notice is shown, it stands for the address that it offers to try again. A page on
    // its way that has not replaced the one shown yet is what the user waits for: the notice
    // offers that one (the page shown before is left behind).
    const QUrl shown = m_failedUrl.isValid()    ? m_failedUrl
                       : m_loadingUrl.isValid() ? m_loadingUrl
                                                : url();
    const char *how = status == CrashedTerminationStatus  ? "crashed"
                      : status == KilledTerminationStatus ? "was killed"
                                                          : "ended abnormally";
    qCWarning(lcBrowser).noquote()
        << "the renderer of" << loggedAddress(shown) << how << "with code" << exitCode;
    if (shown.isEmpty())
        return;
    if (m_reloadsAfterStop > 0 && isWebAddress(shown)) {
        --m_reloadsAfterStop;
        const quint64 navigation = m_navigation;
        QTimer::singleShot(0, this, [this, shown, navigation] {
            if (navigation == m_navigation)
                load(shown);
        });
        return;
    }
    showNoticeLater(Notice::Stopped, shown);
}

} // namespace kelvo
