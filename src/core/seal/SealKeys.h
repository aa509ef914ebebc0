// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_core_export.h"

namespace kelvo {

// The two keys a password can be sealed under; the sealed text names the one it used.
enum class SealKeySource
{
    Keyring,
    KeyFile
};

// The key of that source (crypto_aead_xchacha20poly1305_ietf_KEYBYTES bytes), obtained once
// and kept for the process; nullptr when it cannot be had. With create, a source that answers
// but holds no key yet gets a fresh random one. A keyring that did not answer in time, or whose
// prompt the user dismissed, is not asked again by this process.
KELVO_CORE_EXPORT const unsigned char *sealKey(SealKeySource source, bool create);

} // namespace kelvo
