// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_gui_export.h"
#include "net/ProxyCredentials.h"

#include <QObject>

namespace kelvo {

class AppContext;

// A proxy's question for credentials, put to the user by the context's presenter (the box on
// the screen, or a test's answer) in front of the active window. It is put in a turn of the
// event loop of its own, never from inside the transfer that met the proxy's question, and
// not at all once this provider has gone.
class KELVO_GUI_EXPORT ProxyCredentialsQuestion final : public QObject,
                                                        public ProxyCredentialsProvider
{
public:
    explicit ProxyCredentialsQuestion(AppContext &context);
    ~ProxyCredentialsQuestion() override;

    QFuture<std::optional<ProxyCredentials>> askForProxyCredentials(const QString &proxy) override;

private:
    AppContext &m_context;
};

} // namespace kelvo
