// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "Accounts.h"
#include "GatedServer.h"
#include "RequestLog.h"
#include "Sessions.h"
#include "SoftEndpoint.h"

namespace kelvo::demo {

// The HTTP face of the service: every request is logged once, then answered here.
class Service
{
public:
    Service(Accounts &accounts, Sessions &sessions, RequestLog &log, bool signupClosed);

    GatedServer &server() { return m_server; }

private:
    void answer(const httplib::Request &request, httplib::Response &response);

    Accounts &m_accounts;
    Sessions &m_sessions;
    RequestLog &m_log;
    SoftEndpoint m_soft;
    GatedServer m_server;
};

} // namespace kelvo::demo
