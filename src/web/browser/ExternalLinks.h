// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QString>

class QUrl;

namespace kelvo {

// An address the browser cannot show itself and would hand to another program of the desktop
// (kelvotest:…, tel:…, a game launcher's scheme). Mail addresses are not counted: like any
// browser, the client hands them to the mail program without asking.
bool IsProgramAddress(const QUrl &url);

// The question that names the address's type (its scheme) and the whole address.
QString ProgramAddressQuestion(const QUrl &url);
extern const QString OpenButton;   // "打开"
extern const QString CancelButton; // "取消", the default
// BrowserEngine::offerProgramAddress asks the question before the desktop opens one.

} // namespace kelvo
