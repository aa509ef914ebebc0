// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// One sign-in round trip through the client's transfer control against the demo service,
// beside the same request made with libcurl, alternating, in the same run.
#include "DemoService.h"
#include "net/TransferControl.h"
#include "service/AccountRequests.h"
#include "service/Addresses.h"
#include "TestContext.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

using namespace kelvo;

namespace {

// Times two requests, a sign-in and a heartbeat, each sent in turn by the client's own code and by
// libcurl to a demo service started in the same process. Fields stands in for the sign-in window:
// it hands SignIn fixed texts and a transfer control, so no window is needed. main describes each
// request as a Kind, runs the rounds, and prints the two medians and their ratio. A single failed
// request ends the run with status 1.
struct Fields : SignInWindow
{
    explicit Fields(const AppContext &context) : transfer(context.network()) {}
    TransferControl &signInTransfer() override { return transfer; }
    QString userNameText() const override { return QStringLiteral("bench01"); }
    QString passwordText() const override { return password; }
    TransferControl transfer;
    QString password;
};

size_t collect(char *data, size_t size, size_t count, void *out)
{
    // libcurl takes any return value other than size * count as a write error and aborts the
    // transfer. A body may arrive in several pieces, hence the append.
    static_cast<std::string *>(out)->append(data, size * count);
    return size * count;
}

double median(std::vector<double> v)
{
    // The vector is a copy, so the caller's order is kept. With an even count the upper of the two
    // middle values is taken: of 200 times, index 100, the 101st smallest.
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    test::prepareEnvironment();
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
    const QString password = QStringLiteral("bench-pass-1");
    test::DemoService service;
    if (!service.start({.demoUser = "bench01", .demoPassword = password})) {
        std::fprintf(stderr, "demo service did not start\n");
        return 1;
    }
    test::TestContext context(service.baseUrl());
    Fields fields(context);
    fields.password = password;
    const QByteArray url =
        ServiceAddress(context, "soft.asp",
                       {{"do", "login"}, {"uname", "bench01"}, {"upass", password}})
            .toUtf8();
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURL *curl = curl_easy_init();
    std::string body;
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, ""); // keep cookies like the client does

    // The sign-in itself (the service's password hash dominates), then the heartbeat's
    // request, which shows the transfer control's own cost.
    context.setSignedInUser(QStringLiteral("bench01"));
    const QByteArray heartbeatUrl =
        ServiceAddress(context, "soft.asp", {{"do", "lasttime"}, {"uname", "bench01"}}).toUtf8();
    TransferControl heartbeat(context.network());
    struct Kind
    {
        const char *name;
        QByteArray url;
        std::function<bool()> client;
    };
    const Kind kinds[] = {
        {"signin_roundtrip_ms", url,
         [&] {
             // The bench waits in a loop of its own, which ends at the report.
             QEventLoop wait;
             std::optional<AccountReply> reply;
             SignIn(context, fields, [&](AccountReply r, const SentFields &) {
                 reply = r;
                 wait.quit();
             });
             wait.exec();
             return reply == AccountReply::Ok;
         }},
        {"heartbeat_roundtrip_ms", heartbeatUrl,
         [&] {
             QEventLoop wait;
             QString body;
             const QMetaObject::Connection c = QObject::connect(
                 &heartbeat, &TransferControl::finished, [&](const TransferResult &r) {
                     body = r.body;
                     wait.quit();
                 });
             heartbeat.start(QString::fromUtf8(heartbeatUrl));
             wait.exec();
             QObject::disconnect(c);
             return body == "ok";
         }},
    };
    for (const Kind &kind : kinds) {
        curl_easy_setopt(curl, CURLOPT_URL, kind.url.constData());
        std::vector<double> client, reference;
        for (int i = 0; i < rounds + 10; ++i) {
            QElapsedTimer t;
            t.start();
            const bool ok = kind.client();
            const double a = static_cast<double>(t.nsecsElapsed()) / 1e6;
            body.clear();
            t.restart();
            curl_easy_perform(curl);
            const double b = static_cast<double>(t.nsecsElapsed()) / 1e6;
            if (!ok || body != "ok") {
                std::fprintf(stderr, "%s: a request failed during the run\n", kind.name);
                return 1;
            }
            if (i >= 10) { // warm-up rounds left out
                client.push_back(a);
                reference.push_back(b);
            }
            service.clearLog();
        }
        const double mc = median(client), mr = median(reference);
        std::printf("%s client=%.3f curl=%.3f ratio=%.2f rounds=%d\n", kind.name, mc, mr, mc / mr,
                    rounds);
    }
    curl_easy_cleanup(curl);
    return 0;
}
