// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_core_export.h"

#include <QList>
#include <QNetworkProxy>
#include <QString>
#include <QUrl>

namespace kelvo::proxyroutes {

// localhost and the loopback addresses: this machine, never asked through a proxy.
KELVO_CORE_EXPORT bool isLoopback(const QString &host);

// The routes to try in turn, from the desktop's answer for the address: the proxies curl can
// use (HTTP, SOCKS 5) and a direct connection where the answer lists one. An empty answer
// means direct; so does one that names no route curl can take.
KELVO_CORE_EXPORT QList<QNetworkProxy> usable(const QList<QNetworkProxy> &answer);

// Whether a request for url goes through proxy in a tunnel (CONNECT for https, SOCKS for
// anything), where the proxy's own answers never mix with the service's.
KELVO_CORE_EXPORT bool tunnels(const QNetworkProxy &proxy, const QUrl &url);

// "host:port" of a proxy, as its credentials are kept and as the user is asked about it.
KELVO_CORE_EXPORT QString nameOf(const QNetworkProxy &proxy);

} // namespace kelvo::proxyroutes
