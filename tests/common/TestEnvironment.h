// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

namespace kelvo::test {

// Call first in every test's initTestCase (or before QApplication for GUI tests): test
// standard paths, a private XDG config and data home, WebEngine's sandbox off as root.
void prepareEnvironment();

} // namespace kelvo::test
