// The update offered at start, end to end: a local update server, the real dialog answered in the program,
// a signed archive from the minisign tool, installation into a real folder and the relaunch.

#include "update/UpdateChecker.h"

#include "../support/ArchiveBuilder.h"
#include "../support/Minisign.h"
#include "../support/TestHttpServer.h"
#include "../support/TestProcess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>
#include <thread>

namespace tavrel::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Json = nlohmann::json;

// Fixture for the offer at start: a temporary root with an app folder at 1.0.0, a 1.2.0 archive, a
// server whose manifest status and body each test sets, and the test host run in "update-offer"
// mode.
class UpdateFlow : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "tavrel-flow-XXXXXX").string();
        root = mkdtemp(pattern.data());
        app = root / "tavrel-desktop";
        writeAppFolder(app, "1.0.0");

        auto bytes = ArchiveBuilder::appRelease("1.2.0").build();
        archive.assign(bytes.begin(), bytes.end());
        // The handler reads manifestStatus and manifest on each request, so a test may change them
        // between starts, as the quiet-ending test does.
        server.setHandler([this](const TestHttpServer::Request& request) -> TestHttpServer::Reply {
            if (request.target == "/latest.json")
                return {manifestStatus, manifest, {{"Content-Type", "application/json"}}};
            return {200, archive, {{"Content-Type", "application/gzip"}}};
        });
    }
    void TearDown() override { fs::remove_all(root); }

    // The signature is passed in so a test can sign with a key the program was not given.
    void announce(const std::string& version, const std::string& signature)
    {
        manifest = Json{{"version", version},
                        {"platforms", {{"linux-x86_64", {{"url", server.origin() + "/tavrel-desktop.tar.gz"},
                                                         {"signature", signature}}}}}}
                       .dump();
    }

    // answer picks the dialog button: 0 is Install and 1 is Later, per the buttons asserted below;
    // assigning a new process replaces the previous TestProcess object.
    void start(int answer)
    {
        program = std::make_unique<TestProcess>(
            TAVREL_SHELL_TEST_HOST, std::vector<std::string>{"update-offer", server.origin() + "/latest.json",
                                                             signer.publicKeyText(), (app / "tavrel-desktop").string(),
                                                             std::to_string(answer)});
    }

    // Parses from just after the first "dialog: " (8 characters) up to the end of that line, and
    // returns null JSON when no dialog line was printed.
    Json dialog()
    {
        std::string output = program->standardOutput();
        auto start = output.find("dialog: ");
        return start == std::string::npos ? Json()
                                          : Json::parse(output.substr(start + 8, output.find('\n', start) - start - 8));
    }

    // The handler serves the archive for every other target, so any request but the manifest
    // counts as a download.
    std::size_t downloads() const
    {
        auto requests = server.requests();
        return std::count_if(requests.begin(), requests.end(), [](const auto& r) { return r.target != "/latest.json"; });
    }

    fs::path root, app;
    std::string archive, manifest;
    int manifestStatus = 200;
    Minisign signer;
    TestHttpServer server;
    std::unique_ptr<TestProcess> program;
};

TEST_F(UpdateFlow, InstallReplacesTheAppAndRelaunches)
{
    announce("v1.2.0", signer.sign({archive.begin(), archive.end()}, "version:1.2.0"));
    start(0);
    ASSERT_TRUE(program->waitForOutput("dialog: ", 60s)) << program->standardError();
    EXPECT_EQ(dialog(), Json({{"title", "Tavrel"},
                              {"heading", "Tavrel"},
                              {"style", "info"},
                              {"message", "A new Tavrel is out (1.2.0). Install it now?"},
                              {"buttons", {"Install", "Later"}}}));
    EXPECT_EQ(program->waitForExit(60s), 0) << program->standardError();
    EXPECT_EQ(readFile(app / "version"), "1.2.0");
    // The relaunch must carry the same "update-offer" mode argument it was started with.
    EXPECT_TRUE(program->waitForOutput("relaunched with: update-offer ", 30s)) << program->standardOutput();
}

TEST_F(UpdateFlow, LaterDownloadsNothing)
{
    announce("1.2.0", signer.sign({archive.begin(), archive.end()}, "version:1.2.0"));
    start(1);
    ASSERT_TRUE(program->waitForOutput("dialog: ", 60s)) << program->standardError();
    // Two seconds let a wrongly started download reach the server before the count.
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(downloads(), 0u);
    EXPECT_FALSE(program->waitForExit(1s));
    EXPECT_EQ(readFile(app / "version"), "1.0.0");
}

TEST_F(UpdateFlow, NoUpdateOrABadSignatureEndsQuietly)
{
    // No content: no question, nothing more asked of the server.
    manifestStatus = 204;
    start(0);
    // After the single manifest request, three seconds give any dialog or further request time to
    // appear.
    ASSERT_TRUE(server.waitForRequests(1, 60s));
    std::this_thread::sleep_for(3s);
    EXPECT_TRUE(dialog().is_null());
    EXPECT_EQ(server.requests().size(), 1u);

    // A release signed with another key: asked, downloaded, refused, and the program runs on.
    manifestStatus = 200;
    // A fresh key pair the program was never given, so verification of the downloaded archive
    // fails.
    Minisign stranger;
    announce("1.2.0", stranger.sign({archive.begin(), archive.end()}, "version:1.2.0"));
    start(0);
    ASSERT_TRUE(program->waitForOutput("dialog: ", 60s)) << program->standardError();
    // Polls every 100 ms for up to 20 s until the download request is recorded.
    for (auto end = std::chrono::steady_clock::now() + 20s; downloads() == 0 && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(100ms);
    EXPECT_EQ(downloads(), 1u);
    EXPECT_FALSE(program->waitForExit(3s));
    EXPECT_EQ(readFile(app / "version"), "1.0.0");
    std::istringstream errors(program->standardError());
    // Every non-empty line of standard error must contain " bus"; any other line fails the test.
    for (std::string line; std::getline(errors, line);)
        EXPECT_TRUE(line.empty() || line.find(" bus") != std::string::npos) << line;
}

} // namespace
} // namespace tavrel::testing
