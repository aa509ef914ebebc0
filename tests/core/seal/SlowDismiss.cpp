// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// Preloaded into a child (LD_PRELOAD): every write that carries a prompt's Dismiss call waits
// KELVO_SLOW_DISMISS_MS (default 1500) before it goes, as on a machine so busy that GDBus's own
// thread is late to write it. A process that ends without waiting for its bus loses the call.
#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

constexpr char Member[] = "Dismiss";

bool carriesDismiss(const void *bytes, size_t size)
{
    return bytes && memmem(bytes, size, Member, sizeof Member - 1) != nullptr;
}

bool carriesDismiss(const struct iovec *parts, int count)
{
    for (int i = 0; i < count; ++i) {
        if (carriesDismiss(parts[i].iov_base, parts[i].iov_len))
            return true;
    }
    return false;
}

void holdBack()
{
    const char *text = std::getenv("KELVO_SLOW_DISMISS_MS");
    const long ms = text ? std::strtol(text, nullptr, 10) : 1500;
    timespec wait{ms / 1000, (ms % 1000) * 1000000};
    while (nanosleep(&wait, &wait) != 0) {
    }
}

template <typename Function> Function next(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

ssize_t send(int fd, const void *bytes, size_t size, int flags)
{
    static const auto real = next<ssize_t (*)(int, const void *, size_t, int)>("send");
    if (carriesDismiss(bytes, size))
        holdBack();
    return real(fd, bytes, size, flags);
}

ssize_t sendmsg(int fd, const struct msghdr *message, int flags)
{
    static const auto real = next<ssize_t (*)(int, const struct msghdr *, int)>("sendmsg");
    if (message && carriesDismiss(message->msg_iov, int(message->msg_iovlen)))
        holdBack();
    return real(fd, message, flags);
}

ssize_t write(int fd, const void *bytes, size_t size)
{
    static const auto real = next<ssize_t (*)(int, const void *, size_t)>("write");
    if (carriesDismiss(bytes, size))
        holdBack();
    return real(fd, bytes, size);
}

ssize_t writev(int fd, const struct iovec *parts, int count)
{
    static const auto real = next<ssize_t (*)(int, const struct iovec *, int)>("writev");
    if (carriesDismiss(parts, count))
        holdBack();
    return real(fd, parts, count);
}
}
