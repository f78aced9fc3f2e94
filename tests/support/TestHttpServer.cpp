#include "TestHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace tavrel::testing {
namespace {

int listenOnLoopback(std::uint16_t& port)
{
    int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return socket;
}

// Waits until the socket is readable or the deadline passes; false when the server is asked to stop.
bool readable(int socket, int milliseconds)
{
    pollfd entry{socket, POLLIN, 0};
    return poll(&entry, 1, milliseconds) > 0;
}

std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

void sendAll(int socket, const std::string& data)
{
    for (std::size_t sent = 0; sent < data.size();) {
        ssize_t written = ::send(socket, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (written <= 0)
            return;
        sent += static_cast<std::size_t>(written);
    }
}

} // namespace

TestHttpServer::TestHttpServer()
{
    m_listener = listenOnLoopback(m_port);
    listen(m_listener, 64);
    m_acceptor = std::thread([this] { acceptLoop(); });
}

TestHttpServer::~TestHttpServer()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_acceptor.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(m_mutex);
        threads = std::move(m_threads);
    }
    for (auto& thread : threads)
        thread.join();
    close(m_listener);
}

void TestHttpServer::answerWith(int status, std::string body, std::string contentType)
{
    std::lock_guard lock(m_mutex);
    m_status = status;
    m_body = std::move(body);
    m_contentType = std::move(contentType);
}

void TestHttpServer::setBehaviour(Behaviour behaviour)
{
    std::lock_guard lock(m_mutex);
    m_behaviour = behaviour;
}

void TestHttpServer::release()
{
    {
        std::lock_guard lock(m_mutex);
        ++m_releases;
    }
    m_changed.notify_all();
}

std::vector<TestHttpServer::Request> TestHttpServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

bool TestHttpServer::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_requests.size() >= count; });
}

std::uint16_t TestHttpServer::refusingPort()
{
    std::uint16_t port = 0;
    close(listenOnLoopback(port));
    return port;
}

void TestHttpServer::acceptLoop()
{
    while (true) {
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping)
                return;
        }
        if (!readable(m_listener, 50))
            continue;
        int connection = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        std::lock_guard lock(m_mutex);
        m_threads.emplace_back([this, connection] {
            serve(connection);
            close(connection);
        });
    }
}

void TestHttpServer::serve(int connection)
{
    std::string received;
    while (received.find("\r\n\r\n") == std::string::npos) {
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping)
                return;
        }
        if (!readable(connection, 50))
            continue;
        char buffer[4096];
        ssize_t count = recv(connection, buffer, sizeof buffer, 0);
        if (count <= 0)
            return;
        received.append(buffer, static_cast<std::size_t>(count));
    }

    Request request;
    std::size_t lineEnd = received.find("\r\n");
    std::string requestLine = received.substr(0, lineEnd);
    request.method = requestLine.substr(0, requestLine.find(' '));
    request.target = requestLine.substr(request.method.size() + 1, requestLine.rfind(' ') - request.method.size() - 1);
    for (std::size_t start = lineEnd + 2; start < received.size();) {
        std::size_t end = received.find("\r\n", start);
        std::string line = received.substr(start, end - start);
        if (line.empty())
            break;
        std::size_t colon = line.find(':');
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        request.headers[lowerCase(line.substr(0, colon))] = value;
        start = end + 2;
    }

    std::unique_lock lock(m_mutex);
    m_requests.push_back(request);
    m_changed.notify_all();
    if (m_behaviour == Behaviour::CloseAtOnce)
        return;
    if (m_behaviour == Behaviour::Hold) {
        std::uint64_t releases = m_releases;
        m_changed.wait(lock, [&] { return m_stopping || m_releases != releases; });
        if (m_stopping)
            return;
    }
    std::string body = request.method == "HEAD" ? std::string() : m_body;
    std::string answer = "HTTP/1.1 " + std::to_string(m_status) + " Test\r\nContent-Type: " + m_contentType
        + "\r\nContent-Length: " + std::to_string(m_body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    lock.unlock();
    sendAll(connection, answer);
}

} // namespace tavrel::testing
