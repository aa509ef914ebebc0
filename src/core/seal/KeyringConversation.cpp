// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "KeyringConversation.h"

#include "KeyringLog.h"

#include <QFileInfo>
#include <QLibrary>

#include <dlfcn.h>

#include <utility>

namespace kelvo {
namespace {

// This library's own folder: the keyring library lies beside it, in the build tree as when
// installed.
QString ownFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void *>(&ownFolder), &info) == 0 || !info.dli_fname)
        return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

std::unique_ptr<KeyringBackend> load(QString &why)
{
    QLibrary library(ownFolder() + QStringLiteral("/" KELVO_KEYRING_LIBRARY_NAME));
    if (!library.load()) {
        why = library.errorString();
        return nullptr;
    }
    const auto entry = reinterpret_cast<KelvoKeyringEntry>(library.resolve(KELVO_KEYRING_ENTRY));
    if (!entry) {
        why = QStringLiteral("%1 has no entry %2")
                  .arg(library.fileName(), QLatin1String(KELVO_KEYRING_ENTRY));
        return nullptr;
    }
    std::unique_ptr<KeyringBackend> backend(entry(KeyringInterfaceVersion));
    if (!backend)
        why = QStringLiteral("%1 is built for another interface version").arg(library.fileName());
    // The QLibrary going does not unload the library: its code stays mapped.
    return backend;
}

} // namespace

KeyringLibrary::KeyringLibrary() = default;

KeyringLibrary::~KeyringLibrary() = default;

KeyringBackend *KeyringLibrary::backend(QString *why)
{
    if (!std::exchange(m_tried, true)) {
        m_backend = load(m_why);
        if (!m_backend)
            qCWarning(lcKeyring, "the keyring library cannot be loaded: %s", qUtf8Printable(m_why));
    }
    if (why)
        *why = m_why;
    return m_backend.get();
}

} // namespace kelvo
