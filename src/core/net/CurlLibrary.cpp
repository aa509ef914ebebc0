// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "CurlLibrary.h"

#include "LibraryFolders.h"

#include <QByteArray>
#include <QList>

#include <dlfcn.h>

namespace kelvo {

namespace {

// The soname of Debian's libcurl4-openssl build, the one the headers come from.
constexpr const char *Soname = "libcurl.so.4";

QList<QByteArray> curlFolders()
{
    return systemLibraryFolders(KELVO_CURL_LIBDIR);
}

template <typename Function>
bool resolve(void *library, const char *name, Function &function, QString &error)
{
    function = reinterpret_cast<Function>(::dlsym(library, name));
    if (!function && error.isEmpty())
        error =
            QStringLiteral("%1 has no %2").arg(QLatin1StringView(Soname), QLatin1StringView(name));
    return function != nullptr;
}

} // namespace

CurlLibrary::CurlLibrary()
{
    void *library = nullptr;
    QString firstError;
    for (const QByteArray &folder : curlFolders()) {
        library = ::dlopen(folder + '/' + Soname, RTLD_NOW | RTLD_LOCAL);
        if (library)
            break;
        if (firstError.isEmpty())
            firstError = QString::fromLocal8Bit(::dlerror());
    }
    if (!library) {
        m_error = firstError;
        return;
    }
    bool all = true;
    all &= resolve(library, "curl_easy_init", m_api.easyInit, m_error);
    all &= resolve(library, "curl_easy_cleanup", m_api.easyCleanup, m_error);
    all &= resolve(library, "curl_easy_setopt", m_api.m_easySetopt, m_error);
    all &= resolve(library, "curl_easy_getinfo", m_api.m_easyGetinfo, m_error);
    all &= resolve(library, "curl_easy_strerror", m_api.easyStrerror, m_error);
    all &= resolve(library, "curl_easy_pause", m_api.easyPause, m_error);
    all &= resolve(library, "curl_slist_append", m_api.slistAppend, m_error);
    all &= resolve(library, "curl_slist_free_all", m_api.slistFreeAll, m_error);
    all &= resolve(library, "curl_multi_init", m_api.multiInit, m_error);
    all &= resolve(library, "curl_multi_cleanup", m_api.multiCleanup, m_error);
    all &= resolve(library, "curl_multi_setopt", m_api.m_multiSetopt, m_error);
    all &= resolve(library, "curl_multi_add_handle", m_api.multiAddHandle, m_error);
    all &= resolve(library, "curl_multi_remove_handle", m_api.multiRemoveHandle, m_error);
    all &= resolve(library, "curl_multi_assign", m_api.multiAssign, m_error);
    all &= resolve(library, "curl_multi_socket_action", m_api.multiSocketAction, m_error);
    all &= resolve(library, "curl_multi_info_read", m_api.multiInfoRead, m_error);
    all &= resolve(library, "curl_global_init", m_api.globalInit, m_error);
    all &= resolve(library, "curl_global_cleanup", m_api.globalCleanup, m_error);
    if (!all)
        return;
    if (const CURLcode code = m_api.globalInit(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
        m_error = QStringLiteral("curl_global_init failed (%1)").arg(int(code));
        return;
    }
    m_ready = true;
}

CurlLibrary::~CurlLibrary()
{
    if (m_ready)
        m_api.globalCleanup();
}

} // namespace kelvo
