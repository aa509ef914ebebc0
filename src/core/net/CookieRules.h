// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_core_export.h"

class QNetworkCookie;
class QUrl;

namespace kelvo {

// Whether a cookie, as parsed from a reply of url and before any defaults are filled in, may
// be kept. These are the embedded browser's rules for what it refuses, so that the account
// requests' jar and the browser hold the same cookies:
// - a Domain attribute must be the host itself or a domain above it, and for an IP address
//   only the address itself;
// - Secure only from https; SameSite=None only with Secure;
// - a name starting "__Secure-" only with Secure, "__Host-" also without Domain and with Path=/;
// - name and value together at most 4096 bytes;
// - no control character in name, value, domain or path.
// (The browser keeps a Secure cookie from plain http on loopback; the jar does not.)
KELVO_CORE_EXPORT bool IsCookieAcceptable(const QNetworkCookie &cookie, const QUrl &url);

} // namespace kelvo
