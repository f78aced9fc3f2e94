// The update as a user lives it: the program installed in a prefix of its own, the next release packed,
// signed and published with the release tool on a local HTTPS server, the question answered with the
// keyboard, and the new version started from the same folder with the same arguments.

#include "../support/Minisign.h"
#include "../support/ShellCommand.h"
#include "../support/TestHttpServer.h"
#include "../support/TestProcess.h"
#include "../support/X11Session.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace tavrel::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const fs::path fixtures = TAVREL_INSTALLED_UPDATE_FIXTURES;

void copyExecutable(const fs::path& from, const fs::path& to)
{
    fs::create_directories(to.parent_path());
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    fs::permissions(to, fs::perms(0755));
}

pid_t parentOf(pid_t pid)
{
    std::string status = readFile("/proc/" + std::to_string(pid) + "/status");
    auto at = status.find("\nPPid:");
    return at == std::string::npos ? 0 : std::stoi(status.substr(at + 6));
}

// The processes whose running executable is the given file. A child that the program has forked and that
// has not yet started its own executable (a web process on its way) is not counted.
std::vector<pid_t> processesRunning(const fs::path& executable)
{
    std::vector<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::error_code error;
        fs::path exe = fs::read_symlink(entry.path() / "exe", error);
        if (!error && exe == executable)
            found.push_back(std::stoi(entry.path().filename().string()));
    }
    std::erase_if(found, [&](pid_t pid) { return std::find(found.begin(), found.end(), parentOf(pid)) != found.end(); });
    return found;
}

std::vector<std::string> argumentsOf(pid_t pid)
{
    std::string all = readFile("/proc/" + std::to_string(pid) + "/cmdline");
    std::vector<std::string> arguments;
    for (std::size_t start = 0; start < all.size();) {
        std::size_t end = all.find('\0', start);
        arguments.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

class InstalledUpdate : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "tavrel-installed-XXXXXX").string();
        root = mkdtemp(pattern.data());
        prefix = root / "prefix";
        app = prefix / "lib" / "tavrel-desktop";
        temporary = root / "tmp";
        fs::create_directories(temporary);

        // The layout an install makes: the app folder with the executable and the marker, and the link.
        copyExecutable(TAVREL_INSTALLED_OLD, app / "tavrel-desktop");
        writeFile(app / ".tavrel-desktop-app", "");
        fs::create_directories(prefix / "bin");
        fs::create_symlink("../lib/tavrel-desktop/tavrel-desktop", prefix / "bin" / "tavrel-desktop");

        publishRelease();
        server.setHandler([this](const TestHttpServer::Request& request) -> TestHttpServer::Reply {
            if (request.target == "/latest.json")
                return {200, readFile(published / "latest.json"), {{"Content-Type", "application/json"}}};
            if (request.target == "/tavrel-desktop-1.1.0.tar.gz")
                return {200, readFile(published / "tavrel-desktop-1.1.0.tar.gz"), {{"Content-Type", "application/gzip"}}};
            return {404, "not found", {}};
        });
    }

    void TearDown() override
    {
        for (pid_t pid : processesRunning(app / "tavrel-desktop"))
            kill(pid, SIGKILL);
        fs::remove_all(root);
    }

    // Packs, signs (with a key the minisign tool made) and describes 1.1.0 as a release is published.
    void publishRelease()
    {
        fs::path next = root / "next" / "tavrel-desktop";
        copyExecutable(TAVREL_INSTALLED_NEW, next / "tavrel-desktop");
        writeFile(next / ".tavrel-desktop-app", "");
        published = root / "published";
        fs::create_directories(published);
        fs::path archive = published / "tavrel-desktop-1.1.0.tar.gz";
        std::string tool = shellWord(TAVREL_RELEASE_TOOL);
        std::string commands = "(" + tool + " pack " + shellWord(next) + " -o " + shellWord(archive) + " && " + tool + " sign -s "
                             + shellWord(fixtures / "release.key") + " -m " + shellWord(archive) + " --version 1.1.0 && "
                             + tool + " manifest --version 1.1.0 --notes 'Faster start' --url "
                             + "https://127.0.0.1:" + std::to_string(TAVREL_INSTALLED_UPDATE_PORT)
                             + "/tavrel-desktop-1.1.0.tar.gz -x " + shellWord(archive.string() + ".minisig") + " -o "
                             + shellWord(published / "latest.json") + ") > /dev/null";
        ASSERT_EQ(std::system(commands.c_str()), 0);
    }

    void start()
    {
        program = std::make_unique<TestProcess>(prefix / "bin" / "tavrel-desktop",
                                                std::vector<std::string>{"--x", "two words"},
                                                std::map<std::string, std::string>{{"TMPDIR", temporary.string()}});
    }

    // The question is the program's window that stands over the main window (transient for it).
    std::optional<X11Session::WindowId> waitForQuestion(pid_t pid, std::chrono::milliseconds timeout = 60s)
    {
        for (auto deadline = std::chrono::steady_clock::now() + timeout; std::chrono::steady_clock::now() < deadline;
             std::this_thread::sleep_for(100ms))
            for (auto window : x11.visibleWindowsOf(pid))
                if (x11.transientFor(window))
                    return window;
        return std::nullopt;
    }

    std::size_t requestsFor(const std::string& target) const
    {
        auto requests = server.requests();
        return std::count_if(requests.begin(), requests.end(), [&](const auto& r) { return r.target == target; });
    }

    fs::path root, prefix, app, temporary, published;
    TestHttpServer server{TestHttpServer::TlsIdentity{fixtures / "server.pem", fixtures / "server.key"},
                          TAVREL_INSTALLED_UPDATE_PORT};
    X11Session x11;
    std::unique_ptr<TestProcess> program;
};

TEST_F(InstalledUpdate, InstallReplacesTheAppFolderAndTheNewVersionStartsFromItWithTheSameArguments)
{
    start();
    auto question = waitForQuestion(program->pid());
    ASSERT_TRUE(question) << program->standardError();
    std::this_thread::sleep_for(1s); // let the dialog paint
    x11.saveScreenshot(*question, screenshotFolder() / "installed-update-question.png");
    // Install is the default button: Return answers it.
    x11.pressKey(*question, "Return");

    ASSERT_EQ(program->waitForExit(60s), 0) << program->standardError();
    std::vector<pid_t> relaunched;
    for (auto deadline = std::chrono::steady_clock::now() + 30s;
         relaunched.empty() && std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(100ms))
        relaunched = processesRunning(app / "tavrel-desktop");
    ASSERT_EQ(relaunched.size(), 1u) << "the new version was not started from the app folder";
    auto windows = x11.waitForWindowsOf(relaunched[0], 60s);
    ASSERT_FALSE(windows.empty());
    std::this_thread::sleep_for(1s); // let the page paint
    x11.saveScreenshot(windows[0], screenshotFolder() / "installed-update-relaunched.png");

    EXPECT_EQ(argumentsOf(relaunched[0]), (std::vector<std::string>{(app / "tavrel-desktop").string(), "--x", "two words"}));
    EXPECT_EQ(readFile(app / "tavrel-desktop"), readFile(TAVREL_INSTALLED_NEW));
    TestProcess version(prefix / "bin" / "tavrel-desktop", {"--version"});
    EXPECT_EQ(version.waitForExit(10s), 0);
    EXPECT_EQ(version.standardOutput(), "tavrel-desktop 1.1.0\n");

    // The new version asks the server again and finds itself current: no second question, no second download.
    EXPECT_TRUE(server.waitForRequests(3, 30s));
    std::this_thread::sleep_for(1s);
    EXPECT_FALSE(waitForQuestion(relaunched[0], 1s));
    EXPECT_EQ(requestsFor("/tavrel-desktop-1.1.0.tar.gz"), 1u);

    // Nothing is left of the installation but the app itself.
    EXPECT_TRUE(fs::is_empty(temporary));
    std::vector<std::string> besideApp;
    for (const auto& entry : fs::directory_iterator(app.parent_path()))
        besideApp.push_back(entry.path().filename().string());
    EXPECT_EQ(besideApp, std::vector<std::string>{"tavrel-desktop"});
}

TEST_F(InstalledUpdate, EscapeOrLaterDeclinesAndTheProgramGoesOnWithoutDownloading)
{
    // Escape dismisses the question; Tab moves from Install to Later, which Return then presses.
    for (const std::string keys : {"Escape", "Tab Return"}) {
        SCOPED_TRACE(keys);
        start();
        auto question = waitForQuestion(program->pid());
        ASSERT_TRUE(question) << program->standardError();
        x11.pressKey(*question, keys);

        EXPECT_FALSE(program->waitForExit(3s)) << "the program ended after " << keys;
        EXPECT_TRUE(x11.visibleWindowsOf(program->pid()).size() == 1u);
        EXPECT_EQ(requestsFor("/tavrel-desktop-1.1.0.tar.gz"), 0u);
        EXPECT_EQ(readFile(app / "tavrel-desktop"), readFile(TAVREL_INSTALLED_OLD));
        program.reset();
    }
}

} // namespace
} // namespace tavrel::testing
