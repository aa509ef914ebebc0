// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

namespace kelvo {

// libsecret's own messages, which GLib would print on stderr (a dismissed prompt is one), go to
// lcKeyring's debug output; its criticals, which are faults of ours, stay warnings. Safe to call
// more than once.
void routeLibsecretLog();

} // namespace kelvo
