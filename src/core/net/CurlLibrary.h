// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_core_export.h"

#include <QString>

#include <curl/curl.h>

namespace kelvo {

// The functions of libcurl this program calls. The library and the eighteen it brings with it
// (TLS, SSH, LDAP, IDN, …) take 15–30 ms to map and relocate; loaded on demand, they stay out
// of the start, before the sign-in window's first paint.
struct CurlApi
{
    decltype(&curl_easy_init) easyInit = nullptr;
    decltype(&curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&curl_easy_setopt) easySetopt = nullptr;
    decltype(&curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&curl_easy_strerror) easyStrerror = nullptr;
    decltype(&curl_easy_pause) easyPause = nullptr;
    decltype(&curl_slist_append) slistAppend = nullptr;
    decltype(&curl_slist_free_all) slistFreeAll = nullptr;
    decltype(&curl_multi_init) multiInit = nullptr;
    decltype(&curl_multi_cleanup) multiCleanup = nullptr;
    decltype(&curl_multi_setopt) multiSetopt = nullptr;
    decltype(&curl_multi_add_handle) multiAddHandle = nullptr;
    decltype(&curl_multi_remove_handle) multiRemoveHandle = nullptr;
    decltype(&curl_multi_assign) multiAssign = nullptr;
    decltype(&curl_multi_socket_action) multiSocketAction = nullptr;
    decltype(&curl_multi_info_read) multiInfoRead = nullptr;
    decltype(&curl_global_init) globalInit = nullptr;
    decltype(&curl_global_cleanup) globalCleanup = nullptr;
};

// libcurl, opened by its absolute path and set up (curl_global_init) when made, cleaned up when
// it goes; the library itself stays mapped, as curl's TLS back end asks. Safe to make on any
// thread.
class KELVO_CORE_EXPORT CurlLibrary
{
public:
    CurlLibrary();
    ~CurlLibrary();
    CurlLibrary(const CurlLibrary &) = delete;
    CurlLibrary &operator=(const CurlLibrary &) = delete;

    // The functions, or null when the library could not be opened or set up (error() says why).
    const CurlApi *api() const { return m_ready ? &m_api : nullptr; }
    const QString &error() const { return m_error; }

private:
    CurlApi m_api;
    bool m_ready = false;
    QString m_error;
};

} // namespace kelvo
