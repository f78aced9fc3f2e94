/*
 * Serves test HTTP on loopback: the constructor loads an optional TLS context, binds the listener
 * and starts an acceptor thread that hands each connection to a thread of its own. Each connection
 * thread reads one request head, records it, and then answers, holds or closes as the current
 * Behaviour says. Settings, recorded requests, the release counter and the stop flag all share
 * m_mutex, and m_changed wakes waiters on new requests, releases and shutdown. The destructor
 * stops the acceptor before joining the connection threads. TestCertificateAuthority runs the
 * openssl tool to make a CA and server identities in a temporary folder.
 */
#include "TestHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

namespace tavrel::testing {
namespace {

// Listens on the given port, or on one the system picks when it is 0.
int listenOnLoopback(std::uint16_t& port)
{
    // SOCK_CLOEXEC keeps the listener out of programs the tests start.
    int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int reuse = 1;
    // Lets a fixed port be bound again soon after an earlier server on it has closed.
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    socklen_t length = sizeof address;
    if (bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));
    // Reads back the port the system assigned; a caller passing 0 gets, say, 41234 back through
    // the reference.
    getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return socket;
}

bool readable(int socket, int milliseconds)
{
    pollfd entry{socket, POLLIN, 0};
    // True only when data or a connection waits; a timeout (0) and an error (-1) both count as not
    // readable.
    return poll(&entry, 1, milliseconds) > 0;
}

std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

} // namespace

// One accepted connection, plain or TLS.
class TestHttpServer::Connection {
public:
    Connection(int socket, SSL_CTX* tls) : m_socket(socket)
    {
        // The handshake is not done here but in handshake(), on the connection's own thread.
        if (tls) {
            m_ssl = SSL_new(tls);
            SSL_set_fd(m_ssl, socket);
        }
    }
    ~Connection()
    {
        // SSL_shutdown sends the TLS close notice before the object is freed; the socket is closed
        // in every case.
        if (m_ssl) {
            SSL_shutdown(m_ssl);
            SSL_free(m_ssl);
        }
        close(m_socket);
    }

    bool handshake() { return !m_ssl || SSL_accept(m_ssl) == 1; }
    int socket() const { return m_socket; }
    // TLS may already hold decrypted bytes that polling the socket cannot see, so serve checks
    // this before polling.
    bool pending() const { return m_ssl && SSL_pending(m_ssl) > 0; }

    long receive(char* buffer, std::size_t size)
    {
        // Both calls return the byte count, 0 when the peer closed and a negative value on error;
        // serve stops on anything below 1.
        return m_ssl ? SSL_read(m_ssl, buffer, static_cast<int>(size)) : recv(m_socket, buffer, size, 0);
    }

    void send(const std::string& data)
    {
        // A write may take only part of the data, hence the loop; at the first failure the rest is
        // dropped.
        for (std::size_t sent = 0; sent < data.size();) {
            long written = m_ssl ? SSL_write(m_ssl, data.data() + sent, static_cast<int>(data.size() - sent))
                                 : ::send(m_socket, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (written <= 0)
                return;
            sent += static_cast<std::size_t>(written);
        }
    }

private:
    int m_socket;
    SSL* m_ssl = nullptr;
};

TestHttpServer::TestHttpServer(std::optional<TlsIdentity> tls, std::uint16_t port) : m_port(port)
{
    // A client that hangs up during the answer must not end the test program.
    std::signal(SIGPIPE, SIG_IGN);
    if (tls) {
        SSL_CTX* context = SSL_CTX_new(TLS_server_method());
        // The chain file may hold the server certificate followed by its issuers; a failure throws
        // before any socket or thread exists.
        if (SSL_CTX_use_certificate_chain_file(context, tls->certificate.c_str()) != 1
            || SSL_CTX_use_PrivateKey_file(context, tls->key.c_str(), SSL_FILETYPE_PEM) != 1)
            throw std::runtime_error("cannot load the test server's certificate");
        m_tls = context;
    }
    // m_port is updated by reference so that port() and origin() show the real port.
    m_listener = listenOnLoopback(m_port);
    listen(m_listener, 64);
    // The thread starts last because it reads m_listener and m_tls.
    m_acceptor = std::thread([this] { acceptLoop(); });
}

TestHttpServer::~TestHttpServer()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the mutex so that a held connection waiting on m_changed sees it when woken.
        m_stopping = true;
    }
    m_changed.notify_all();
    // The acceptor is joined first, so no thread can be added to m_threads after the vector is
    // taken.
    m_acceptor.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(m_mutex);
        // Joined outside the lock, since the serving threads take the same mutex on their way out.
        threads = std::move(m_threads);
    }
    for (auto& thread : threads)
        thread.join();
    // Closed only once no thread polls or accepts on it.
    close(m_listener);
    if (m_tls)
        SSL_CTX_free(static_cast<SSL_CTX*>(m_tls));
}

std::string TestHttpServer::origin() const
{
    return std::string(m_tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port);
}

void TestHttpServer::answerWith(int status, std::string body, std::string contentType)
{
    // Captures copies, so later changes to the arguments do not reach the handler; any earlier
    // handler is replaced.
    setHandler([=](const Request&) { return Reply{status, body, {{"Content-Type", contentType}}}; });
}

void TestHttpServer::setHandler(Handler handler)
{
    std::lock_guard lock(m_mutex);
    m_handler = std::move(handler);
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
        // A counter rather than a flag: each held connection compares it with the value it saw, so
        // one call frees every request held so far, and later requests wait for the next call.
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
    // The predicate runs under the lock, so requests already recorded count at once; false means
    // the time ran out first.
    return m_changed.wait_for(lock, timeout, [&] { return m_requests.size() >= count; });
}

std::uint16_t TestHttpServer::refusingPort()
{
    std::uint16_t port = 0;
    // The socket is bound but never listened on, then closed, leaving a port that refuses
    // connections.
    close(listenOnLoopback(port));
    return port;
}

bool TestHttpServer::stopping() const
{
    std::lock_guard lock(m_mutex);
    return m_stopping;
}

void TestHttpServer::acceptLoop()
{
    // Polling with 50 ms lets the loop see the stop flag that often, where a bare accept would
    // block.
    while (!stopping()) {
        if (!readable(m_listener, 50))
            continue;
        int socket = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0)
            continue;
        // Bounds each blocking read, the TLS handshake included, at 5 seconds, so a silent client
        // cannot hold its thread forever.
        timeval timeout{5, 0};
        setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        // Held while the thread is added so the destructor cannot take the vector in the meantime.
        std::lock_guard lock(m_mutex);
        m_threads.emplace_back([this, socket] {
            // The connection's destructor closes the socket when the thread ends, which ends each
            // exchange after one answer.
            Connection connection(socket, static_cast<SSL_CTX*>(m_tls));
            if (connection.handshake())
                serve(connection);
        });
    }
}

void TestHttpServer::serve(Connection& connection)
{
    std::string received;
    // Only the head up to the blank line is read; a request body is ignored. Stopping or a closed
    // read returns without recording anything.
    while (received.find("\r\n\r\n") == std::string::npos) {
        if (stopping())
            return;
        if (!connection.pending() && !readable(connection.socket(), 50))
            continue;
        char buffer[4096];
        long count = connection.receive(buffer, sizeof buffer);
        if (count <= 0)
            return;
        received.append(buffer, static_cast<std::size_t>(count));
    }

    Request request;
    // For "GET /a b HTTP/1.1" the method is "GET" and the target runs from after the first space
    // to the last one: "/a b".
    std::size_t lineEnd = received.find("\r\n");
    std::string requestLine = received.substr(0, lineEnd);
    request.method = requestLine.substr(0, requestLine.find(' '));
    request.target = requestLine.substr(request.method.size() + 1, requestLine.rfind(' ') - request.method.size() - 1);
    // Header names are lower-cased and leading spaces are cut from values; a repeated name keeps
    // its last value.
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

    // The handler runs under m_mutex, so it must not call server methods that lock it.
    std::unique_lock lock(m_mutex);
    m_requests.push_back(request);
    m_changed.notify_all();
    // The connection closes with no answer when this thread returns.
    if (m_behaviour == Behaviour::CloseAtOnce)
        return;
    if (m_behaviour == Behaviour::Hold) {
        std::uint64_t releases = m_releases;
        // The wait releases the mutex; it ends on a release after the snapshot or on shutdown.
        m_changed.wait(lock, [&] { return m_stopping || m_releases != releases; });
        if (m_stopping)
            return;
    }
    // With no handler the answer is the default Reply: 200 with an empty body.
    Reply reply = m_handler ? m_handler(request) : Reply{};
    // Copied under the lock so the sending below runs unlocked.
    std::size_t trickleBytes = m_trickleBytes;
    auto tricklePause = m_tricklePause;
    lock.unlock();

    std::string answer = "HTTP/1.1 " + std::to_string(reply.status) + " Test\r\n";
    bool hasType = false, hasLength = false;
    // An empty value is not written but still marks its name as given, so an empty Content-Length
    // suppresses the computed one.
    for (const auto& [name, value] : reply.headers) {
        if (!value.empty())
            answer += name + ": " + value + "\r\n";
        hasType |= lowerCase(name) == "content-type";
        hasLength |= lowerCase(name) == "content-length";
    }
    if (!hasType)
        answer += "Content-Type: text/html\r\n";
    if (!hasLength)
        answer += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    answer += "Connection: close\r\n\r\n";
    // The head was built first, so a HEAD answer carries the length the body would have had.
    if (request.method == "HEAD")
        reply.body.clear();
    if (trickleBytes == 0) {
        connection.send(answer + reply.body);
        return;
    }
    connection.send(answer);
    // A 10-byte body with pieces of 4 goes out as 4, 4 and 2 bytes, each followed by the pause;
    // the stop flag is checked between pieces.
    for (std::size_t at = 0; at < reply.body.size() && !stopping(); at += trickleBytes) {
        connection.send(reply.body.substr(at, trickleBytes));
        std::this_thread::sleep_for(tricklePause);
    }
}

void TestHttpServer::setTrickle(std::size_t bytes, std::chrono::milliseconds pause)
{
    std::lock_guard lock(m_mutex);
    m_trickleBytes = bytes;
    m_tricklePause = pause;
}

TestCertificateAuthority::TestCertificateAuthority()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tavrel-ca-XXXXXX").string();
    // mkdtemp replaces the XXXXXX and creates the folder; the destructor removes it with
    // everything issued into it.
    m_folder = mkdtemp(pattern.data());
    m_certificate = m_folder / "ca.pem";
    m_key = m_folder / "ca.key";
    // -nodes leaves the CA key unencrypted so the signing step needs no password.
    std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=Tavrel Test CA' -keyout '"
        + m_key.string() + "' -out '" + m_certificate.string() + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("openssl could not make the test certificate authority");
}

TestCertificateAuthority::~TestCertificateAuthority()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

TestHttpServer::TlsIdentity TestCertificateAuthority::issue(const std::string& name,
                                                            const std::string& alternativeNames) const
{
    auto key = m_folder / (name + ".key");
    auto request = m_folder / (name + ".csr");
    auto certificate = m_folder / (name + ".pem");
    auto extensions = m_folder / (name + ".ext");
    // The && chain writes the extension file, makes a key and request, and signs them with the CA,
    // stopping at the first failing step; -CAcreateserial makes the serial file the CA needs.
    std::string command = "printf 'subjectAltName=" + alternativeNames + "\\n' > '" + extensions.string()
        + "' && openssl req -newkey rsa:2048 -nodes -subj '/CN=" + name + "' -keyout '" + key.string() + "' -out '"
        + request.string() + "' 2>/dev/null && openssl x509 -req -in '" + request.string() + "' -CA '"
        + m_certificate.string() + "' -CAkey '" + m_key.string() + "' -CAcreateserial -days 2 -extfile '"
        + extensions.string() + "' -out '" + certificate.string() + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("openssl could not issue the test certificate " + name);
    return {certificate, key};
}

} // namespace tavrel::testing
