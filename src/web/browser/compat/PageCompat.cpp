// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "PageCompat.h"

#include "AppContext.h"
#include "browser/BrowserEngine.h"
#include "browser/BrowserLogging.h"
#include "browser/BrowserPage.h"
#include "MessagePresenter.h"
#include "ModalPageDialog.h"
#include "WebTexts.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTimer>
#include <QWebEngineNavigationRequest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

namespace kelvo {
namespace {

const QString ScriptName = QStringLiteral("kelvo-page-compat");

// The script's text, a function that install() calls with the page's configuration.
const QString &layerSource()
{
    static const QString source = [] {
        QFile file(QStringLiteral(":/compat/PageCompat.js"));
        if (!file.open(QIODevice::ReadOnly)) {
            qCWarning(lcBrowser) << "the layer for the service's old pages is missing:"
                                 << file.errorString();
            return QString();
        }
        return QString::fromUtf8(file.readAll());
    }();
    return source;
}

QString newToken()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex());
}

} // namespace

PageCompat::PageCompat(BrowserEngine &engine, BrowserPage *page)
    : QObject(page), m_engine(engine), m_page(page), m_token(newToken())
{
    page->setCompat(this);
    // Each navigation of the main frame asks for another page; the browser may report no start
    // of a load for one that begins while another runs.
    connect(page, &QWebEnginePage::navigationRequested, this,
            [this](QWebEngineNavigationRequest &request) {
                if (request.isMainFrame())
                    pageStarted();
            });
    install();
}

QString PageCompat::originOf(const QUrl &url)
{
    if (!BrowserPage::isWebAddress(url) || url.host().isEmpty())
        return QString();
    QUrl origin;
    origin.setScheme(url.scheme());
    origin.setHost(url.host());
    const int defaultPort = url.scheme() == QLatin1String("https") ? 443 : 80;
    if (url.port() != -1 && url.port() != defaultPort)
        origin.setPort(url.port());
    return origin.toString(QUrl::FullyEncoded);
}

ModalPageDialog *PageCompat::dialog() const
{
    return m_dialog;
}

void PageCompat::setDialogArguments(const QString &json)
{
    m_dialogArguments = json;
    install();
}

void PageCompat::install()
{
    m_origin = originOf(QUrl(m_engine.context().serviceRoot()));
    QWebEngineScriptCollection &scripts = m_page->scripts();
    for (const QWebEngineScript &old : scripts.find(ScriptName))
        scripts.remove(old);
    if (m_origin.isEmpty() || layerSource().isEmpty())
        return;
    QJsonObject config{{QStringLiteral("origin"), m_origin}, {QStringLiteral("token"), m_token}};
    if (m_dialogArguments) {
        config.insert(QStringLiteral("dialogArguments"), m_dialogArguments->isNull()
                                                             ? QJsonValue(QJsonValue::Null)
                                                             : QJsonValue(*m_dialogArguments));
    }
    QWebEngineScript script;
    script.setName(ScriptName);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(layerSource() + QLatin1Char('(') +
                         QString::fromUtf8(QJsonDocument(config).toJson(QJsonDocument::Compact)) +
                         QStringLiteral(");\n"));
    scripts.insert(script);
}

void PageCompat::pageStarted()
{
    // What the user answered belongs to the page that asked.
    m_clipboardRead = ClipboardRead::NotAsked;
    m_favoritesNoted = false;
    // The service's root is read afresh for the next document (tests move it).
    if (originOf(QUrl(m_engine.context().serviceRoot())) != m_origin)
        install();
}

std::optional<QString> PageCompat::answer(const QUrl &securityOrigin, const QString &message,
                                          const QString &payload)
{
    const QString prefix = m_token + QLatin1Char(':');
    if (!message.startsWith(prefix))
        return std::nullopt;
    const QString verb = message.mid(prefix.size());
    // The script serves the service's origin alone; a document of another answers nothing.
    if (m_origin.isEmpty() || originOf(securityOrigin) != m_origin) {
        qCWarning(lcBrowser).noquote()
            << "a call of the old pages' layer from" << loggedAddress(securityOrigin)
            << "dropped: not the service's origin";
        return QString();
    }
    if (verb == QLatin1String("clipboard-read"))
        return readClipboard();
    if (verb == QLatin1String("favorite")) {
        noteFavorites();
        return QString();
    }
    if (verb == QLatin1String("modal-dialog")) {
        openDialog(payload);
        return QString();
    }
    qCWarning(lcBrowser).noquote() << "a call of the old pages' layer dropped: unknown" << verb;
    return QString();
}

QWidget *PageCompat::boxParent() const
{
    QWidget *view = QWebEngineView::forPage(m_page);
    return view ? view->window() : nullptr;
}

QString PageCompat::readClipboard()
{
    if (m_clipboardRead == ClipboardRead::NotAsked) {
        const bool allowed = m_engine.context().messages().question(
            boxParent(), Texts::MsgClipboardRead, Texts::AllowButton, Texts::DenyButton);
        m_clipboardRead = allowed ? ClipboardRead::Allowed : ClipboardRead::Refused;
    }
    if (m_clipboardRead == ClipboardRead::Refused)
        return QString();
    return QGuiApplication::clipboard()->text();
}

void PageCompat::noteFavorites()
{
    if (std::exchange(m_favoritesNoted, true))
        return;
    m_engine.context().messages().message(boxParent(), Texts::MsgNoFavorites);
}

void PageCompat::openDialog(const QString &payload)
{
    const QJsonObject asked = QJsonDocument::fromJson(payload.toUtf8()).object();
    const QUrl url(asked.value(QStringLiteral("url")).toString(), QUrl::StrictMode);
    if (!url.isValid() || originOf(url) != m_origin) {
        qCWarning(lcBrowser).noquote() << "a page's modal dialog for" << loggedAddress(url)
                                       << "not opened: not the service's page";
        return;
    }
    // As the old browser, one at a time: the page waited there until it was closed.
    if (m_dialog) {
        qCDebug(lcBrowser) << "a page's second modal dialog not opened: one is open";
        return;
    }
    QWidget *view = QWebEngineView::forPage(m_page);
    if (!view)
        return;
    const QJsonValue arguments = asked.value(QStringLiteral("arguments"));
    const QSize size(asked.value(QStringLiteral("width")).toInt(),
                     asked.value(QStringLiteral("height")).toInt());
    m_dialog =
        new ModalPageDialog(m_engine, m_page->profile(), url,
                            arguments.isString() ? arguments.toString() : QString(), size, view);
    // Not inside the browser's call, which is still waiting for its answer.
    QTimer::singleShot(0, m_dialog, [dialog = m_dialog] {
        if (dialog)
            dialog->show();
    });
}

} // namespace kelvo
