// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "SecretServiceClient.h"

#include "SecretServicePrompt.h"

#include <QDBusError>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QEventLoop>

namespace kelvo {
namespace {

const QString ServiceName = QStringLiteral("org.freedesktop.secrets");
const QString ServicePath = QStringLiteral("/org/freedesktop/secrets");
const QString ServiceInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString CollectionInterface = QStringLiteral("org.freedesktop.Secret.Collection");
const QString ItemInterface = QStringLiteral("org.freedesktop.Secret.Item");
const QString SessionInterface = QStringLiteral("org.freedesktop.Secret.Session");
const QString IsLocked = QStringLiteral("org.freedesktop.Secret.Error.IsLocked");
// The path that stands for "no object", and for "no prompt needed".
const QString None = QStringLiteral("/");
// The name the keyring gives the default keyring it creates at our request.
const QString DefaultKeyringLabel = QStringLiteral("默认密钥环");

using Paths = QList<QDBusObjectPath>;

bool isObject(const QDBusObjectPath &path)
{
    return !path.path().isEmpty() && path.path() != None;
}

bool isUnanswered(const QDBusMessage &reply)
{
    switch (QDBusError(reply).type()) {
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
    case QDBusError::Disconnected:
    case QDBusError::ServiceUnknown:
        return true;
    default:
        return false;
    }
}

} // namespace

SecretServiceClient::SecretServiceClient(int answerMs)
    : m_bus(QDBusConnection::sessionBus()), m_answerMs(answerMs), m_deadline(answerMs)
{
    registerSecretServiceTypes();
}

SecretServiceClient::~SecretServiceClient()
{
    if (isObject(m_session))
        m_bus.send(QDBusMessage::createMethodCall(m_owner, m_session.path(), SessionInterface,
                                                  QStringLiteral("Close")));
}

std::optional<QDBusMessage> SecretServiceClient::call(const QString &path, const QString &interface,
                                                      const QString &method,
                                                      const QVariantList &arguments,
                                                      const char *signature, QString *error)
{
    if (m_gaveUp || !m_bus.isConnected())
        return std::nullopt;
    const qint64 remaining = m_deadline.remainingTime();
    if (remaining == 0) {
        m_gaveUp = true;
        return std::nullopt;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(m_owner.isEmpty() ? ServiceName : m_owner,
                                                          path, interface, method);
    message.setArguments(arguments);
    // A late answer after the bound reaches nobody: the call ends as unanswered.
    QDBusPendingCallWatcher watcher(m_bus.asyncCall(message, int(remaining)));
    if (!watcher.isFinished()) {
        QEventLoop loop;
        QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    const QDBusMessage reply = watcher.reply();
    if (reply.type() == QDBusMessage::ErrorMessage) {
        if (isUnanswered(reply))
            m_gaveUp = true;
        if (error)
            *error = reply.errorName();
        return std::nullopt;
    }
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String(signature))
        return std::nullopt;
    return reply;
}

bool SecretServiceClient::openSession()
{
    if (isObject(m_session))
        return true;
    const auto reply =
        call(ServicePath, ServiceInterface, QStringLiteral("OpenSession"),
             {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))}, "vo");
    if (!reply)
        return false;
    // The session belongs to the process that answered; the rest of the talk is with it.
    m_owner = reply->service();
    m_session = qvariant_cast<QDBusObjectPath>(reply->arguments().at(1));
    return isObject(m_session);
}

std::optional<QVariant> SecretServiceClient::prompt(const QDBusObjectPath &path)
{
    if (!isObject(path) || m_gaveUp)
        return std::nullopt;
    const qint64 remaining = m_deadline.remainingTime();
    if (remaining == 0)
        return std::nullopt;
    SecretServicePrompt prompt(m_bus, m_owner, path.path());
    const SecretServicePrompt::Outcome outcome = prompt.run(int(remaining));
    // However long the user took, the service gets its usual time for the steps after.
    m_deadline.setRemainingTime(m_answerMs);
    if (outcome == SecretServicePrompt::Outcome::Failed)
        m_gaveUp = true;
    if (outcome != SecretServicePrompt::Outcome::Answered)
        return std::nullopt;
    return prompt.result();
}

std::optional<Paths> SecretServiceClient::unlock(const Paths &objects)
{
    const auto reply = call(ServicePath, ServiceInterface, QStringLiteral("Unlock"),
                            {QVariant::fromValue(objects)}, "aoo");
    if (!reply)
        return std::nullopt;
    const QVariantList arguments = reply->arguments();
    const auto promptPath = qvariant_cast<QDBusObjectPath>(arguments.at(1));
    if (!isObject(promptPath))
        return qdbus_cast<Paths>(arguments.at(0));
    const auto result = prompt(promptPath);
    if (!result)
        return std::nullopt;
    return qdbus_cast<Paths>(*result);
}

std::optional<Paths> SecretServiceClient::unlockedItems(const Attributes &attributes)
{
    if (!openSession())
        return std::nullopt;
    const auto reply = call(ServicePath, ServiceInterface, QStringLiteral("SearchItems"),
                            {QVariant::fromValue(attributes)}, "aoao");
    if (!reply)
        return std::nullopt;
    const auto unlocked = qdbus_cast<Paths>(reply->arguments().at(0));
    const auto locked = qdbus_cast<Paths>(reply->arguments().at(1));
    if (!unlocked.isEmpty() || locked.isEmpty())
        return unlocked;
    return unlock(locked);
}

std::optional<QByteArray> SecretServiceClient::secret(const QDBusObjectPath &item)
{
    if (!openSession())
        return std::nullopt;
    const auto reply = call(item.path(), ItemInterface, QStringLiteral("GetSecret"),
                            {QVariant::fromValue(m_session)}, "(oayays)");
    if (!reply)
        return std::nullopt;
    return qdbus_cast<SecretServiceValue>(reply->arguments().at(0)).value;
}

std::optional<QDBusObjectPath> SecretServiceClient::defaultCollection()
{
    const auto alias = call(ServicePath, ServiceInterface, QStringLiteral("ReadAlias"),
                            {QStringLiteral("default")}, "o");
    if (!alias)
        return std::nullopt;
    const auto path = qvariant_cast<QDBusObjectPath>(alias->arguments().at(0));
    if (isObject(path))
        return path;
    // No default keyring yet: the keyring asks the user to choose its password.
    const QVariantMap properties{
        {QStringLiteral("org.freedesktop.Secret.Collection.Label"), DefaultKeyringLabel}};
    const auto created = call(ServicePath, ServiceInterface, QStringLiteral("CreateCollection"),
                              {properties, QStringLiteral("default")}, "oo");
    if (!created)
        return std::nullopt;
    const auto collection = qvariant_cast<QDBusObjectPath>(created->arguments().at(0));
    if (isObject(collection))
        return collection;
    const auto result = prompt(qvariant_cast<QDBusObjectPath>(created->arguments().at(1)));
    if (!result || !isObject(qvariant_cast<QDBusObjectPath>(*result)))
        return std::nullopt;
    return qvariant_cast<QDBusObjectPath>(*result);
}

bool SecretServiceClient::store(const QString &label, const Attributes &attributes,
                                const QByteArray &secret, const QString &contentType)
{
    if (!openSession())
        return false;
    const auto collection = defaultCollection();
    if (!collection)
        return false;
    const QVariantMap properties{{QStringLiteral("org.freedesktop.Secret.Item.Label"), label},
                                 {QStringLiteral("org.freedesktop.Secret.Item.Attributes"),
                                  QVariant::fromValue(attributes)}};
    const QVariantList arguments{
        properties, QVariant::fromValue(SecretServiceValue{m_session, {}, secret, contentType}),
        true /* replace */};
    QString error;
    auto reply = call(collection->path(), CollectionInterface, QStringLiteral("CreateItem"),
                      arguments, "oo", &error);
    if (!reply && error == IsLocked) {
        if (!unlock({*collection}))
            return false;
        reply = call(collection->path(), CollectionInterface, QStringLiteral("CreateItem"),
                     arguments, "oo");
    }
    if (!reply)
        return false;
    if (isObject(qvariant_cast<QDBusObjectPath>(reply->arguments().at(0))))
        return true;
    const auto result = prompt(qvariant_cast<QDBusObjectPath>(reply->arguments().at(1)));
    return result && isObject(qvariant_cast<QDBusObjectPath>(*result));
}

} // namespace kelvo
