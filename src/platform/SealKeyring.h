#pragma once

#include <QByteArray>
#include <QDeadlineTimer>

namespace kelvo::sealkeyring {

enum class Answer
{
    Found,
    Missing,
    NoKeyring
};

// The seal key kept in the user's desktop keyring. Waits in a local event loop (windows keep
// painting, input waits) until the deadline at most; a keyring that does not answer by then
// counts as no keyring.
// The key is copied into out, which holds crypto_aead_xchacha20poly1305_ietf_KEYBYTES bytes.
Answer readKey(unsigned char *out, QDeadlineTimer deadline);
bool writeKey(const unsigned char *key, QDeadlineTimer deadline);

} // namespace kelvo::sealkeyring
