#include "Inet.h"

#include "Gbk.h"
#include "SharedNetwork.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

namespace kelvo {
namespace {

// The service answered with a status line: the body counts, whatever the status code.
bool answeredOverHttp(QNetworkReply::NetworkError error)
{
    const int code = static_cast<int>(error);
    return error == QNetworkReply::NoError || (code >= 201 && code < 300) ||
           (code >= 401 && code < 500);
}

} // namespace

struct Inet::Transfer
{
    QPointer<QNetworkReply> reply;
    QEventLoop *loop = nullptr;
    QByteArray body;
    bool done = false;
    bool cancelled = false;
    bool tooLarge = false;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
};

Inet::Inet(QObject *parent, int timeoutMs, qint64 bodyLimit)
    : QObject(parent), m_timeoutMs(timeoutMs), m_bodyLimit(bodyLimit)
{}

Inet::~Inet()
{
    Cancel();
}

bool Inet::isBusy() const
{
    return m_current && !m_current->done;
}

void Inet::Cancel()
{
    if (!m_current || m_current->done)
        return;
    const std::shared_ptr<Transfer> transfer = m_current;
    transfer->cancelled = true;
    if (transfer->reply)
        transfer->reply->abort(); // emits finished() synchronously
    if (transfer->loop)
        transfer->loop->quit();
}

TransferResult Inet::OpenURL(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() ||
        (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return {TransferStatus::Failed, {}};

    QNetworkRequest request(url);
    request.setTransferTimeout(m_timeoutMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Qt would inflate a compressed body itself and report a failed or oversized inflation as an
    // empty body; asked for none, such a reply arrives as the bytes sent and is judged by them.
    request.setRawHeader("Accept-Encoding", "identity");

    auto transfer = std::make_shared<Transfer>();
    m_current = transfer;
    QEventLoop loop;
    transfer->loop = &loop;
    const qint64 limit = m_bodyLimit;

    QNetworkReply *reply = SharedNetwork::manager()->get(request);
    transfer->reply = reply;
    // Connected before anything can abort: abort() emits finished() inside itself.
    QObject::connect(reply, &QNetworkReply::finished, &loop, [transfer] {
        if (transfer->reply)
            transfer->error = transfer->reply->error();
        transfer->done = true;
        if (transfer->loop)
            transfer->loop->quit();
    });
    auto readSome = [transfer, limit] {
        QNetworkReply *r = transfer->reply;
        if (!r || transfer->tooLarge)
            return;
        const QByteArray chunk = r->read(limit + 1 - transfer->body.size());
        transfer->body += chunk;
        if (transfer->body.size() > limit) {
            transfer->tooLarge = true;
            transfer->body.clear();
            r->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [transfer, limit] {
        QNetworkReply *r = transfer->reply;
        const QVariant length = r ? r->header(QNetworkRequest::ContentLengthHeader) : QVariant();
        if (r && length.isValid() && length.toLongLong() > limit) {
            transfer->tooLarge = true;
            r->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, readSome);

    if (!transfer->done)
        loop.exec(QEventLoop::AllEvents);
    transfer->loop = nullptr;

    // The control (and its window) may be gone by now: only the transfer state is used.
    if (!transfer->done) {
        // The application is quitting and left this loop early.
        transfer->cancelled = true;
        if (transfer->reply)
            transfer->reply->abort();
    }
    if (transfer->reply) {
        if (!transfer->tooLarge && !transfer->cancelled &&
            transfer->error == QNetworkReply::NoError)
            readSome();
        transfer->reply->deleteLater();
    }

    TransferResult result;
    if (transfer->tooLarge)
        result.status = TransferStatus::TooLarge;
    else if (transfer->cancelled)
        result.status = TransferStatus::Cancelled;
    else if (transfer->error == QNetworkReply::OperationCanceledError)
        result.status = TransferStatus::TimedOut; // the transfer time-out aborts with this code
    else if (answeredOverHttp(transfer->error))
        result.status = TransferStatus::Ok; // an error status still carries a body
    else
        result.status = TransferStatus::Failed;
    if (result.status == TransferStatus::Ok)
        result.body = gbk::decode(transfer->body);
    return result;
}

} // namespace kelvo
