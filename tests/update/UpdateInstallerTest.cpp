// Installation on real folders: the app is always either the complete old one or the complete new one.

#include "update/UpdateInstaller.h"

#include "platform/PathExchange.h"

#include "../support/ArchiveBuilder.h"
#include "../support/Minisign.h"
#include "../support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tavrel {
namespace {

namespace fs = std::filesystem;
using testing::ArchiveBuilder;
using testing::readFile;
using testing::writeFile;

// A fresh folder for one test, with its own temporary folder (TMPDIR) inside, on the same volume.
class InstallFolder : public ::testing::Test {
protected:
    // Makes a unique root, points TMPDIR into it, and lays out an old app with version 1.0.0.
    // Temporary files then land on the same volume, where leftovers can see them.
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "tavrel-install-XXXXXX").string();
        root = mkdtemp(pattern.data());
        temporary = root / "tmp";
        fs::create_directories(temporary);
        if (const char* old = std::getenv("TMPDIR"))
            savedTmpdir = old;
        setenv("TMPDIR", temporary.c_str(), 1);
        app = root / "Applications" / "Tavrel.app";
        fs::create_directories(app / "Contents" / "MacOS");
        writeFile(app / "Contents" / "MacOS" / "tavrel-desktop", "old program");
        writeFile(app / "Contents" / "version", "1.0.0");
    }
    // Restores or unsets TMPDIR as it was before the test, then removes the whole root, ignoring
    // errors.
    void TearDown() override
    {
        if (savedTmpdir)
            setenv("TMPDIR", savedTmpdir->c_str(), 1);
        else
            unsetenv("TMPDIR");
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    // A release archive whose program has mode 04755, whose version file has mtime 1600000000, and
    // which holds a relative symlink, so the tests can check modes, times and links after
    // installation.
    static std::vector<std::uint8_t> newRelease()
    {
        return ArchiveBuilder()
            .folder("Tavrel.app")
            .folder("Tavrel.app/Contents")
            .folder("Tavrel.app/Contents/MacOS")
            .file("Tavrel.app/Contents/MacOS/tavrel-desktop", "new program", 04755)
            .file("Tavrel.app/Contents/version", "1.1.0", 0644, 1600000000)
            .symlink("Tavrel.app/Contents/current", "MacOS/tavrel-desktop")
            .build();
    }

    std::string version() const { return readFile(app / "Contents" / "version"); }
    // Lists everything in the temporary folder and beside the app, except the app itself. An empty
    // list means no staging, backup or download file remains.
    std::vector<std::string> leftovers() const
    {
        std::vector<std::string> names;
        for (const auto& folder : {temporary, app.parent_path()})
            for (const auto& entry : fs::directory_iterator(folder))
                if (entry.path() != app)
                    names.push_back(entry.path().string());
        return names;
    }

    // The real system, except that any privileged prompt returns an error text and the home folder
    // points into the root. A returned string means the administrator's step failed; nullopt means
    // it succeeded.
    InstallerSystem system() const
    {
        InstallerSystem real = InstallerSystem::real(nullptr);
        real.privilegedReplace = [](auto&&...) -> std::optional<std::string> { return "no prompt in this test"; };
        real.homeDirectory = root / "home";
        return real;
    }

    fs::path root, temporary, app;
    std::optional<std::string> savedTmpdir;
};

TEST_F(InstallFolder, ReplacesTheAppAtomicallyAndLeavesNothingBehind)
{
    auto installed = installArchive(app, newRelease(), system());
    ASSERT_TRUE(installed) << installed.error().text();
    EXPECT_EQ(version(), "1.1.0");
    EXPECT_EQ(readFile(app / "Contents" / "MacOS" / "tavrel-desktop"), "new program");
    EXPECT_EQ(fs::read_symlink(app / "Contents" / "current"), "MacOS/tavrel-desktop");
    EXPECT_TRUE(leftovers().empty()) << leftovers().front();

    // Permission bits and times survive; set-user-id does not.
    struct stat program, versionFile;
    ASSERT_EQ(stat((app / "Contents" / "MacOS" / "tavrel-desktop").c_str(), &program), 0);
    ASSERT_EQ(stat((app / "Contents" / "version").c_str(), &versionFile), 0);
    // The 04755 in the archive is installed as 0755, so the set-user-id bit is dropped.
    EXPECT_EQ(program.st_mode & 07777, 0755u);
    EXPECT_EQ(versionFile.st_mode & 07777, 0644u);
    EXPECT_EQ(versionFile.st_mtime, 1600000000);
    // The app folder itself ends up with mode 0755.
    EXPECT_EQ(fs::status(app).permissions(), fs::perms(0755));
}

TEST_F(InstallFolder, RefusesBadArchivesWithoutTouchingTheApp)
{
    const fs::path outside = root / "outside";
    fs::create_directories(outside);
    struct Case {
        std::string name;
        std::vector<std::uint8_t> archive;
    };
    const std::string notGzip = "this is not a gzip stream";
    // Found by fuzzing: damage for which the archive library gives no error text.
    const std::string silentDamage = readFile(fs::path(TAVREL_FUZZ_CORPUS_DIR) / "archive-extract" / "regression-error-without-text");
    // Every case must fail as FileSystem, with the old version still in place, nothing written
    // into outside, and no leftovers. An absolute path, a ../.. path and a write through a symlink
    // each aim at outside.
    const Case cases[] = {
        {"not gzip", {notGzip.begin(), notGzip.end()}},
        {"damage without an error text", {silentDamage.begin(), silentDamage.end()}},
        {"an absolute path", ArchiveBuilder().folder("Tavrel.app").file("/" + (outside / "absolute").string(), "x").build()},
        {"a parent folder", ArchiveBuilder().folder("Tavrel.app").file("Tavrel.app/../../outside/dotdot", "x").build()},
        {"a write through a link", ArchiveBuilder()
                                       .folder("Tavrel.app")
                                       .symlink("Tavrel.app/escape", outside.string())
                                       .file("Tavrel.app/escape/through-link", "x")
                                       .build()},
    };
    for (const auto& c : cases) {
        auto installed = installArchive(app, c.archive, system());
        ASSERT_FALSE(installed) << c.name;
        EXPECT_EQ(installed.error().kind(), UpdaterError::Kind::FileSystem) << c.name;
        EXPECT_EQ(version(), "1.0.0") << c.name;
        EXPECT_TRUE(fs::is_empty(outside)) << c.name;
        EXPECT_TRUE(leftovers().empty()) << c.name << ": " << leftovers().front();
    }
}

TEST_F(InstallFolder, MovesWhenTheFileSystemCannotExchange)
{
    InstallerSystem noExchange = system();
    // An exchange that always fails with invalid_argument makes the installer move the folders
    // instead, and the move must still leave no leftovers.
    noExchange.exchange = [](const fs::path&, const fs::path&) { return std::make_error_code(std::errc::invalid_argument); };
    auto installed = installArchive(app, newRelease(), noExchange);
    ASSERT_TRUE(installed) << installed.error().text();
    EXPECT_EQ(version(), "1.1.0");
    EXPECT_TRUE(leftovers().empty()) << leftovers().front();
}

TEST_F(InstallFolder, AcceptsTheAppByARelativePath)
{
    // The folder beside the app is found from the app's absolute path, not from the path as given.
    InstallerSystem checked = system();
    // The default prompt only returns an error, so success here also shows no administrator step
    // was needed.
    checked.privilegedStepUnpacks = true;
    auto previous = fs::current_path();
    // Changes the working folder so the bare filename names the app. It is restored before the
    // asserts, so a failure does not leave the process in the test folder.
    fs::current_path(app.parent_path());
    auto installed = installArchive(app.filename(), newRelease(), checked);
    fs::current_path(previous);
    ASSERT_TRUE(installed) << installed.error().text();
    EXPECT_EQ(version(), "1.1.0");
}

TEST_F(InstallFolder, DeniedFolderGoesToThePromptAndCancelKeepsTheOldApp)
{
    // Both settings are run. When the administrator's step unpacks, the job carries no staging
    // folder and an empty backup name; otherwise the job carries the staged app and a backup named
    // current_app.
    for (bool stepUnpacks : {false, true}) {
        SCOPED_TRACE(stepUnpacks ? "the administrator's step unpacks" : "the administrator's step moves the staged app");
        InstallerSystem denied = system();
        denied.privilegedStepUnpacks = stepUnpacks;
        // permission_denied from the exchange hands the job to the privileged step, which here
        // records the job and reports a cancel.
        denied.exchange = [](const fs::path&, const fs::path&) { return std::make_error_code(std::errc::permission_denied); };
        std::optional<PrivilegedInstallation> prompted;
        denied.privilegedReplace = [&](const PrivilegedInstallation& job) {
            prompted = job;
            return std::optional<std::string>("User canceled.");
        };
        auto release = newRelease();
        // The last argument gives the signature text and version that the job carries as its
        // proof.
        auto installed = installArchive(app, release, denied, {"c2lnbmF0dXJl", "1.1.0"});
        ASSERT_FALSE(installed);
        EXPECT_EQ(installed.error().text(), "Failed to move the new app into place");
        ASSERT_TRUE(prompted);
        EXPECT_EQ(prompted->app, app);
        EXPECT_EQ(prompted->backup.filename(), stepUnpacks ? "" : "current_app");
        EXPECT_EQ(prompted->staging.empty(), stepUnpacks);
        EXPECT_EQ(prompted->archive.size(), release.size());
        EXPECT_EQ(prompted->proof.version, "1.1.0");
        EXPECT_EQ(version(), "1.0.0");
        EXPECT_TRUE(leftovers().empty()) << leftovers().front();
    }
}

TEST_F(InstallFolder, AFolderOnlyAnAdministratorMayChangeGoesStraightToTheAdministratorsStep)
{
    // Nothing is unpacked by this process then: the administrator's step does all of it.
    InstallerSystem readOnly = system();
    readOnly.privilegedStepUnpacks = true;
    // When the folder cannot be changed, the single prompt comes before anything is staged, so
    // both its staging path and the leftovers are empty at that moment.
    readOnly.mayChange = [](const fs::path&) { return false; };
    int prompts = 0;
    readOnly.privilegedReplace = [&](const PrivilegedInstallation& job) -> std::optional<std::string> {
        ++prompts;
        EXPECT_TRUE(job.staging.empty());
        EXPECT_TRUE(leftovers().empty());
        return std::nullopt;
    };
    ASSERT_TRUE(installArchive(app, newRelease(), readOnly, {"c2lnbmF0dXJl", "1.1.0"}));
    EXPECT_EQ(prompts, 1);
}

TEST_F(InstallFolder, FailedRestoreLeavesThePreviousVersionBesideTheApp)
{
    InstallerSystem broken = system();
    // Exchange fails, forcing moves. Renames to the app path then fail with io_error, so the old
    // app is moved aside but can neither be replaced nor put back.
    broken.exchange = [](const fs::path&, const fs::path&) { return std::make_error_code(std::errc::invalid_argument); };
    // The old app can be moved away, but nothing can be moved to the app's place any more.
    broken.rename = [target = app](const fs::path& from, const fs::path& to) {
        if (to == target)
            return std::make_error_code(std::errc::io_error);
        std::error_code error;
        fs::rename(from, to, error);
        return error;
    };
    auto installed = installArchive(app, newRelease(), broken);
    ASSERT_FALSE(installed);
    // The previous app is left beside the app, under this name, and the error text names it.
    const fs::path previous = app.parent_path() / "Tavrel (previous version).app";
    EXPECT_EQ(installed.error().kind(), UpdaterError::Kind::RestoreFailed);
    EXPECT_EQ(installed.error().text(),
              "failed to install the update and to restore the previous app, which was left at " + previous.string());
    EXPECT_EQ(readFile(previous / "Contents" / "version"), "1.0.0");
    // The staged files are still removed from the temporary folder.
    EXPECT_TRUE(fs::is_empty(temporary));
}

TEST_F(InstallFolder, WorksBesideTheAppWhenTheTemporaryFolderIsOnAnotherVolume)
{
    struct stat shm, here;
    // Skips unless /dev/shm exists and lies on a different device from the test root.
    if (stat("/dev/shm", &shm) != 0 || stat(root.c_str(), &here) != 0 || shm.st_dev == here.st_dev)
        GTEST_SKIP() << "no second volume for the temporary folder";
    std::string pattern = "/dev/shm/tavrel-tmp-XXXXXX";
    fs::path otherVolume = mkdtemp(pattern.data());
    setenv("TMPDIR", otherVolume.c_str(), 1);

    InstallerSystem watched = system();
    fs::path stagedIn;
    // Records where the staged app was placed and then does the real exchange. Staging must sit
    // beside the app, because a rename cannot cross volumes.
    watched.exchange = [&](const fs::path& staging, const fs::path& target) {
        stagedIn = staging.parent_path();
        return platform::exchangePaths(staging, target);
    };
    auto installed = installArchive(app, newRelease(), watched);
    // The other volume is removed before the asserts, so an early return cannot leave it behind.
    fs::remove_all(otherVolume);
    ASSERT_TRUE(installed) << installed.error().text();
    EXPECT_EQ(stagedIn, app.parent_path());
    EXPECT_EQ(version(), "1.1.0");
    EXPECT_TRUE(leftovers().empty()) << leftovers().front();
}

TEST_F(InstallFolder, TamperedUpdateIsRefusedBeforeAnythingIsWritten)
{
    testing::Minisign tool;
    auto archive = newRelease();
    AvailableUpdate update;
    update.version = "1.1.0";
    update.pubkey = tool.publicKeyText();
    update.signature = tool.sign(archive, "version:1.1.0");
    update.appLocation = app;
    // Flips one bit in the middle byte after signing, so the signature no longer matches.
    archive[archive.size() / 2] ^= 0x20;
    auto before = leftovers();
    auto installed = installUpdate(update, archive, system());
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().text(), "The signature verification failed");
    // The same entries as before the call, so the refusal came before any staging.
    EXPECT_EQ(leftovers(), before);
    EXPECT_EQ(version(), "1.0.0");
}

TEST_F(InstallFolder, DownloadsVerifiesAndInstalls)
{
    testing::Minisign tool;
    auto archive = newRelease();
    // Large and random enough to arrive in several chunks.
    std::string padding(256 * 1024, 'x');
    std::uint32_t state = 12345;
    for (auto& c : padding)
        c = static_cast<char>((state = state * 1103515245 + 12345) >> 24);
    archive = ArchiveBuilder()
                  .folder("Tavrel.app")
                  .folder("Tavrel.app/Contents")
                  .file("Tavrel.app/Contents/version", "1.1.0")
                  .file("Tavrel.app/Contents/padding", padding)
                  .build();
    testing::TestHttpServer server;
    server.answerWith(200, std::string(archive.begin(), archive.end()), "application/gzip");

    AvailableUpdate update;
    update.version = "1.1.0";
    update.pubkey = tool.publicKeyText();
    update.signature = tool.sign(archive, "version:1.1.0");
    update.appLocation = app;
    update.downloadUrl = server.origin() + "/Tavrel.app.tar.gz";
    update.transport.headers = {{"Authorization", "Bearer token"}};

    // Each progress call records its chunk length and the announced total.
    std::vector<std::pair<std::size_t, std::optional<std::uint64_t>>> chunks;
    int finished = 0;
    std::size_t chunksAtFinish = 0;
    auto installed = downloadAndInstallUpdate(
        update, [&](std::size_t length, std::optional<std::uint64_t> total) { chunks.emplace_back(length, total); },
        [&] { chunksAtFinish = chunks.size(), ++finished; }, system());
    ASSERT_TRUE(installed) << installed.error().text();
    EXPECT_EQ(version(), "1.1.0");

    ASSERT_GE(chunks.size(), 2u);
    std::size_t received = 0;
    for (const auto& [length, total] : chunks) {
        received += length;
        // Every chunk reports the Content-Length as its total, and the lengths add up to the whole
        // archive.
        EXPECT_EQ(total, archive.size());
    }
    EXPECT_EQ(received, archive.size());
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(chunksAtFinish, chunks.size());
    auto request = server.requests().at(0);
    // The download asks for application/octet-stream and carries the update's own headers.
    EXPECT_EQ(request.headers["accept"], "application/octet-stream");
    EXPECT_EQ(request.headers["authorization"], "Bearer token");

    server.answerWith(404, "gone");
    // With null callbacks, a 404 fails as DownloadRefused, and its text quotes the status line.
    auto refused = downloadUpdate(update, nullptr, nullptr);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), UpdaterError::Kind::DownloadRefused);
    EXPECT_EQ(refused.error().text(), "`Download request failed with status: 404 Not Found`");
}

TEST(ContentLength, AnnouncesATotalOnlyForPlainDigits)
{
    struct Case {
        std::string_view value;
        std::optional<std::uint64_t> total;
    };
    // A total is accepted only for plain digits with at most one leading plus sign, up to 2^64-1.
    // A value one above that, a minus sign, whitespace anywhere, a lone plus sign, an empty value,
    // hex and a non-ASCII digit all give nullopt.
    const Case cases[] = {
        {"512", 512},
        {"+512", 512},
        {"0", 0},
        {"18446744073709551615", 18446744073709551615ull},
        {"18446744073709551616", std::nullopt},
        {"-512", std::nullopt},
        {"512 ", std::nullopt},
        {" 512", std::nullopt},
        {"++512", std::nullopt},
        {"+", std::nullopt},
        {"", std::nullopt},
        {"5\t12", std::nullopt},
        {"0x20", std::nullopt},
        {"51\xC2\xB2", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseContentLength(c.value), c.total) << '"' << c.value << '"';
}

TEST(PrivilegedCommand, QuotesPathsForTheShellAndAppleScript)
{
    // shellQuote wraps the path in single quotes, so $HOME stays literal. An inner quote becomes
    // '\'', and an invalid UTF-8 byte becomes the replacement character.
    EXPECT_EQ(privileged::shellQuote("/Applications/Tavrel.app"), "'/Applications/Tavrel.app'");
    EXPECT_EQ(privileged::shellQuote("/Users/o'brien/Tavrel $HOME.app"), "'/Users/o'\\''brien/Tavrel $HOME.app'");
    EXPECT_EQ(privileged::shellQuote("/tmp/caf\xFF"), "'/tmp/caf\xEF\xBF\xBD'");
    // The AppleScript literal escapes double quotes and backslashes inside double quotes.
    EXPECT_EQ(privileged::appleScriptStringLiteral("say \"hi\" \\ bye"), "\"say \\\"hi\\\" \\\\ bye\"");
    EXPECT_EQ(privileged::administratorStatement("echo 'a'"), "do shell script \"echo 'a'\" with administrator privileges");

    // The swap command runs a JavaScript osascript that tries renamex_np on staging and app, then
    // branches on what it prints.
    std::string command = privileged::macSwapCommand("/tmp/s", "/Applications/Tavrel.app", "/tmp/b/current_app");
    EXPECT_TRUE(command.starts_with("result=$(/usr/bin/osascript -l JavaScript -e '")) << command;
    EXPECT_NE(command.find("renamex_np(argv[0], argv[1], 2)"), std::string::npos);
    EXPECT_NE(command.find("' '/tmp/s' '/Applications/Tavrel.app' 2>/dev/null)"), std::string::npos) << command;
    // Swapped: only the staging folder is removed. Failed: the app is moved to the backup and the
    // staged app into place. If that second move fails, the backup is put back and the script
    // exits 1; otherwise the backup is removed. Any other answer exits 1.
    EXPECT_NE(command.find("swapped) rm -rf '/tmp/s';;"), std::string::npos) << command;
    EXPECT_NE(command.find("failed) mv -f '/Applications/Tavrel.app' '/tmp/b/current_app' && { mv -f '/tmp/s' "
                           "'/Applications/Tavrel.app' || { mv -f '/tmp/b/current_app' '/Applications/Tavrel.app'; exit 1; }; "
                           "rm -rf '/tmp/b/current_app'; };;"),
              std::string::npos)
        << command;
    EXPECT_TRUE(command.ends_with("*) exit 1;; esac")) << command;

    // On Linux pkexec runs the program itself; each path is one argument, never a shell word.
    EXPECT_EQ(administratorInstallCommand("/opt/tavrel/lib/tavrel-desktop/tavrel-desktop", "/tmp/h/release.tar.gz",
                                          "/tmp/h/it's.b64", "1.2.0"),
              (std::vector<std::string>{"pkexec", "/opt/tavrel/lib/tavrel-desktop/tavrel-desktop",
                                        "--install-update-as-administrator", "/tmp/h/release.tar.gz",
                                        "/tmp/h/it's.b64", "1.2.0"}));
}

} // namespace
} // namespace tavrel
