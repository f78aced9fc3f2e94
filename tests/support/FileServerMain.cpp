// tavrel-test-file-server ROOT PORT CERTIFICATE KEY: serves the files under ROOT over HTTPS on
// 127.0.0.1:PORT, printing each request, until it is stopped. A stand-in update server for the update demo.

#include "TestHttpServer.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

using tavrel::testing::TestHttpServer;

// Serves files under ROOT until SIGINT or SIGTERM, then returns 0; a wrong argument count exits
// with 2.
int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fputs("usage: tavrel-test-file-server ROOT PORT CERTIFICATE KEY\n", stderr);
        return 2;
    }
    std::filesystem::path root = argv[1];
    auto port = static_cast<std::uint16_t>(std::stoi(argv[2]));
    TestHttpServer server(TestHttpServer::TlsIdentity{argv[3], argv[4]}, port);
    server.setHandler([root](const TestHttpServer::Request& request) -> TestHttpServer::Reply {
        std::printf("%s %s\n", request.method.c_str(), request.target.c_str());
        std::fflush(stdout);
        // The leading slash is dropped and the path normalized; one that climbs above ROOT starts
        // with "..", e.g. "/a/../../x" becomes "../x", and gets 404.
        std::filesystem::path path = std::filesystem::path(request.target).relative_path().lexically_normal();
        if (path.empty() || *path.begin() == "..")
            return {404, "not found\n", {}};
        std::ifstream file(root / path, std::ios::binary);
        std::ostringstream contents;
        // A missing file gives 404, and so does an empty one, since inserting a buffer that yields
        // no characters sets the failbit.
        if (!file || !(contents << file.rdbuf()))
            return {404, "not found\n", {}};
        // Only .json files are sent as JSON; everything else is served as raw bytes.
        std::string type = path.extension() == ".json" ? "application/json" : "application/octet-stream";
        return {200, contents.str(), {{"Content-Type", type}}};
    });
    std::printf("serving %s on https://127.0.0.1:%u/\n", root.c_str(), server.port());
    std::fflush(stdout);

    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    // Blocking the signals keeps their default action from ending the process, so sigwait receives
    // them and main returns normally, running the server's destructor.
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    int signal = 0;
    sigwait(&stop, &signal);
    return 0;
}
