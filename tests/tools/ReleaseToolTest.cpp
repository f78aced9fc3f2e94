// The release tool as a publisher uses it, from the command line: keys, archives, signatures and manifests
// that the minisign tool and the updater accept, keys of the minisign tool that it signs with, and bad
// input refused with a clear message and nothing written.

#include "update/ArchiveExtractor.h"
#include "update/ReleaseManifest.h"
#include "update/SignatureVerifier.h"

#include "../support/Minisign.h"
#include "../support/ShellCommand.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <archive.h>
#include <archive_entry.h>

#include <sys/stat.h>

namespace tavrel::testing {
namespace {

namespace fs = std::filesystem;

// The release tool's path made into one shell word, so every command below can be built by joining
// it with its arguments and run through runShell.
const std::string tool = shellWord(TAVREL_RELEASE_TOOL);

// Reads the whole file as text and copies its bytes out, the form that verifyUpdateSignature and
// extractUpdateArchive take.
std::vector<std::uint8_t> bytesOf(const fs::path& path)
{
    std::string text = readFile(path);
    return {text.begin(), text.end()};
}

class ReleaseTool : public ::testing::Test {
protected:
    // Each test gets its own folder from mkdtemp, which fills in the XXXXXX in the buffer of
    // pattern, so the tests cannot see one another's keys, archives or manifests.
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "tavrel-release-XXXXXX").string();
        root = mkdtemp(pattern.data());
        app = root / "tavrel-desktop";
        fs::create_directories(app / "share");
        // An executable script; the pack test later checks that its 0755 mode and its bytes
        // survive packing and extraction.
        writeFile(app / "tavrel-desktop", "#!/bin/sh\necho new\n");
        fs::permissions(app / "tavrel-desktop", fs::perms(0755));
        // The empty marker file that pack requires; the "bare" folder in the bad-input test lacks
        // it and is refused.
        writeFile(app / ".tavrel-desktop-app", "");
        // b.txt is written before a.txt, so the sorted entry list that the pack test expects does
        // not simply follow creation order.
        writeFile(app / "share" / "b.txt", "b");
        writeFile(app / "share" / "a.txt", "a");
        // A name with non-ASCII UTF-8 bytes, read back from the archive and from the extracted
        // tree.
        writeFile(app / "share" / "caf\xC3\xA9.txt", "\xC3\xA9");
        // A relative symlink, which must come back from extraction as a link with the same target
        // and not as a copy of the file.
        fs::create_symlink("share/a.txt", app / "current");
        // Only the path is set here; each test packs into it itself.
        archive = root / "app.tar.gz";
    }
    // Removes everything a test made, including anything written inside app.
    void TearDown() override { fs::remove_all(root); }

    // Checks the signature file as the updater does, for the announced version.
    std::string updaterVerdict(const fs::path& publicKey, const fs::path& signature, const std::string& announced)
    {
        // The public key and the signature go in as base64 of each file's full text, the same
        // encoding the manifest stores. Returning "ok" or the error text lets a failing comparison
        // print the reason.
        auto verified = verifyUpdateSignature(
            {Minisign::base64(readFile(publicKey)), Minisign::base64(readFile(signature)), announced, true},
            bytesOf(archive));
        return verified ? "ok" : verified.error().text();
    }

    // Sorting makes the snapshot independent of directory order, so the before and after lists
    // compare equal exactly when no entry was added or removed.
    std::vector<std::string> folderContents() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(root))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path root, app, archive;
};

TEST_F(ReleaseTool, ItsKeysAndSignaturesAreAcceptedByMinisignAndTheUpdater)
{
    for (bool withPassword : {false, true}) {
        SCOPED_TRACE(withPassword ? "with a password" : "without a password");
        // The password reaches the tool through the TAVREL_RELEASE_PASSWORD environment variable
        // placed before the command; without it, keygen is given -W instead.
        std::string password = withPassword ? "TAVREL_RELEASE_PASSWORD='correct horse' " : "";
        fs::path pub = root / "k.pub", sec = root / "k.key";
        // Both passes write to the same two paths, so the second pass relies on -f to replace the
        // first pass's keys; the bad-input test shows keygen refusing existing files without it.
        auto keygen = runShell(password + tool + " keygen -f -p " + shellWord(pub) + " -s " + shellWord(sec) + (withPassword ? "" : " -W"));
        ASSERT_EQ(keygen.status, 0) << keygen.output;
        // Masking with perms::all drops any special bits, so only the owner's read and write may
        // remain on the secret key.
        EXPECT_EQ(fs::status(sec).permissions() & fs::perms::all, fs::perms(0600));
        // rfind at position 0 is a starts-with test: the first line of the file tells an encrypted
        // key from a plain one.
        EXPECT_EQ(readFile(sec).rfind(withPassword ? "untrusted comment: minisign encrypted secret key\n"
                                                   : "untrusted comment: minisign secret key\n", 0), 0u);
        ASSERT_EQ(runShell(tool + " pack " + shellWord(app) + " -o " + shellWord(archive)).status, 0);

        // The version is given as v1.2.0, yet the trusted comment checked below says
        // version:1.2.0, so the leading v must be dropped; the -t text is appended after it.
        auto signed_ = runShell(password + tool + " sign -s " + shellWord(sec) + " -m " + shellWord(archive) + " --version v1.2.0 -t 'channel:beta'");
        ASSERT_EQ(signed_.status, 0) << signed_.output;
        // With -Q, minisign prints the trusted comment, which must begin with timestamp: and carry
        // the archive's file name, the version and the extra tag, separated by tabs.
        auto verified = runShell("minisign -V -p " + shellWord(pub) + " -m " + shellWord(archive) + " -Q");
        ASSERT_EQ(verified.status, 0) << verified.output;
        EXPECT_NE(verified.output.find("\tfile:app.tar.gz\tversion:1.2.0\tchannel:beta"), std::string::npos) << verified.output;
        EXPECT_EQ(verified.output.rfind("timestamp:", 0), 0u) << verified.output;
        // The updater accepts the signature only for the version written in its trusted comment:
        // the same file checked against 1.3.0 must fail.
        EXPECT_EQ(updaterVerdict(pub, archive.string() + ".minisig", "1.2.0"), "ok");
        EXPECT_NE(updaterVerdict(pub, archive.string() + ".minisig", "1.3.0"), "ok");
    }
}

TEST_F(ReleaseTool, SignsWithKeysTheMinisignToolMade)
{
    ASSERT_EQ(runShell(tool + " pack " + shellWord(app) + " -o " + shellWord(archive)).status, 0);
    fs::path pub = root / "m.pub", sec = root / "m.key";
    // A key pair from minisign itself without a password (-W), to show the tool reads minisign's
    // own secret key format.
    ASSERT_EQ(runShell("minisign -G -W -p " + shellWord(pub) + " -s " + shellWord(sec)).status, 0);
    ASSERT_EQ(runShell(tool + " sign -s " + shellWord(sec) + " -m " + shellWord(archive) + " --version 1.2.0").status, 0);
    EXPECT_EQ(runShell("minisign -V -p " + shellWord(pub) + " -m " + shellWord(archive)).status, 0);
    EXPECT_EQ(updaterVerdict(pub, archive.string() + ".minisig", "1.2.0"), "ok");

    fs::path encryptedPub = root / "e.pub", encrypted = root / "e.key";
    // minisign asks for the new password twice, so printf feeds it twice on standard input.
    ASSERT_EQ(runShell("printf 'pw\\npw\\n' | minisign -G -f -p " + shellWord(encryptedPub) + " -s " + shellWord(encrypted)).status, 0);
    // A wrong password must end with status 1 and the message, and the -x output file must not
    // appear at all.
    auto wrong = runShell("TAVREL_RELEASE_PASSWORD=nope " + tool + " sign -s " + shellWord(encrypted) + " -m " + shellWord(archive)
                     + " --version 1.2.0 -x " + shellWord(root / "wrong.minisig"));
    EXPECT_EQ(wrong.status, 1);
    EXPECT_NE(wrong.output.find("wrong password for the secret key"), std::string::npos) << wrong.output;
    EXPECT_FALSE(fs::exists(root / "wrong.minisig"));
    ASSERT_EQ(runShell("TAVREL_RELEASE_PASSWORD=pw " + tool + " sign -s " + shellWord(encrypted) + " -m " + shellWord(archive)
                  + " --version 1.2.0").status, 0);
    EXPECT_EQ(updaterVerdict(encryptedPub, archive.string() + ".minisig", "1.2.0"), "ok");
}

TEST_F(ReleaseTool, PacksTheAppFolderReproduciblyAndTheUpdaterExtractsIt)
{
    fs::path again = root / "again.tar.gz";
    // With SOURCE_DATE_EPOCH fixed, packing again after a.txt's modification time has changed must
    // give the same bytes, so the tool cannot be storing the times it finds on disk.
    ASSERT_EQ(runShell("SOURCE_DATE_EPOCH=1700000000 " + tool + " pack " + shellWord(app) + " -o " + shellWord(archive)).status, 0);
    fs::last_write_time(app / "share" / "a.txt", fs::file_time_type::clock::now());
    ASSERT_EQ(runShell("SOURCE_DATE_EPOCH=1700000000 " + tool + " pack " + shellWord(app) + " -o " + shellWord(again)).status, 0);
    EXPECT_EQ(readFile(archive), readFile(again));

    // Names in order under one top-level folder, owner 0:0, the given time, the modes as on disk.
    std::unique_ptr<struct archive, decltype(&archive_read_free)> reader(archive_read_new(), archive_read_free);
    // Only gzip and tar are enabled, so an archive in any other form fails to open here; 1 << 16
    // is the read block size of 64 KiB.
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_format_tar(reader.get());
    ASSERT_EQ(archive_read_open_filename(reader.get(), archive.c_str(), 1 << 16), ARCHIVE_OK);
    std::vector<std::string> names;
    archive_entry* entry = nullptr;
    // This process reads names in the C locale, so they are taken as the UTF-8 the archive stores.
    for (int status; (status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK || status == ARCHIVE_WARN;) {
        const char* name = archive_entry_pathname(entry);
        // archive_entry_pathname can give null when the name cannot be converted, and the UTF-8
        // accessor is used instead.
        names.push_back(name ? name : archive_entry_pathname_utf8(entry));
        EXPECT_EQ(archive_entry_uid(entry), 0);
        EXPECT_EQ(archive_entry_gid(entry), 0);
        EXPECT_EQ(archive_entry_mtime(entry), 1700000000);
        // The mode is checked only for the executable, the one entry whose mode differs from the
        // rest.
        if (names.back() == "tavrel-desktop/tavrel-desktop") {
            EXPECT_EQ(archive_entry_perm(entry), 0755);
        }
    }
    // Plain string order of the full paths: "tavrel-desktop/" first, the dot file before
    // "current", "share/" before its files, and "share/..." before "tavrel-desktop/tavrel-desktop"
    // because s sorts before t. Folders end in a slash.
    EXPECT_EQ(names, (std::vector<std::string>{"tavrel-desktop/", "tavrel-desktop/.tavrel-desktop-app",
                                               "tavrel-desktop/current", "tavrel-desktop/share/",
                                               "tavrel-desktop/share/a.txt", "tavrel-desktop/share/b.txt",
                                               "tavrel-desktop/share/caf\xC3\xA9.txt",
                                               "tavrel-desktop/tavrel-desktop"}));

    fs::path unpacked = root / "unpacked";
    fs::create_directories(unpacked);
    // The files land directly under unpacked, so extraction removes the single top-level folder
    // rather than recreating it.
    ASSERT_TRUE(extractUpdateArchive(bytesOf(archive), unpacked));
    EXPECT_EQ(readFile(unpacked / "tavrel-desktop"), readFile(app / "tavrel-desktop"));
    EXPECT_EQ(fs::read_symlink(unpacked / "current"), "share/a.txt");
    EXPECT_EQ(readFile(unpacked / "share" / "caf\xC3\xA9.txt"), "\xC3\xA9");
    // Only the owner's execute bit is required, leaving the rest of the mode to the extractor.
    EXPECT_TRUE((fs::status(unpacked / "tavrel-desktop").permissions() & fs::perms::owner_exec) != fs::perms::none);
}

TEST_F(ReleaseTool, WritesAManifestTheUpdaterReads)
{
    ASSERT_EQ(runShell(tool + " pack " + shellWord(app) + " -o " + shellWord(archive)).status, 0);
    fs::path pub = root / "k.pub", sec = root / "k.key";
    ASSERT_EQ(runShell(tool + " keygen -W -p " + shellWord(pub) + " -s " + shellWord(sec)).status, 0);
    ASSERT_EQ(runShell(tool + " sign -s " + shellWord(sec) + " -m " + shellWord(archive) + " --version 1.2.0").status, 0);
    fs::path manifest = root / "latest.json";
    // The first --url and -x pair comes before any --target and ends up under linux-x86_64; the
    // pair after --target linux-aarch64 belongs to that target. Both point to the same signature
    // file.
    auto written = runShell(tool + " manifest --version 1.2.0 --notes 'Faster start' --pub-date 2026-12-01T10:00:00Z"
                       + " --url https://releases.example/app.tar.gz -x " + shellWord(archive.string() + ".minisig")
                       + " --target linux-aarch64 --url https://releases.example/arm.tar.gz -x "
                       + shellWord(archive.string() + ".minisig") + " -o " + shellWord(manifest));
    ASSERT_EQ(written.status, 0) << written.output;

    // The manifest is read back with the updater's own parser, so it has to be JSON that the
    // updater accepts.
    auto read = ReleaseManifest::read(nlohmann::json::parse(readFile(manifest)));
    ASSERT_TRUE(read) << read.error().text();
    EXPECT_EQ(read->version.toString(), "1.2.0");
    EXPECT_EQ(read->notes, "Faster start");
    ASSERT_TRUE(read->platforms);
    ASSERT_EQ(read->platforms->size(), 2u);
    const PlatformAsset& asset = read->platforms->at("linux-x86_64");
    EXPECT_EQ(asset.url, "https://releases.example/app.tar.gz");
    // The manifest holds the signature as base64 of the whole .minisig file text.
    EXPECT_EQ(asset.signature, Minisign::base64(readFile(archive.string() + ".minisig")));
    EXPECT_EQ(read->platforms->at("linux-aarch64").url, "https://releases.example/arm.tar.gz");
}

TEST_F(ReleaseTool, RefusesBadInputWithAClearMessageAndWritesNothing)
{
    fs::path sec = root / "k.key";
    ASSERT_EQ(runShell(tool + " keygen -W -p " + shellWord(root / "k.pub") + " -s " + shellWord(sec)).status, 0);
    ASSERT_EQ(runShell(tool + " pack " + shellWord(app) + " -o " + shellWord(archive)).status, 0);
    writeFile(root / "garbage.key", "untrusted comment: x\nnot base64\n");
    // A signature file whose trusted comment names version 1.0.0: manifest cases given --version
    // 1.0.0 get past the version check and reach the check each of them is aimed at.
    writeFile(root / "v1.minisig", "untrusted comment: x\nAAAA\ntrusted comment: timestamp:1\tfile:a\tversion:1.0.0\nAAAA\n");
    fs::create_directories(root / "bare");
    // An executable but no marker file, for the pack case that must name the missing marker.
    writeFile(root / "bare" / "tavrel-desktop", "");
    fs::permissions(root / "bare" / "tavrel-desktop", fs::perms(0755));
    // Taken before any case runs; every case must leave the folder as it was.
    auto before = folderContents();

    // The arguments that follow the tool's name, and a piece of text the output must contain.
    struct Case {
        std::string arguments;
        std::string message;
    } cases[] = {
        {"sign -s " + shellWord(sec) + " -m " + shellWord(root / "missing.tar.gz") + " --version 1.2.0", "cannot read"},
        {"sign -s " + shellWord(root / "missing.key") + " -m " + shellWord(archive) + " --version 1.2.0", "cannot read"},
        {"sign -s " + shellWord(root / "garbage.key") + " -m " + shellWord(archive) + " --version 1.2.0", "not a minisign secret key file"},
        {"sign -s " + shellWord(sec) + " -m " + shellWord(archive) + " --version 1.2", "is not a semantic version"},
        {"sign -s " + shellWord(sec) + " -m " + shellWord(archive) + " --version 1.2.0 -t 'version:1.3.0'", "names the version already"},
        {"sign -s " + shellWord(sec) + " -m " + shellWord(archive), "missing --version"},
        {"keygen -W -p " + shellWord(root / "k.pub") + " -s " + shellWord(root / "other.key"), "exists already"},
        {"pack " + shellWord(root / "bare") + " -o " + shellWord(root / "bare.tar.gz"), "no marker file .tavrel-desktop-app"},
        {"pack " + shellWord(root / "nowhere") + " -o " + shellWord(root / "x.tar.gz"), "is not a folder"},
        {"pack " + shellWord(app) + " -o " + shellWord(app / "inside.tar.gz"), "inside the folder it packs"},
        {"manifest --version 1.2.0 --url https://a.example/x -x " + shellWord(root / "v1.minisig") + " -o " + shellWord(root / "m.json"),
         "was made for version 1.0.0, not 1.2.0"},
        {"manifest --version 1.0.0 --pub-date yesterday --url https://a.example/x -x " + shellWord(root / "v1.minisig") + " -o "
             + shellWord(root / "m.json"), "is not an RFC 3339 date-time"},
        {"manifest --version 1.0.0 --url ftp://a.example/x -x " + shellWord(root / "v1.minisig") + " -o " + shellWord(root / "m.json"),
         "is not an absolute http(s) address"},
        {"manifest --version 1.0.0 --url https://a.example/x -o " + shellWord(root / "m.json"), "lacks its --url or its -x"},
        {"frobnicate", "unknown command frobnicate"},
        {"sign -s " + shellWord(sec) + " -m " + shellWord(archive) + " -m " + shellWord(sec) + " --version 1.2.0", "-m is given twice"},
        {"sign -s " + shellWord(sec) + " -m " + shellWord(archive) + " --version 1.2.0 stray", "unexpected argument stray"},
        {"sign -s " + shellWord(sec) + " -m " + shellWord(archive) + " -x " + shellWord(archive) + " --version 1.2.0",
         "would replace the file it signs"},
        {"manifest --version 1.0.0 --url https://a.example/x -x " + shellWord(root / "v1.minisig") + " --target linux-aarch64 -o "
             + shellWord(root / "m.json"), "each --target needs both"},
        {"manifest --version 1.0.0 --target a --target b --url https://a.example/x -x " + shellWord(root / "v1.minisig") + " -o "
             + shellWord(root / "m.json"), "--target b comes before"},
        // A new key may not cost the old one: the public file cannot be written, so nothing is replaced.
        {"keygen -W -f -p " + shellWord(root / "missing" / "k.pub") + " -s " + shellWord(sec), "cannot write"},
    };
    // Saved so the last case, a forced keygen whose public key cannot be written, can be shown to
    // leave the existing secret key unchanged.
    std::string secretKey = readFile(sec);
    for (const auto& c : cases) {
        auto outcome = runShell(tool + " " + c.arguments);
        // Every refusal ends with status 1; the arguments are printed so a failure names the case.
        EXPECT_EQ(outcome.status, 1) << c.arguments;
        EXPECT_NE(outcome.output.find(c.message), std::string::npos) << c.arguments << "\n" << outcome.output;
    }
    // No case may leave anything behind: no partial archive, signature, manifest or key.
    EXPECT_EQ(folderContents(), before);
    // The archive that would have been written inside the packed folder is not in root, so
    // folderContents cannot see it and it is checked here.
    EXPECT_FALSE(fs::exists(app / "inside.tar.gz"));
    EXPECT_EQ(readFile(sec), secretKey);
    // Twenty nines are beyond the range of a 64-bit integer (about 1.8 × 10^19), so the value must
    // be refused rather than wrapped into some other time.
    auto overflowing = runShell("SOURCE_DATE_EPOCH=99999999999999999999 " + tool + " pack " + shellWord(app) + " -o " + shellWord(root / "t.tar.gz"));
    EXPECT_EQ(overflowing.status, 1);
    EXPECT_NE(overflowing.output.find("SOURCE_DATE_EPOCH is not a number"), std::string::npos) << overflowing.output;
}

} // namespace
} // namespace tavrel::testing
