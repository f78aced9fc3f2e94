// The program as its own administrator's step, run as pkexec runs it: it installs only a release signed
// with the key compiled into it, newer than itself, over its own app folder, with the old app's owner, and
// refuses everything else without touching the app.

#include "../support/ArchiveBuilder.h"
#include "../support/Minisign.h"
#include "../support/ShellCommand.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace tavrel::testing {
namespace {

namespace fs = std::filesystem;

// Holds the release signing key the installed program was built to trust.
const fs::path fixtures = TAVREL_INSTALLED_UPDATE_FIXTURES;
// Arbitrary non-root ids, so the test can tell whether installation keeps the old app's owner
// instead of leaving root's.
constexpr uid_t appOwner = 4321;
constexpr gid_t appGroup = 4322;

// lstat reports the entry itself rather than a link target; a failed call leaves st_uid zero.
uid_t ownerOf(const fs::path& path)
{
    struct stat status {};
    lstat(path.c_str(), &status);
    return status.st_uid;
}

class AdministratorInstall : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipped unless root, since the setup chowns the app folder and the step runs as root.
        if (geteuid() != 0)
            GTEST_SKIP() << "the administrator's step runs as root";
        // mkdtemp rewrites the XXXXXX in the string's own buffer, so the pattern must be a
        // writable copy.
        std::string pattern = (fs::temp_directory_path() / "tavrel-admin-XXXXXX").string();
        root = mkdtemp(pattern.data());
        app = root / "lib" / "tavrel-desktop";
        temporary = root / "tmp";
        fs::create_directories(app);
        fs::create_directories(temporary);
        fs::copy_file(TAVREL_INSTALLED_OLD, app / "tavrel-desktop");
        writeAppFolder(app, "1.0.0");
        // The whole app folder, marker included, belongs to appOwner:appGroup before any step
        // runs.
        ASSERT_EQ(runShell("chown -R " + std::to_string(appOwner) + ":" + std::to_string(appGroup) + " " + shellWord(app)).status, 0);

        auto bytes = ArchiveBuilder::appRelease("1.1.0")
                         .file("tavrel-desktop/tavrel-desktop", "#!/bin/sh\n", 0755)
                         .build();
        archive = root / "release.tar.gz";
        writeFile(archive, std::string(bytes.begin(), bytes.end()));
        signature = signedFor(archive, "1.1.0", fixtures / "release.key");
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    // Signs with the release tool and writes the signature as the manifest carries it (Base64).
    fs::path signedFor(const fs::path& file, const std::string& version, const fs::path& key)
    {
        // The signature file name includes the version, e.g. release.tar.gz.1.1.0.minisig.
        fs::path minisig = file.string() + "." + version + ".minisig";
        auto signedFile = runShell(shellWord(TAVREL_RELEASE_TOOL) + " sign -s " + shellWord(key) + " -m " + shellWord(file)
                                   + " -x " + shellWord(minisig) + " --version " + version);
        EXPECT_EQ(signedFile.status, 0) << signedFile.output;
        fs::path text = minisig.string() + ".b64";
        writeFile(text, Minisign::base64(readFile(minisig)));
        return text;
    }

    // Runs the installed program in its administrator mode, with the environment pkexec gives it.
    ShellOutcome step(const std::string& arguments, const fs::path& program = {}, bool throughPkexec = true)
    {
        // env -i drops the inherited environment. PKEXEC_UID is set only for runs meant to look
        // like pkexec, which the first refusal case turns off.
        std::string environment = "env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin TMPDIR=" + shellWord(temporary)
                                + (throughPkexec ? " PKEXEC_UID=1000 " : " ");
        return runShell(environment + shellWord(program.empty() ? app / "tavrel-desktop" : program)
                        + " --install-update-as-administrator " + arguments);
    }

    // Lists everything next to the app folder and everything in the temporary folder; staging left
    // behind by a step shows up here.
    std::vector<std::string> besideApp() const
    {
        std::vector<std::string> names;
        for (const auto& folder : {app.parent_path(), temporary})
            for (const auto& entry : fs::directory_iterator(folder))
                if (entry.path() != app)
                    names.push_back(entry.path().string());
        return names;
    }

    fs::path root, app, temporary, archive, signature;
};

TEST_F(AdministratorInstall, InstallsASignedNewerReleaseOverItsOwnFolderWithTheOldOwner)
{
    // Arguments are archive, Base64 signature, then the version claimed for the release.
    auto installed = step(shellWord(archive) + " " + shellWord(signature) + " 1.1.0");
    ASSERT_EQ(installed.status, 0) << installed.output;
    EXPECT_EQ(readFile(app / "version"), "1.1.0");
    // The replaced folder, its files and the marker must all carry the old owner.
    for (const auto& path : {app, app / "version", app / "tavrel-desktop", app / ".tavrel-desktop-app"})
        EXPECT_EQ(ownerOf(path), appOwner) << path;
    EXPECT_TRUE(besideApp().empty()) << besideApp().front();
}

TEST_F(AdministratorInstall, RefusesWhatItCannotCheckAndLeavesTheAppAsItWas)
{
    fs::path tampered = root / "tampered.tar.gz";
    std::string bytes = readFile(archive);
    // Flipping one bit of the middle byte keeps the file readable but breaks the signature.
    bytes[bytes.size() / 2] ^= 0x20;
    writeFile(tampered, bytes);
    fs::create_symlink(archive, root / "link.tar.gz");
    Minisign otherKey;
    fs::path foreign = root / "foreign.b64";
    // A valid signature for the tampered bytes under a freshly made key, with the same version in
    // its trusted comment, so only the key differs.
    writeFile(foreign, otherKey.sign({bytes.begin(), bytes.end()}, "version:1.1.0"));
    // A copy of the old program outside any app folder.
    fs::path elsewhere = root / "elsewhere" / "tavrel-desktop";
    fs::create_directories(elsewhere.parent_path());
    fs::copy_file(TAVREL_INSTALLED_OLD, elsewhere);
    const std::string good = shellWord(archive) + " " + shellWord(signature);

    struct Case {
        std::string arguments;
        std::string message;
        fs::path program = {};
        bool throughPkexec = true;
    } cases[] = {
        {good + " 1.1.0", "runs only through pkexec", {}, false},
        {good, "expected ARCHIVE SIGNATURE VERSION"},
        {good + " 1.1.0 more", "expected ARCHIVE SIGNATURE VERSION"},
        {good + " 1.0.0", "is not newer than the installed 1.0.0"},
        {good + " one", "is not a semantic version"},
        {good + " 1.2.0", "signed for version 1.1.0"},
        {shellWord(tampered) + " " + shellWord(signature) + " 1.1.0", "The signature verification failed"},
        {shellWord(archive) + " " + shellWord(foreign) + " 1.1.0", "different key"},
        {shellWord(root / "link.tar.gz") + " " + shellWord(signature) + " 1.1.0", "cannot read"},
        {"/dev/zero " + shellWord(signature) + " 1.1.0", "is not a regular file"},
        // Only its own app folder: a copy outside one has nothing to install over.
        {good + " 1.1.0", "Failed to determine updater package extract path", elsewhere},
    };
    // Every refusal exits 1 with the common prefix plus its own reason, and leaves version 1.0.0
    // in place with nothing beside the app.
    for (const auto& c : cases) {
        auto refused = step(c.arguments, c.program, c.throughPkexec);
        EXPECT_EQ(refused.status, 1) << c.arguments << "\n" << refused.output;
        EXPECT_NE(refused.output.find("the update was not installed: "), std::string::npos) << refused.output;
        EXPECT_NE(refused.output.find(c.message), std::string::npos) << c.arguments << "\n" << refused.output;
        EXPECT_EQ(readFile(app / "version"), "1.0.0");
        EXPECT_TRUE(besideApp().empty()) << besideApp().front();
    }
}

} // namespace
} // namespace tavrel::testing
