// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// Built once per case by tst_curloptiontypes_*: the right calls must build, and each wrong one
// must stop the build with its own message.
#include "net/CurlLibrary.h"

namespace {

size_t onWrite(char *, size_t size, size_t count, void *)
{
    return size * count;
}

[[maybe_unused]] size_t onWrongWrite(const char *, size_t size, size_t count, void *)
{
    return size * count;
}

} // namespace

void useCurl(const kelvo::CurlApi &api, CURL *curl, CURLM *multi, curl_slist *headers, void *self)
{
#if defined(CASE_RIGHT)
    static char error[CURL_ERROR_SIZE];
    long code = 0;
    api.setLong<CURLOPT_TIMEOUT_MS>(curl, 5);
    api.setOffset<CURLOPT_MAXFILESIZE_LARGE>(curl, curl_off_t(1) << 40);
    api.setString<CURLOPT_URL>(curl, "http://127.0.0.1/");
    api.setList<CURLOPT_HTTPHEADER>(curl, headers);
    api.setPointer<CURLOPT_WRITEDATA>(curl, self);
    api.setCallback<CURLOPT_WRITEFUNCTION>(curl, &onWrite);
    api.setErrorBuffer(curl, error);
    api.infoLong<CURLINFO_RESPONSE_CODE>(curl, &code);
    api.setMultiPointer<CURLMOPT_TIMERDATA>(multi, self);
#elif defined(CASE_STRING_AS_LONG)
    api.setLong<CURLOPT_URL>(curl, 1);
#elif defined(CASE_POINTER_FOR_LONG)
    api.setLong<CURLOPT_TIMEOUT_MS>(curl, "5000");
#elif defined(CASE_LONG_AS_OFFSET)
    api.setOffset<CURLOPT_TIMEOUT_MS>(curl, 5000);
#elif defined(CASE_LONG_AS_STRING)
    api.setString<CURLOPT_TIMEOUT_MS>(curl, "5000");
#elif defined(CASE_UNLISTED_STRING_AS_POINTER)
    static char agent[] = "Mozilla/5.0";
    api.setPointer<CURLOPT_USERAGENT>(curl, agent);
#elif defined(CASE_LIST_AS_POINTER)
    api.setPointer<CURLOPT_HTTPHEADER>(curl, headers);
#elif defined(CASE_WRONG_CALLBACK)
    api.setCallback<CURLOPT_WRITEFUNCTION>(curl, &onWrongWrite);
#elif defined(CASE_UNKNOWN_CALLBACK)
    api.setCallback<CURLOPT_DEBUGFUNCTION>(curl, nullptr);
#elif defined(CASE_SHORT_ERROR_BUFFER)
    static char error[16];
    api.setErrorBuffer(curl, error);
#elif defined(CASE_STRING_INFO_AS_LONG)
    long url = 0;
    api.infoLong<CURLINFO_EFFECTIVE_URL>(curl, &url);
#elif defined(CASE_MULTI_LONG_AS_POINTER)
    api.setMultiPointer<CURLMOPT_MAXCONNECTS>(multi, self);
#else
#error "no case chosen"
#endif
    (void)api, (void)curl, (void)multi, (void)headers, (void)self;
}
