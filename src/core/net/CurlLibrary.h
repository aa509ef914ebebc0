// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_core_export.h"

#include <QString>

#include <curl/curl.h>

#include <type_traits>

namespace kelvo {

// What an option of curl_easy_setopt takes. The number of an option says its range (long,
// pointer, function, curl_off_t); which pointers are strings or lists only curl's own lists say,
// so the ones this program sets are named here. A string option missing from the list is
// refused by both setString and setPointer: it does not compile until it is added.
namespace curloption {

constexpr bool isLong(CURLoption option)
{
    return option < CURLOPTTYPE_OBJECTPOINT;
}
constexpr bool isPointer(CURLoption option)
{
    return option >= CURLOPTTYPE_OBJECTPOINT && option < CURLOPTTYPE_FUNCTIONPOINT;
}
constexpr bool isOffset(CURLoption option)
{
    return option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB;
}
constexpr bool isString(CURLoption option)
{
    switch (option) {
    case CURLOPT_URL:
    case CURLOPT_PROTOCOLS_STR:
    case CURLOPT_CAINFO:
    case CURLOPT_CAPATH:
    case CURLOPT_PROXY_CAINFO:
    case CURLOPT_PROXY_CAPATH:
    case CURLOPT_PROXY:
    case CURLOPT_NOPROXY:
    case CURLOPT_PROXYUSERNAME:
    case CURLOPT_PROXYPASSWORD:
        return true;
    default:
        return false;
    }
}
constexpr bool isList(CURLoption option)
{
    return option == CURLOPT_HTTPHEADER || option == CURLOPT_PROXYHEADER;
}

// The function type each callback option takes; an option without one does not compile.
template <CURLoption Option> struct Callback;
template <> struct Callback<CURLOPT_HEADERFUNCTION>
{
    using Type = curl_write_callback;
};
template <> struct Callback<CURLOPT_WRITEFUNCTION>
{
    using Type = curl_write_callback;
};
template <> struct Callback<CURLOPT_SSL_CTX_FUNCTION>
{
    using Type = curl_ssl_ctx_callback;
};
template <> struct Callback<CURLOPT_SOCKOPTFUNCTION>
{
    using Type = curl_sockopt_callback;
};
template <> struct Callback<CURLOPT_PREREQFUNCTION>
{
    using Type = curl_prereq_callback;
};
template <> struct Callback<CURLOPT_XFERINFOFUNCTION>
{
    using Type = curl_xferinfo_callback;
};

template <CURLMoption Option> struct MultiCallback;
template <> struct MultiCallback<CURLMOPT_SOCKETFUNCTION>
{
    using Type = curl_socket_callback;
};
template <> struct MultiCallback<CURLMOPT_TIMERFUNCTION>
{
    using Type = curl_multi_timer_callback;
};

} // namespace curloption

// The functions of libcurl this program calls. The library and the eighteen it brings with it
// (TLS, SSH, LDAP, IDN, …) take 15–30 ms to map and relocate; loaded on demand, they stay out
// of the start, before the sign-in window's first paint.
//
// curl's variadic calls (setopt, getinfo) are reached only through the typed calls below: called
// through a pointer they escape curl's own type checks, and a wrong argument would be read as
// whatever the option expects.
class KELVO_CORE_EXPORT CurlApi
{
public:
    decltype(&curl_easy_init) easyInit = nullptr;
    decltype(&curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&curl_easy_strerror) easyStrerror = nullptr;
    decltype(&curl_easy_pause) easyPause = nullptr;
    decltype(&curl_slist_append) slistAppend = nullptr;
    decltype(&curl_slist_free_all) slistFreeAll = nullptr;
    decltype(&curl_multi_init) multiInit = nullptr;
    decltype(&curl_multi_cleanup) multiCleanup = nullptr;
    decltype(&curl_multi_add_handle) multiAddHandle = nullptr;
    decltype(&curl_multi_remove_handle) multiRemoveHandle = nullptr;
    decltype(&curl_multi_assign) multiAssign = nullptr;
    decltype(&curl_multi_socket_action) multiSocketAction = nullptr;
    decltype(&curl_multi_info_read) multiInfoRead = nullptr;
    decltype(&curl_global_init) globalInit = nullptr;
    decltype(&curl_global_cleanup) globalCleanup = nullptr;

    template <CURLoption Option> CURLcode setLong(CURL *curl, long value) const
    {
        static_assert(curloption::isLong(Option), "this option does not take a long");
        return m_easySetopt(curl, Option, value);
    }
    template <CURLoption Option> CURLcode setOffset(CURL *curl, curl_off_t value) const
    {
        static_assert(curloption::isOffset(Option), "this option does not take a curl_off_t");
        return m_easySetopt(curl, Option, value);
    }
    // The string is copied by curl; null resets the option.
    template <CURLoption Option> CURLcode setString(CURL *curl, const char *value) const
    {
        static_assert(curloption::isString(Option), "this option does not take a string");
        return m_easySetopt(curl, Option, value);
    }
    template <CURLoption Option> CURLcode setList(CURL *curl, curl_slist *value) const
    {
        static_assert(curloption::isList(Option), "this option does not take a curl_slist");
        return m_easySetopt(curl, Option, value);
    }
    // A pointer curl hands back to a callback or keeps for the caller (CURLOPT_*DATA,
    // CURLOPT_PRIVATE); never a string, a list or the error buffer.
    template <CURLoption Option, typename T> CURLcode setPointer(CURL *curl, T *value) const
    {
        static_assert(curloption::isPointer(Option) && !curloption::isString(Option) &&
                          !curloption::isList(Option) && Option != CURLOPT_ERRORBUFFER,
                      "this option does not take a data pointer");
        static_assert(!std::is_same_v<std::remove_cv_t<T>, char>,
                      "a string goes through setString");
        return m_easySetopt(curl, Option, static_cast<void *>(value));
    }
    template <CURLoption Option>
    CURLcode setCallback(CURL *curl, typename curloption::Callback<Option>::Type function) const
    {
        return m_easySetopt(curl, Option, function);
    }
    CURLcode setErrorBuffer(CURL *curl, char (&buffer)[CURL_ERROR_SIZE]) const
    {
        return m_easySetopt(curl, CURLOPT_ERRORBUFFER, static_cast<char *>(buffer));
    }

    template <CURLINFO Info> CURLcode infoLong(CURL *curl, long *value) const
    {
        static_assert((Info & CURLINFO_TYPEMASK) == CURLINFO_LONG, "this info is not a long");
        return m_easyGetinfo(curl, Info, value);
    }

    template <CURLMoption Option, typename T>
    CURLMcode setMultiPointer(CURLM *multi, T *value) const
    {
        static_assert(Option >= CURLOPTTYPE_OBJECTPOINT && Option < CURLOPTTYPE_FUNCTIONPOINT,
                      "this option does not take a data pointer");
        return m_multiSetopt(multi, Option, static_cast<void *>(value));
    }
    template <CURLMoption Option>
    CURLMcode setMultiCallback(CURLM *multi,
                               typename curloption::MultiCallback<Option>::Type function) const
    {
        return m_multiSetopt(multi, Option, function);
    }

private:
    friend class CurlLibrary;
    decltype(&curl_easy_setopt) m_easySetopt = nullptr;
    decltype(&curl_easy_getinfo) m_easyGetinfo = nullptr;
    decltype(&curl_multi_setopt) m_multiSetopt = nullptr;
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
