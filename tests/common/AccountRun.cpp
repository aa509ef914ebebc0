// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "AccountRun.h"

#include <QTest>

#include <functional>
#include <memory>

namespace kelvo::test {
namespace {

// What a request reported; shared, since a report may come after the wait has given up.
template <typename T> struct Reports
{
    int count = 0;
    T last{};
};

// Serves the event loop until the first report or timeoutMs, then a little longer to see a
// second one; fails the test unless there was exactly one.
template <typename T>
bool waitForOne(const std::shared_ptr<Reports<T>> &reports, int timeoutMs, const char *what)
{
    (void)QTest::qWaitFor([&] { return reports->count > 0; }, timeoutMs);
    if (reports->count == 1)
        QTest::qWait(20);
    if (reports->count == 1)
        return true;
    const QByteArray why =
        QByteArray(what) + " reported " + QByteArray::number(reports->count) + " times";
    QTest::qFail(why.constData(), __FILE__, __LINE__);
    return false;
}

AccountReply run(AccountRequest *request, int timeoutMs, const char *what)
{
    auto reports = std::make_shared<Reports<AccountReply>>();
    QObject::connect(request, &AccountRequest::finished, [reports](AccountReply reply) {
        ++reports->count;
        reports->last = reply;
    });
    if (!waitForOne(reports, timeoutMs, what))
        return AccountReply::Abandoned;
    return reports->last;
}

} // namespace

AccountReply runSignIn(const AppContext &context, TransferControl &transfer,
                       const SignInFields &fields, int timeoutMs)
{
    return run(SignIn(context, transfer, fields), timeoutMs, "the sign-in");
}

AccountReply runSignUp(const AppContext &context, TransferControl &transfer,
                       const SignUpFields &fields, int timeoutMs)
{
    return run(SignUp(context, transfer, fields), timeoutMs, "the sign-up");
}

std::optional<bool> runHeartbeat(const AppContext &context, TransferControl &transfer,
                                 int timeoutMs)
{
    auto reports = std::make_shared<Reports<bool>>();
    SendHeartbeat(context, transfer, [reports](bool answered) {
        ++reports->count;
        reports->last = answered;
    });
    if (!waitForOne(reports, timeoutMs, "the heartbeat"))
        return std::nullopt;
    return reports->last;
}

bool runQuitNotice(const AppContext &context, TransferControl &transfer, int timeoutMs)
{
    auto reports = std::make_shared<Reports<bool>>();
    SendQuitNotice(context, transfer, [reports] { ++reports->count; });
    return waitForOne(reports, timeoutMs, "the quit notice");
}

} // namespace kelvo::test
