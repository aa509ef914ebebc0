// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "AppContext.h"

#include "lock/SingleInstanceLock.h"
#include "MessagePresenter.h"
#include "net/CookieJar.h"
#include "net/NetworkSession.h"
#include "seal/SealKeys.h"

namespace kelvo {
namespace {

// Shows nothing: the answer a box without a person gives (OK, the default button, no path).
class NoMessages final : public MessagePresenter
{
public:
    void message(QWidget *, const QString &) override {}
    void information(QWidget *, const QString &, const QString &) override {}
    bool question(QWidget *, const QString &, const QString &, const QString &) override
    {
        return false;
    }
    QString savePath(QWidget *, const QString &, const QString &) override { return {}; }
};

} // namespace

AppContext::AppContext(const QString &serviceRoot, const QString &programDir)
    : m_serviceRoot(serviceRoot), m_programDir(programDir),
      m_cookieJar(std::make_unique<CookieJar>()),
      m_network(std::make_unique<NetworkSession>(*m_cookieJar)),
      m_messages(std::make_unique<NoMessages>()), m_sealKeys(std::make_unique<SealKeys>()),
      m_lock(std::make_unique<SingleInstanceLock>())
{
    m_network->setMessagePresenter(m_messages.get());
}

AppContext::~AppContext() = default;

QDateTime AppContext::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

MessagePresenter &AppContext::messages() const
{
    return *m_messages;
}

void AppContext::setMessagePresenter(std::unique_ptr<MessagePresenter> presenter)
{
    m_messages = presenter ? std::move(presenter) : std::make_unique<NoMessages>();
    m_network->setMessagePresenter(m_messages.get());
}

} // namespace kelvo
