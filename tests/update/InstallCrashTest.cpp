// An installation killed at any moment leaves a complete app: the old one or the new one, never a mixture.

#include "../support/ArchiveBuilder.h"
#include "../support/Minisign.h"
#include "../support/TestProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <set>
#include <thread>

namespace tavrel {
namespace {

namespace fs = std::filesystem;
using testing::ArchiveBuilder;
using testing::readFile;

constexpr int filesPerRelease = 40;

std::vector<std::uint8_t> release(const std::string& version)
{
    ArchiveBuilder archive;
    archive.folder("Tavrel.app").folder("Tavrel.app/Contents").folder("Tavrel.app/Contents/Resources");
    archive.file("Tavrel.app/Contents/version", version);
    for (int i = 0; i < filesPerRelease; ++i)
        archive.file("Tavrel.app/Contents/Resources/part-" + std::to_string(i), version + std::string(2000, '.'));
    return archive.build();
}

// The version of the app when every one of its files belongs to that version; nothing otherwise.
std::optional<std::string> completeVersion(const fs::path& app)
{
    std::string version = readFile(app / "Contents" / "version");
    if (version != "1.0.0" && version != "2.0.0")
        return std::nullopt;
    for (int i = 0; i < filesPerRelease; ++i) {
        if (readFile(app / "Contents" / "Resources" / ("part-" + std::to_string(i))) != version + std::string(2000, '.'))
            return std::nullopt;
    }
    return version;
}

TEST(InstallCrash, KillAtAnyMomentLeavesACompleteApp)
{
    std::string pattern = (fs::temp_directory_path() / "tavrel-crash-XXXXXX").string();
    const fs::path root = mkdtemp(pattern.data());
    const fs::path app = root / "Tavrel.app", temporary = root / "tmp";
    fs::create_directories(temporary);
    testing::writeFile(root / "first.tar.gz", [] { auto a = release("1.0.0"); return std::string(a.begin(), a.end()); }());
    testing::writeFile(root / "second.tar.gz", [] { auto a = release("2.0.0"); return std::string(a.begin(), a.end()); }());
    fs::create_directories(app);

    // Start from a complete first release.
    {
        testing::TestProcess once(TAVREL_INSTALL_LOOP_HOST, {app.string(), (root / "first.tar.gz").string(),
                                                              (root / "first.tar.gz").string()},
                                  {{"TMPDIR", temporary.string()}});
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    ASSERT_EQ(completeVersion(app), "1.0.0");

    std::mt19937 random(20261215);
    std::set<std::string> seen;
    for (int round = 0; round < 60; ++round) {
        testing::TestProcess installer(TAVREL_INSTALL_LOOP_HOST,
                                       {app.string(), (root / "first.tar.gz").string(), (root / "second.tar.gz").string()},
                                       {{"TMPDIR", temporary.string()}});
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 60000)(random)));
        kill(installer.pid(), SIGKILL);
        ASSERT_EQ(installer.waitForExit(std::chrono::seconds(10)), 128 + SIGKILL) << installer.standardError();
        auto version = completeVersion(app);
        ASSERT_TRUE(version) << "round " << round << " left a broken app";
        seen.insert(*version);
    }
    // The kills landed both before and after swaps.
    EXPECT_EQ(seen.size(), 2u);
    fs::remove_all(root);
}

} // namespace
} // namespace tavrel
