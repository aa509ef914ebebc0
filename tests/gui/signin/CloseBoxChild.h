// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QString>

class QWidget;

namespace kelvo::test {

// The close box ends the program: the test runs its own executable with this argument, the
// child shows the window, closes it as the window manager's close box does and must leave
// its event loop by itself.
inline const QString CloseBoxChildArgument = QStringLiteral("--close-box-child");
int runCloseBoxChild(QWidget &window); // the exit code the parent expects: 42
bool closeBoxEndsProgram(const QString &which);

} // namespace kelvo::test
