// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_core_export.h"

#include <QString>

namespace kelvo::sealkeyfile {

// The seal key's file where no keyring answers: "kelvo/seal.key" in the user's data folder,
// readable by its owner only.
KELVO_CORE_EXPORT QString path();

// Copies the key into out (crypto_aead_xchacha20poly1305_ietf_KEYBYTES bytes); false when the
// file is missing or damaged.
KELVO_CORE_EXPORT bool readKey(unsigned char *out);

// As readKey, but a missing or damaged file is first replaced by one with a fresh random key.
KELVO_CORE_EXPORT bool obtainKey(unsigned char *out);

} // namespace kelvo::sealkeyfile
