// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "KeyringLog.h"

namespace kelvo {

Q_LOGGING_CATEGORY(lcKeyring, "kelvo.keyring", QtWarningMsg)

} // namespace kelvo
