// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "ScriptedSecretService.h"

#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QTimer>

namespace kelvo::keyringtest {
namespace {

const QString ServicePath = QStringLiteral("/org/freedesktop/secrets");
const QString CollectionPath = QStringLiteral("/org/freedesktop/secrets/collection/login");
const QString AliasPath = QStringLiteral("/org/freedesktop/secrets/aliases/default");
const QString SessionPrefix = QStringLiteral("/org/freedesktop/secrets/session/");
const QString PromptPrefix = QStringLiteral("/org/freedesktop/secrets/prompt/");
const QString PromptInterface = QStringLiteral("org.freedesktop.Secret.Prompt");
const QString None = QStringLiteral("/");
const QString NoObject = QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod");
const QString IsLocked = QStringLiteral("org.freedesktop.Secret.Error.IsLocked");

using Paths = QList<QDBusObjectPath>;

QVariant objectPath(const QString &path)
{
    return QVariant::fromValue(QDBusObjectPath(path));
}

bool carries(const SecretServiceAttributes &attributes, const SecretServiceAttributes &wanted)
{
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
        if (!attributes.contains(it.key()) || attributes.value(it.key()) != it.value())
            return false;
    }
    return true;
}

} // namespace

ScriptedSecretService::ScriptedSecretService(Keyring keyring, User user, int answerAfterMs)
    : m_keyring(keyring), m_user(user), m_answerAfterMs(answerAfterMs),
      m_hasDefault(keyring != Keyring::NoDefault), m_locked(keyring == Keyring::Locked)
{
    static int connections = 0;
    m_connectionName = QStringLiteral("scripted-secrets-%1").arg(++connections);
    registerSecretServiceTypes();
}

ScriptedSecretService::~ScriptedSecretService()
{
    QDBusConnection::disconnectFromBus(m_connectionName);
}

bool ScriptedSecretService::start(const QString &busAddress)
{
    QDBusConnection connection = QDBusConnection::connectToBus(busAddress, m_connectionName);
    return connection.isConnected() &&
           connection.registerVirtualObject(ServicePath, this, QDBusConnection::SubPath) &&
           connection.registerService(QStringLiteral("org.freedesktop.secrets"));
}

void ScriptedSecretService::addItem(const Item &item)
{
    storeItem(item);
}

bool ScriptedSecretService::handleMessage(const QDBusMessage &message, const QDBusConnection &)
{
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    const QString path = message.path();
    m_log << message.interface() + QLatin1Char('.') + message.member() + QLatin1Char(' ') + path;
    if (path.startsWith(PromptPrefix)) {
        prompt(message);
        return true;
    }
    if (path.startsWith(SessionPrefix)) {
        session(message);
        return true;
    }
    if (!m_open.isEmpty())
        ++m_callsDuringPrompts;
    if (path == ServicePath)
        service(message);
    else if (path == CollectionPath || path == AliasPath)
        collection(message);
    else if (m_items.contains(path))
        item(message);
    else
        fail(message, NoObject, QStringLiteral("Object does not exist at path"));
    return true;
}

void ScriptedSecretService::reply(const QDBusMessage &message, const QVariantList &arguments)
{
    bus().send(message.createReply(arguments));
}

void ScriptedSecretService::fail(const QDBusMessage &message, const QString &name,
                                 const QString &text)
{
    bus().send(message.createErrorReply(name, text));
}

void ScriptedSecretService::service(const QDBusMessage &message)
{
    const QString method = message.member();
    const QVariantList arguments = message.arguments();
    if (method == QLatin1String("OpenSession")) {
        const QString algorithm = arguments.value(0).toString();
        m_sessionsAsked << algorithm;
        QVariant output;
        const std::optional<ServiceSession> opened =
            m_plainOnly && algorithm != ServiceSession::Plain
                ? std::nullopt
                : ServiceSession::open(algorithm,
                                       qvariant_cast<QDBusVariant>(arguments.value(1)).variant(),
                                       &output);
        if (!opened) {
            fail(message, QStringLiteral("org.freedesktop.DBus.Error.NotSupported"),
                 QStringLiteral("Algorithm not supported"));
            return;
        }
        const QString path = SessionPrefix + QString::number(++m_counter);
        m_sessions.insert(path, *opened);
        reply(message, {QVariant::fromValue(QDBusVariant(output)), objectPath(path)});
    } else if (method == QLatin1String("SearchItems")) {
        const auto wanted = qdbus_cast<SecretServiceAttributes>(arguments.value(0));
        Paths found;
        for (auto it = m_items.cbegin(); it != m_items.cend(); ++it) {
            if (carries(it->attributes, wanted))
                found << QDBusObjectPath(it.key());
        }
        const Paths none;
        reply(message, {QVariant::fromValue(m_locked ? none : found),
                        QVariant::fromValue(m_locked ? found : none)});
    } else if (method == QLatin1String("ReadAlias")) {
        const bool known =
            arguments.value(0).toString() == QLatin1String("default") && m_hasDefault;
        reply(message, {objectPath(known ? CollectionPath : None)});
    } else if (method == QLatin1String("CreateCollection")) {
        if (m_hasDefault) {
            reply(message, {objectPath(CollectionPath), objectPath(None)});
            return;
        }
        reply(message, {objectPath(None), objectPath(makePrompt([this] {
                            m_hasDefault = true;
                            m_locked = false;
                            return objectPath(CollectionPath);
                        }))});
    } else if (method == QLatin1String("GetSecrets")) {
        getSecrets(message);
    } else if (method == QLatin1String("Unlock")) {
        const auto objects = qdbus_cast<Paths>(arguments.value(0));
        if (!m_locked) {
            reply(message, {QVariant::fromValue(objects), objectPath(None)});
            return;
        }
        reply(message, {QVariant::fromValue(Paths()), objectPath(makePrompt([this, objects] {
                            m_locked = false;
                            return QVariant::fromValue(objects);
                        }))});
    } else {
        fail(message, NoObject, QStringLiteral("No such method"));
    }
}

void ScriptedSecretService::collection(const QDBusMessage &message)
{
    if (m_keyring == Keyring::DefaultGone) {
        fail(message, QStringLiteral("org.freedesktop.Secret.Error.NoSuchObject"),
             QStringLiteral("No such object path '%1'").arg(CollectionPath));
        return;
    }
    if (!m_hasDefault) {
        fail(message, NoObject, QStringLiteral("Object does not exist at path"));
        return;
    }
    if (message.member() != QLatin1String("CreateItem")) {
        fail(message, NoObject, QStringLiteral("No such method"));
        return;
    }
    if (m_locked) {
        fail(message, IsLocked, QStringLiteral("Cannot create an item in a locked collection"));
        return;
    }
    const QVariantList arguments = message.arguments();
    const auto properties = qdbus_cast<QVariantMap>(arguments.value(0));
    const auto secret = qdbus_cast<SecretServiceValue>(arguments.value(1));
    const auto session = m_sessions.constFind(secret.session.path());
    const std::optional<QByteArray> value =
        session == m_sessions.cend() ? std::nullopt : session->decode(secret);
    if (!value) {
        fail(message, QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
             QStringLiteral("The secret was not encrypted for its session"));
        return;
    }
    m_secretsReceived << secret.value;
    Item item{properties.value(QStringLiteral("org.freedesktop.Secret.Item.Label")).toString(),
              qdbus_cast<SecretServiceAttributes>(
                  properties.value(QStringLiteral("org.freedesktop.Secret.Item.Attributes"))),
              *value, secret.contentType};
    if (m_keyring == Keyring::AsksPerItem) {
        reply(message,
              {objectPath(None),
               objectPath(makePrompt([this, item] { return objectPath(storeItem(item)); }))});
        return;
    }
    reply(message, {objectPath(storeItem(item)), objectPath(None)});
}

void ScriptedSecretService::getSecrets(const QDBusMessage &message)
{
    const QVariantList arguments = message.arguments();
    const auto session = qdbus_cast<QDBusObjectPath>(arguments.value(1));
    const auto opened = m_sessions.constFind(session.path());
    if (opened == m_sessions.cend()) {
        fail(message, QStringLiteral("org.freedesktop.Secret.Error.NoSession"),
             QStringLiteral("No such session"));
        return;
    }
    // a{o(oayays)}: the unlocked items' secrets; locked and unknown items are left out.
    QDBusArgument secrets;
    secrets.beginMap(QMetaType::fromType<QDBusObjectPath>(),
                     QMetaType::fromType<SecretServiceValue>());
    for (const QDBusObjectPath &path : qdbus_cast<Paths>(arguments.value(0))) {
        const auto stored = m_items.constFind(path.path());
        if (m_locked || stored == m_items.cend())
            continue;
        secrets.beginMapEntry();
        secrets << path << opened->encode(session, stored->value, stored->contentType);
        secrets.endMapEntry();
    }
    secrets.endMap();
    reply(message, {QVariant::fromValue(secrets)});
}

void ScriptedSecretService::item(const QDBusMessage &message)
{
    if (message.member() != QLatin1String("GetSecret")) {
        fail(message, NoObject, QStringLiteral("No such method"));
        return;
    }
    if (m_locked) {
        fail(message, IsLocked, QStringLiteral("Cannot get secret of a locked object"));
        return;
    }
    const Item &stored = m_items[message.path()];
    const auto session = qdbus_cast<QDBusObjectPath>(message.arguments().value(0));
    const auto opened = m_sessions.constFind(session.path());
    if (opened == m_sessions.cend()) {
        fail(message, QStringLiteral("org.freedesktop.Secret.Error.NoSession"),
             QStringLiteral("No such session"));
        return;
    }
    reply(message,
          {QVariant::fromValue(opened->encode(session, stored.value, stored.contentType))});
}

void ScriptedSecretService::prompt(const QDBusMessage &message)
{
    const QString path = message.path();
    if (!m_prompts.contains(path)) {
        fail(message, NoObject, QStringLiteral("Object does not exist at path"));
        return;
    }
    if (message.member() == QLatin1String("Prompt")) {
        ++m_promptsShown;
        m_promptWindows << message.arguments().value(0).toString();
        if (!m_open.contains(path))
            m_open << path;
        if (m_user == User::NeverSeesThePrompt)
            return; // taken, never answered
        reply(message, {});
        if (m_user != User::AnswersWhenTold && m_user != User::NeverCompletes)
            answerLater(path);
        if (m_promptShown)
            m_promptShown();
    } else if (message.member() == QLatin1String("Dismiss")) {
        ++m_dismissals;
        reply(message, {});
        if (m_user != User::NeverCompletes)
            complete(path, true, QString());
    } else {
        fail(message, NoObject, QStringLiteral("No such method"));
    }
}

void ScriptedSecretService::session(const QDBusMessage &message)
{
    if (message.member() != QLatin1String("Close") || !m_sessions.remove(message.path())) {
        fail(message, NoObject, QStringLiteral("No such session"));
        return;
    }
    reply(message, {});
}

QString ScriptedSecretService::makePrompt(const std::function<QVariant()> &action)
{
    QString path = PromptPrefix + QString::number(++m_counter);
    m_prompts.insert(path, action);
    return path;
}

void ScriptedSecretService::answerLater(const QString &prompt)
{
    QTimer::singleShot(m_answerAfterMs, Qt::PreciseTimer, this, [this, prompt] {
        if (!m_prompts.contains(prompt))
            return; // dismissed meanwhile
        switch (m_user) {
        case User::Answers:
            complete(prompt, false, m_prompts.value(prompt)());
            break;
        case User::Dismisses:
            complete(prompt, true, QString());
            break;
        case User::KeyringQuits:
            // Its prompts end with it.
            m_prompts.clear();
            m_open.clear();
            QDBusConnection::disconnectFromBus(m_connectionName);
            break;
        case User::NeverSeesThePrompt:
        case User::AnswersWhenTold:
        case User::NeverCompletes:
            break;
        }
    });
}

void ScriptedSecretService::answerOpenPrompts()
{
    for (const QString &prompt : QStringList(m_open)) {
        if (m_prompts.contains(prompt))
            complete(prompt, false, m_prompts.value(prompt)());
    }
}

void ScriptedSecretService::complete(const QString &prompt, bool dismissed, const QVariant &result)
{
    if (!m_prompts.remove(prompt))
        return;
    m_open.removeAll(prompt);
    QDBusMessage completed =
        QDBusMessage::createSignal(prompt, PromptInterface, QStringLiteral("Completed"));
    completed << dismissed << QVariant::fromValue(QDBusVariant(result));
    bus().send(completed);
}

QString ScriptedSecretService::storeItem(const Item &item)
{
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        if (it->attributes == item.attributes) {
            *it = item;
            return it.key();
        }
    }
    QString path = CollectionPath + QLatin1Char('/') + QString::number(++m_counter);
    m_items.insert(path, item);
    return path;
}

} // namespace kelvo::keyringtest
