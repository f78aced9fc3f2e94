#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tavrel::testing {

// A small HTTP/1.1 server on 127.0.0.1 for tests, on a port of its own choosing or a given one, over plain TCP or TLS. Each
// connection carries one request and is closed after the answer.
class TestHttpServer {
public:
    enum class Behaviour {
        Answer,       // answer through the handler (or with the configured status and body)
        Hold,         // read the request, then say nothing until release() or the server goes
        CloseAtOnce,  // read the request, then close the connection without an answer
    };

    struct Request {
        std::string method;
        std::string target;
        std::map<std::string, std::string> headers; // names in lower case
    };

    struct Reply {
        int status = 200;
        std::string body;
        // A Content-Length given here is sent instead of the body's true length; an empty one means that none
        // is sent, and the body ends when the connection closes.
        std::vector<std::pair<std::string, std::string>> headers;
    };
    using Handler = std::function<Reply(const Request&)>;

    struct TlsIdentity {
        std::filesystem::path certificate;
        std::filesystem::path key;
    };

    // Port 0 lets the system choose one.
    explicit TestHttpServer(std::optional<TlsIdentity> tls = std::nullopt, std::uint16_t port = 0);
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    std::uint16_t port() const { return m_port; }
    std::string origin() const;

    void answerWith(int status, std::string body = {}, std::string contentType = "text/html");
    void setHandler(Handler handler);
    void setBehaviour(Behaviour behaviour);
    // Sends each body in pieces of `bytes` with a pause after each, as a slow link does (0: all at once).
    void setTrickle(std::size_t bytes, std::chrono::milliseconds pause);
    // Answers every held request.
    void release();

    std::vector<Request> requests() const;
    bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;

    // A port on 127.0.0.1 where nothing listens, so connections are refused.
    static std::uint16_t refusingPort();

private:
    class Connection;
    void acceptLoop();
    void serve(Connection& connection);
    bool stopping() const;

    int m_listener = -1;
    std::uint16_t m_port = 0;
    void* m_tls = nullptr; // SSL_CTX, kept out of this header
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    Behaviour m_behaviour = Behaviour::Answer;
    Handler m_handler;
    std::uint64_t m_releases = 0;
    std::size_t m_trickleBytes = 0;
    std::chrono::milliseconds m_tricklePause{0};
    bool m_stopping = false;
    std::vector<Request> m_requests;
    std::vector<std::thread> m_threads;
    std::thread m_acceptor;
};

// A certificate authority made for one test run with the openssl tool, and server identities it signs.
class TestCertificateAuthority {
public:
    TestCertificateAuthority();
    ~TestCertificateAuthority();

    const std::filesystem::path& certificate() const { return m_certificate; }
    // A server identity valid for the given subject alternative names ("IP:127.0.0.1,DNS:localhost").
    TestHttpServer::TlsIdentity issue(const std::string& name, const std::string& alternativeNames) const;

private:
    std::filesystem::path m_folder;
    std::filesystem::path m_certificate;
    std::filesystem::path m_key;
};

} // namespace tavrel::testing
