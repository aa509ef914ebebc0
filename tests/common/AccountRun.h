// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "service/AccountRequests.h"

#include <optional>

namespace kelvo::test {

// The account requests of the service client, each sent and waited for, serving the event
// loop, until its one report. A request that reports nothing in time, or more than once,
// fails the running test (and comes back as Abandoned, or nothing).
AccountReply runSignIn(const AppContext &context, TransferControl &transfer,
                       const SignInFields &fields, int timeoutMs = 90000);
AccountReply runSignUp(const AppContext &context, TransferControl &transfer,
                       const SignUpFields &fields, int timeoutMs = 90000);
// Whether the service answered the heartbeat; nothing when it reported nothing.
std::optional<bool> runHeartbeat(const AppContext &context, TransferControl &transfer,
                                 int timeoutMs = 90000);
// Whether the notice reported its end in time.
bool runQuitNotice(const AppContext &context, TransferControl &transfer, int timeoutMs = 90000);

} // namespace kelvo::test
