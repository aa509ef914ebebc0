// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "CurlMulti.h"

#include <QSocketNotifier>
#include <QTimer>

namespace kelvo {

// The notifiers of one socket. A notifier that goes while it may be signalling is switched
// off at once (its socket number may come back for the next connection) and deleted later.
struct CurlMulti::Watch
{
    QSocketNotifier *read = nullptr;
    QSocketNotifier *write = nullptr;

    static void retire(QSocketNotifier *&notifier)
    {
        if (!notifier)
            return;
        notifier->setEnabled(false);
        notifier->disconnect();
        notifier->deleteLater();
        notifier = nullptr;
    }
    ~Watch()
    {
        retire(read);
        retire(write);
    }
};

CurlMulti::CurlMulti(const CurlApi &api, QObject *parent)
    : QObject(parent), m_api(api), m_multi(m_api.multiInit())
{
    m_api.setMultiCallback<CURLMOPT_SOCKETFUNCTION>(m_multi, &CurlMulti::onSocket);
    m_api.setMultiPointer<CURLMOPT_SOCKETDATA>(m_multi, this);
    m_api.setMultiCallback<CURLMOPT_TIMERFUNCTION>(m_multi, &CurlMulti::onTimer);
    m_api.setMultiPointer<CURLMOPT_TIMERDATA>(m_multi, this);
}

CurlMulti::~CurlMulti()
{
    m_closing = true;
    for (auto it = m_done.cbegin(); it != m_done.cend(); ++it)
        m_api.multiRemoveHandle(m_multi, it.key());
    m_done.clear();
    m_api.multiCleanup(m_multi);
}

void CurlMulti::add(CURL *easy, Done done)
{
    m_done.emplace(easy, std::move(done));
    // curl asks for a time-out of zero here; the first step runs from the event loop.
    m_api.multiAddHandle(m_multi, easy);
}

void CurlMulti::remove(CURL *easy)
{
    if (m_done.remove(easy))
        m_api.multiRemoveHandle(m_multi, easy);
}

int CurlMulti::onSocket(CURL *, curl_socket_t socket, int what, void *self, void *watch)
{
    static_cast<CurlMulti *>(self)->watch(socket, what, static_cast<Watch *>(watch));
    return 0;
}

int CurlMulti::onTimer(CURLM *, long timeoutMs, void *self)
{
    auto *multi = static_cast<CurlMulti *>(self);
    if (multi->m_closing)
        return 0;
    if (!multi->m_timer) {
        multi->m_timer = std::make_unique<QTimer>();
        multi->m_timer->setSingleShot(true);
        connect(multi->m_timer.get(), &QTimer::timeout, multi,
                [multi] { multi->act(CURL_SOCKET_TIMEOUT, 0); });
    }
    if (timeoutMs < 0)
        multi->m_timer->stop();
    else
        multi->m_timer->start(int(std::min<long>(timeoutMs, 24L * 3600 * 1000)));
    return 0;
}

void CurlMulti::watch(curl_socket_t socket, int what, Watch *existing)
{
    if (what == CURL_POLL_REMOVE || m_closing) {
        delete existing;
        m_api.multiAssign(m_multi, socket, nullptr);
        return;
    }
    Watch *w = existing;
    if (!w) {
        w = new Watch;
        m_api.multiAssign(m_multi, socket, w);
    }
    const auto want = [&](QSocketNotifier *&notifier, QSocketNotifier::Type type, bool on,
                          int event) {
        if (!on) {
            Watch::retire(notifier);
            return;
        }
        if (notifier)
            return;
        notifier = new QSocketNotifier(socket, type, this);
        connect(notifier, &QSocketNotifier::activated, this,
                [this, socket, event] { act(socket, event); });
    };
    want(w->read, QSocketNotifier::Read, what == CURL_POLL_IN || what == CURL_POLL_INOUT,
         CURL_CSELECT_IN);
    want(w->write, QSocketNotifier::Write, what == CURL_POLL_OUT || what == CURL_POLL_INOUT,
         CURL_CSELECT_OUT);
}

void CurlMulti::act(curl_socket_t socket, int events)
{
    int running = 0;
    m_api.multiSocketAction(m_multi, socket, events, &running);
    collectDone();
}

void CurlMulti::collectDone()
{
    // One message at a time: a handler may abandon other handles, whose messages then go.
    int left = 0;
    while (CURLMsg *message = m_api.multiInfoRead(m_multi, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        CURL *easy = message->easy_handle;
        const CURLcode code = message->data.result;
        Done done = m_done.take(easy);
        m_api.multiRemoveHandle(m_multi, easy);
        if (done)
            done(code);
    }
}

} // namespace kelvo
