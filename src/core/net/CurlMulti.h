// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_core_export.h"

#include "CurlLibrary.h"

#include <QHash>
#include <QObject>

#include <curl/curl.h>

#include <functional>
#include <memory>

class QSocketNotifier;
class QTimer;

namespace kelvo {

// curl's multi handle driven from Qt's event loop: curl names the sockets it waits on and the
// time it needs to be called back, and gets a QSocketNotifier for each socket and one
// single-shot QTimer. No thread, no wait: every transfer of the program runs here.
class KELVO_CORE_EXPORT CurlMulti : public QObject
{
    Q_OBJECT
public:
    using Done = std::function<void(CURLcode)>;

    explicit CurlMulti(const CurlApi &api, QObject *parent = nullptr);

    const CurlApi &api() const { return m_api; }
    ~CurlMulti() override;

    // Runs the handle; done comes with curl's result from the event loop, never from inside
    // add(), once curl has let go of the handle.
    void add(CURL *easy, Done done);
    // Abandons a handle that is running: done never comes. Nothing happens for one that is not.
    void remove(CURL *easy);
    int running() const { return int(m_done.size()); }

private:
    struct Watch;
    static int onSocket(CURL *easy, curl_socket_t socket, int what, void *self, void *watch);
    static int onTimer(CURLM *multi, long timeoutMs, void *self);
    void watch(curl_socket_t socket, int what, Watch *existing);
    void act(curl_socket_t socket, int events);
    void collectDone();

    const CurlApi &m_api;
    CURLM *m_multi = nullptr;
    std::unique_ptr<QTimer> m_timer; // made on first use: the context may predate the application
    QHash<CURL *, Done> m_done;
    bool m_closing = false;
};

} // namespace kelvo
