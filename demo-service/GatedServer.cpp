// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "GatedServer.h"

#include "ConnectionStream.h"
#include "OpenFiles.h"
#include "RequestFraming.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kelvo::demo {
namespace {

constexpr int ListenBacklog = 512;

void closeSocket(int socket)
{
    ::shutdown(socket, SHUT_RDWR);
    ::close(socket);
}

// Set while a request thread's current request reached the handler.
thread_local bool t_handled = false;
// Set when that request announced a body. The handler answers before any body is read, so the
// connection ends with the answer: the body's bytes are never taken for a request of their own.
thread_local bool t_bodyAnnounced = false;

// Set when the current request's header lines could be split more than one way, or are not
// all fields. Where such a request ends is in doubt; it is refused, and nothing after it on the
// connection is read.
thread_local bool t_linesInDoubt = false;
thread_local bool t_refused = false;

DeclaredLength declaredLengthOf(const httplib::Request &request)
{
    std::vector<std::string> values;
    const std::size_t count = request.get_header_value_count("Content-Length");
    for (std::size_t i = 0; i < count; ++i)
        values.push_back(request.get_header_value("Content-Length", i));
    return declaredLength(values);
}

} // namespace

// The library hands each accepted socket to its task queue; this one passes it straight on to the
// gate, on the accepting thread. Its shutdown, at the end of listening, ends the pools.
class GatedServer::InlineQueue final : public httplib::TaskQueue
{
public:
    explicit InlineQueue(GatedServer &server) : m_server(server) {}
    void enqueue(std::function<void()> fn) override { fn(); }
    void shutdown() override { m_server.drain(); }

private:
    GatedServer &m_server;
};

std::string_view requestTarget(std::string_view headerBlock)
{
    const std::string_view line = headerBlock.substr(0, headerBlock.find("\r\n"));
    const std::size_t first = line.find(' ');
    if (first == std::string_view::npos)
        return {};
    const std::size_t second = line.find(' ', first + 1);
    return line.substr(first + 1, second == std::string_view::npos ? std::string_view::npos
                                                                   : second - first - 1);
}

GatedServer::GatedServer(const Limits &limits, Hashes hashes, std::string oversizeAnswer)
    : m_limits(limits), m_hashes(std::move(hashes)), m_requests(limits.requestThreads),
      m_hashing(limits.hashingThreads),
      m_gate(
          {limits.headerTime, limits.keepAlive, limits.headerSize},
          [this](PendingConnection connection) { dispatch(std::move(connection)); },
          std::move(oversizeAnswer))
{
    new_task_queue = [this]() -> httplib::TaskQueue * {
        return new InlineQueue(*this);
    };
}

GatedServer::~GatedServer()
{
    drain();
}

void GatedServer::setRequestHandler(Handler handler)
{
    set_pre_routing_handler([handler = std::move(handler)](const httplib::Request &request,
                                                           httplib::Response &response) {
        t_handled = true;
        const DeclaredLength length = declaredLengthOf(request);
        if (t_linesInDoubt || length.kind == DeclaredLength::Kind::Invalid) {
            // The library's error handler writes the page.
            t_refused = true;
            response.status = 400;
            response.set_header("Connection", "close");
            return HandlerResponse::Handled;
        }
        t_bodyAnnounced = request.has_header("Transfer-Encoding") ||
                          (length.kind == DeclaredLength::Kind::Length && length.length > 0);
        handler(request, response);
        if (t_bodyAnnounced)
            response.set_header("Connection", "close");
        return HandlerResponse::Handled;
    });
}

void GatedServer::widenListenQueue()
{
    // Listening again on a listening socket only changes its queue.
    ::listen(svr_sock_, ListenBacklog);
}

bool GatedServer::process_and_close_socket(socket_t sock)
{
    // Near the limit on open files, the longest-waiting unfinished requests make room: otherwise
    // accepting would stop until their time ran out, and every client would wait as long.
    if (const std::size_t count = connectionsToShed(sock))
        m_gate.shed(count);
    const int on = 1;
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    m_gate.admit({sock, {}, 0});
    return true;
}

void GatedServer::dispatch(PendingConnection connection)
{
    if (m_stopping) {
        closeSocket(connection.socket);
        return;
    }
    const bool hashes = m_hashes(requestTarget(connection.readAhead));
    auto job = [this, connection = std::move(connection)]() mutable {
        serve(std::move(connection));
    };
    (hashes ? m_hashing : m_requests).enqueue(std::move(job));
}

void GatedServer::serve(PendingConnection connection)
{
    const int socket = connection.socket;
    if (m_stopping) {
        closeSocket(socket);
        return;
    }
    t_linesInDoubt =
        !headerLinesClear(connection.readAhead) || !fieldLinesWellFormed(connection.readAhead);
    // The rest of the request, if any, gets the same time again as its header block had.
    ConnectionStream stream(socket, std::move(connection.readAhead),
                            std::chrono::steady_clock::now() + m_limits.headerTime,
                            m_limits.writeTime);
    const bool last = connection.served + 1 >= keep_alive_max_count_ || m_stopping;
    bool closed = false;
    t_handled = false;
    t_bodyAnnounced = false;
    t_refused = false;
    const bool answered = process_request(stream, last, closed, nullptr);
    if (!answered || !t_handled || t_bodyAnnounced || t_refused || closed || last || m_stopping) {
        closeSocket(socket);
        return;
    }
    m_gate.admit({socket, stream.takeReadAhead(), connection.served + 1});
}

void GatedServer::drain()
{
    std::call_once(m_drained, [this] {
        m_stopping = true;
        m_gate.stop();
        // Requests still queued close at once; those being answered finish.
        m_requests.shutdown();
        m_hashing.shutdown();
    });
}

} // namespace kelvo::demo
