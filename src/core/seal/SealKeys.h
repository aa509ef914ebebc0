// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_core_export.h"

#include <memory>

namespace kelvo {

// The two keys a password can be sealed under; the sealed text names the one it used.
enum class SealKeySource
{
    Keyring,
    KeyFile
};

// The keys of this program's seals, each obtained once and kept (in memory that is locked and
// wiped when it is let go) for as long as the object lives. A keyring that did not answer in
// time, or whose prompt the user dismissed, is not asked again.
class KELVO_CORE_EXPORT SealKeys
{
public:
    SealKeys();
    ~SealKeys();
    SealKeys(const SealKeys &) = delete;
    SealKeys &operator=(const SealKeys &) = delete;

    // The key of that source (crypto_aead_xchacha20poly1305_ietf_KEYBYTES bytes); nullptr when
    // it cannot be had. With create, a source that answers but holds no key yet gets a fresh
    // random one.
    const unsigned char *key(SealKeySource source, bool create);
    // Whether that source has been asked already, so that key() without create answers at once.
    bool asked(SealKeySource source) const;

private:
    struct Cache;
    std::unique_ptr<Cache> m_cache;
};

} // namespace kelvo
