// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "KeyringConversation.h"

#include "KeyringLog.h"

#include <QFileInfo>
#include <QLibrary>

#include <dlfcn.h>

namespace kelvo {
namespace {

// This library's own folder: the keyring library lies beside it, in the build tree as when
// installed.
QString ownFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void *>(&keyringBackend), &info) == 0 || !info.dli_fname)
        return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

struct Loaded
{
    std::unique_ptr<KeyringBackend> backend;
    QString why;
};

Loaded load()
{
    QLibrary library(ownFolder() + QStringLiteral("/" KELVO_KEYRING_LIBRARY_NAME));
    if (!library.load())
        return {nullptr, library.errorString()};
    const auto entry = reinterpret_cast<KelvoKeyringEntry>(library.resolve(KELVO_KEYRING_ENTRY));
    if (!entry)
        return {nullptr, QStringLiteral("%1 has no entry %2")
                             .arg(library.fileName(), QLatin1String(KELVO_KEYRING_ENTRY))};
    std::unique_ptr<KeyringBackend> backend(entry(KeyringInterfaceVersion));
    if (!backend)
        return {
            nullptr,
            QStringLiteral("%1 is built for another interface version").arg(library.fileName())};
    // Its code stays mapped for the run: GLib's types and libsecret's are registered for good.
    return {std::move(backend), {}};
}

} // namespace

KeyringBackend *keyringBackend(QString *why)
{
    static const Loaded loaded = [] {
        Loaded result = load();
        if (!result.backend)
            qCWarning(lcKeyring, "the keyring library cannot be loaded: %s",
                      qUtf8Printable(result.why));
        return result;
    }();
    if (why)
        *why = loaded.why;
    return loaded.backend.get();
}

} // namespace kelvo
