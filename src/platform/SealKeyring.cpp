#include "SealKeyring.h"

#include <QEventLoop>
#include <QString>
#include <QTimer>

#include <qt6keychain/keychain.h>
#include <sodium.h>

#include <cstring>
#include <functional>

namespace kelvo::sealkeyring {
namespace {

const QString Service = QStringLiteral("kelvo");
const QString Entry = QStringLiteral("password-seal-key");

// Runs job until it finishes or the deadline passes. A job left running deletes itself when
// it ends; its late answer reaches nobody, since the connection dies with the loop.
bool runJob(QKeychain::Job *job, QDeadlineTimer deadline,
            const std::function<void(QKeychain::Job *)> &onFinished)
{
    job->setAutoDelete(true);
    QEventLoop loop;
    bool finished = false;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job *done) {
        finished = true;
        onFinished(done);
        loop.quit();
    });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    job->start();
    const qint64 remaining = deadline.remainingTime();
    if (!finished && remaining != 0) {
        timer.start(remaining < 0 ? 0 : int(remaining));
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return finished;
}

} // namespace

Answer readKey(unsigned char *out, QDeadlineTimer deadline)
{
    auto *job = new QKeychain::ReadPasswordJob(Service);
    job->setKey(Entry);
    Answer answer = Answer::NoKeyring;
    runJob(job, deadline, [&](QKeychain::Job *done) {
        if (done->error() == QKeychain::EntryNotFound) {
            answer = Answer::Missing;
            return;
        }
        if (done->error() != QKeychain::NoError)
            return;
        const QByteArray data = static_cast<QKeychain::ReadPasswordJob *>(done)->binaryData();
        if (data.size() == crypto_aead_xchacha20poly1305_ietf_KEYBYTES) {
            std::memcpy(out, data.constData(), size_t(data.size()));
            answer = Answer::Found;
        } else {
            // Somebody else's value under our name: a fresh key replaces it.
            answer = Answer::Missing;
        }
        // The bytes are shared with the finished job; wiping them in place wipes its copy too.
        sodium_memzero(const_cast<char *>(data.constData()), size_t(data.size()));
    });
    return answer;
}

bool writeKey(const unsigned char *key, QDeadlineTimer deadline)
{
    const QByteArray data(reinterpret_cast<const char *>(key),
                          crypto_aead_xchacha20poly1305_ietf_KEYBYTES);
    auto *job = new QKeychain::WritePasswordJob(Service);
    job->setKey(Entry);
    job->setBinaryData(data);
    bool stored = false;
    const bool finished = runJob(
        job, deadline, [&](QKeychain::Job *done) { stored = done->error() == QKeychain::NoError; });
    // A job still running needs its copy; a finished one is done with the shared bytes.
    if (finished)
        sodium_memzero(const_cast<char *>(data.constData()), size_t(data.size()));
    return stored;
}

} // namespace kelvo::sealkeyring
