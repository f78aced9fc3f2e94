#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tavrel::testing {

// A small HTTP/1.1 server on 127.0.0.1 for tests, on a port of its own choosing. Each connection carries one
// request and is closed after the answer.
class TestHttpServer {
public:
    enum class Behaviour {
        Answer,       // answer with the configured status and body
        Hold,         // read the request, then say nothing until release() or the server goes
        CloseAtOnce,  // read the request, then close the connection without an answer
    };

    struct Request {
        std::string method;
        std::string target;
        std::map<std::string, std::string> headers; // names in lower case
    };

    TestHttpServer();
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    std::uint16_t port() const { return m_port; }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(m_port); }

    void answerWith(int status, std::string body = {}, std::string contentType = "text/html");
    void setBehaviour(Behaviour behaviour);
    // Answers every held request with the configured status and body.
    void release();

    std::vector<Request> requests() const;
    bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;

    // A port on 127.0.0.1 where nothing listens, so connections are refused.
    static std::uint16_t refusingPort();

private:
    void acceptLoop();
    void serve(int connection);

    int m_listener = -1;
    std::uint16_t m_port = 0;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    Behaviour m_behaviour = Behaviour::Answer;
    int m_status = 200;
    std::string m_body;
    std::string m_contentType = "text/html";
    std::uint64_t m_releases = 0;
    bool m_stopping = false;
    std::vector<Request> m_requests;
    std::vector<std::thread> m_threads;
    std::thread m_acceptor;
};

} // namespace tavrel::testing
