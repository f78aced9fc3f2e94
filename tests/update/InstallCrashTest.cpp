// An installation killed at any moment leaves a complete app: the old one or the new one, never a mixture.

#include "../support/ArchiveBuilder.h"
#include "../support/Minisign.h"
#include "../support/TestProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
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

// Kills an installation loop at random moments, many times, and looks at what each kill left.
class InstallCrash : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "tavrel-crash-XXXXXX").string();
        root = mkdtemp(pattern.data());
        app = root / "Tavrel.app";
        previous = root / "Tavrel (previous version).app";
        temporary = root / "tmp";
        fs::create_directories(temporary);
        testing::writeFile(root / "first.tar.gz", [] { auto a = release("1.0.0"); return std::string(a.begin(), a.end()); }());
        testing::writeFile(root / "second.tar.gz", [] { auto a = release("2.0.0"); return std::string(a.begin(), a.end()); }());
        fs::create_directories(app);
    }
    void TearDown() override { fs::remove_all(root); }

    std::vector<std::string> arguments(bool once = false) const
    {
        std::vector<std::string> list;
        if (once)
            list.push_back("--once");
        if (GetParam())
            list.push_back("--move");
        list.insert(list.end(), {app.string(), (root / "first.tar.gz").string(), (root / "second.tar.gz").string()});
        return list;
    }

    fs::path root, app, previous, temporary;
};

TEST_P(InstallCrash, KillAtAnyMomentLeavesACompleteAppOrItsPreviousVersionBesideIt)
{
    // The kills must also land after an installation has finished, however long one takes on this machine
    // right now (a busy disk makes the sync slow), so one is timed first.
    auto started = std::chrono::steady_clock::now();
    {
        testing::TestProcess once(TAVREL_INSTALL_LOOP_HOST, arguments(true), {{"TMPDIR", temporary.string()}});
        ASSERT_EQ(once.waitForExit(std::chrono::seconds(60)), 0) << once.standardError();
    }
    auto oneInstallation = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);

    // Start from a complete first release.
    {
        testing::TestProcess once(TAVREL_INSTALL_LOOP_HOST, {app.string(), (root / "first.tar.gz").string(),
                                                              (root / "first.tar.gz").string()},
                                  {{"TMPDIR", temporary.string()}});
        std::this_thread::sleep_for(std::max<std::chrono::microseconds>(std::chrono::milliseconds(300), 2 * oneInstallation));
    }
    ASSERT_EQ(completeVersion(app), "1.0.0");

    std::mt19937 random(20261215);
    std::set<std::string> seen;
    int betweenRenames = 0;
    for (int round = 0; round < 200; ++round) {
        testing::TestProcess installer(TAVREL_INSTALL_LOOP_HOST, arguments(), {{"TMPDIR", temporary.string()}});
        // Slow renames make an installation by moves take longer.
        int longest = std::max<int>(GetParam() ? 150000 : 60000, 2 * oneInstallation.count());
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, longest)(random)));
        kill(installer.pid(), SIGKILL);
        ASSERT_EQ(installer.waitForExit(std::chrono::seconds(10)), 128 + SIGKILL) << installer.standardError();
        if (!fs::exists(app)) {
            // Killed between the two renames: the old app waits beside the app's place, whole.
            ASSERT_TRUE(GetParam()) << "round " << round << ": the exchange left no app";
            ASSERT_TRUE(completeVersion(previous)) << "round " << round << " left no complete app anywhere";
            fs::rename(previous, app);
            ++betweenRenames;
        }
        auto version = completeVersion(app);
        ASSERT_TRUE(version) << "round " << round << " left a broken app";
        seen.insert(*version);
        std::error_code ignored;
        fs::remove_all(previous, ignored);
    }
    // The kills landed both before and after the new app took the old one's place.
    EXPECT_EQ(seen.size(), 2u);
    if (GetParam())
        std::printf("kills between the two renames: %d of 200\n", betweenRenames);
}

// The order that makes an installation survive a power loss: the unpacked tree is written out to the disk
// before it takes the app's place, and the app's folder after. Seen in the system calls of a real install.
TEST_P(InstallCrash, TheNewAppIsOnDiskBeforeItTakesThePlaceOfTheOldOne)
{
    if (std::system("command -v strace > /dev/null") != 0)
        GTEST_SKIP() << "strace is not installed";
    {
        testing::TestProcess first(TAVREL_INSTALL_LOOP_HOST, {"--once", app.string(), (root / "second.tar.gz").string(),
                                                              (root / "first.tar.gz").string()},
                                   {{"TMPDIR", temporary.string()}});
        ASSERT_EQ(first.waitForExit(std::chrono::seconds(30)), 0) << first.standardError();
    }
    std::string trace = (root / "trace").string();
    std::string command = "strace -f -qq -e trace=syncfs,fsync,rename,renameat,renameat2 -o '" + trace + "' '"
                        + std::string(TAVREL_INSTALL_LOOP_HOST) + "'";
    for (const auto& argument : arguments(true))
        command += " '" + argument + "'";
    ASSERT_EQ(std::system(("TMPDIR='" + temporary.string() + "' " + command).c_str()), 0);
    ASSERT_EQ(completeVersion(app), "2.0.0");

    std::string calls = readFile(trace);
    std::size_t synced = calls.find("syncfs(");
    std::size_t swapped = GetParam() ? calls.find("rename", calls.find("rename", synced) + 1)
                                     : calls.find("RENAME_EXCHANGE");
    ASSERT_NE(synced, std::string::npos) << calls;
    ASSERT_NE(swapped, std::string::npos) << calls;
    EXPECT_LT(synced, swapped) << calls;
    EXPECT_NE(calls.find("fsync(", swapped), std::string::npos) << "the app's folder is not synced after the swap\n" << calls;
}

INSTANTIATE_TEST_SUITE_P(ByExchangeAndByTwoRenames, InstallCrash, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "TwoRenames" : "Exchange"; });

} // namespace
} // namespace tavrel
