#include "ReleaseFixture.h"

#include "../tests/support/ShellCommand.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

namespace tavrel::bench {
namespace {

namespace fs = std::filesystem;
using testing::runShell;
using testing::shellWord;

constexpr const char* appName = "tavrel-desktop";
constexpr const char* appMarker = ".tavrel-desktop-app";

// splitmix64: the same release on every run, made at memory speed.
class ContentGenerator {
public:
    explicit ContentGenerator(std::uint64_t seed) : m_state(seed)
    {
        for (auto& word : m_words) {
            std::size_t length = 2 + next() % 8;
            for (std::size_t i = 0; i < length; ++i)
                word += static_cast<char>('a' + next() % 26);
        }
    }

    std::uint64_t next()
    {
        std::uint64_t z = (m_state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }

    // Bytes that no compressor can shrink, like images and fonts that are compressed already.
    void fillRandom(std::span<char> block)
    {
        for (std::size_t i = 0; i < block.size(); i += 8) {
            std::uint64_t bits = next();
            for (std::size_t j = i; j < std::min(i + 8, block.size()); ++j, bits >>= 8)
                block[j] = static_cast<char>(bits);
        }
    }

    // Made-up words, which gzip shrinks to about a third, like scripts and translations.
    void fillText(std::span<char> block)
    {
        std::size_t at = 0;
        while (at < block.size()) {
            const std::string& word = m_words[next() % m_words.size()];
            for (std::size_t i = 0; i < word.size() && at < block.size(); ++i)
                block[at++] = word[i];
            if (at < block.size())
                block[at++] = next() % 12 == 0 ? '\n' : ' ';
        }
    }

private:
    std::uint64_t m_state;
    std::array<std::string, 1024> m_words;
};

struct PlannedFile {
    fs::path path;
    std::uint64_t bytes;
    double randomShare; // how much of the file no compressor can shrink
    fs::perms mode;
};

// The kinds of file a release holds, in turn.
struct FileKind {
    const char* folder;
    const char* extension;
    double randomShare;
};
constexpr FileKind fileKinds[] = {{"lib", ".so", 0.6},
                                  {"share/frontend/scripts", ".js", 0.05},
                                  {"share/frontend/media", ".webp", 1.0},
                                  {"share/locale", ".mo", 0.2}};

// Sizes spread evenly over the logarithm from 512 bytes to 8 MiB, then scaled to the shape's total, so a
// few large files hold most of the bytes and many small ones most of the entries. The executable takes a
// twentieth of the total.
std::vector<PlannedFile> planFiles(const ReleaseShape& shape)
{
    ContentGenerator sizes(0x5eed);
    const std::uint64_t executableBytes = shape.contentBytes / 20;
    std::vector<double> weights;
    double total = 0;
    for (int i = 3; i < shape.fileCount; ++i) {
        double fraction = static_cast<double>(sizes.next() % 1'000'000) / 1'000'000;
        weights.push_back(512 * std::pow(16384.0, fraction));
        total += weights.back();
    }
    const double scale = static_cast<double>(shape.contentBytes - executableBytes) / total;
    const auto executable = fs::perms(0755), ordinary = fs::perms(0644);
    std::vector<PlannedFile> plan = {{appName, executableBytes, 0.6, executable}, {appMarker, 0, 0, ordinary}};
    for (std::size_t i = 0; i < weights.size(); ++i) {
        const FileKind& kind = fileKinds[i % std::size(fileKinds)];
        fs::path path = fs::path(kind.folder) / ("part-" + std::to_string(i) + kind.extension);
        plan.push_back({path, static_cast<std::uint64_t>(weights[i] * scale), kind.randomShare, ordinary});
    }
    return plan;
}

// Writes the file in blocks of 64 KiB, each either random or text, in the file's proportion.
Result<void> writePlannedFile(const fs::path& folder, const PlannedFile& file, ContentGenerator& content)
{
    std::error_code error;
    fs::create_directories((folder / file.path).parent_path(), error);
    std::ofstream out(folder / file.path, std::ios::binary | std::ios::trunc);
    std::vector<char> block(64 * 1024);
    for (std::uint64_t written = 0; out && written < file.bytes; written += block.size()) {
        std::span<char> part(block.data(), std::min<std::uint64_t>(block.size(), file.bytes - written));
        if (static_cast<double>(content.next() % 1000) < file.randomShare * 1000)
            content.fillRandom(part);
        else
            content.fillText(part);
        out.write(part.data(), static_cast<std::streamsize>(part.size()));
    }
    out.close();
    fs::permissions(folder / file.path, file.mode, error);
    if (!out || error)
        return failure("cannot write " + (folder / file.path).string());
    return {};
}

// An installed app folder of the planned files, the version file (the last of the shape's files) naming
// the version.
Result<void> writeAppFolder(const fs::path& folder, const std::vector<PlannedFile>& plan, std::uint64_t seed,
                            const std::string& version)
{
    ContentGenerator content(seed);
    for (const auto& file : plan)
        TRY(writePlannedFile(folder, file, content));
    std::ofstream versionFile(folder / "version");
    versionFile << version << '\n';
    versionFile.close();
    if (!versionFile)
        return failure("cannot write " + (folder / "version").string());
    return {};
}

Result<void> runSetupCommand(const std::string& command)
{
    auto outcome = runShell(command);
    if (outcome.status != 0)
        return failure(command + " failed: " + outcome.output);
    return {};
}

} // namespace

Result<ReleaseFixture> ReleaseFixture::make(const fs::path& folder, const ReleaseShape& shape,
                                            const fs::path& releaseTool)
{
    ReleaseFixture fixture;
    fixture.m_fileCount = shape.fileCount;
    fixture.m_archive = folder / (std::string(appName) + "-" + newVersion + ".tar.gz");
    fixture.m_signature = fixture.m_archive.string() + ".minisig";
    fixture.m_publicKey = folder / "release.pub";
    fixture.m_oldApp = folder / "old" / appName;
    const fs::path secretKey = folder / "release.key", newApp = folder / "new" / appName;

    const auto plan = planFiles(shape);
    TRY(writeAppFolder(newApp, plan, 0x1100, newVersion));
    TRY(writeAppFolder(fixture.m_oldApp, plan, 0x1000, "1.0.0"));
    TRY(runSetupCommand("minisign -G -W -p " + shellWord(fixture.m_publicKey) + " -s " + shellWord(secretKey)));
    TRY(runSetupCommand(shellWord(releaseTool) + " pack " + shellWord(newApp) + " -o " + shellWord(fixture.m_archive)));
    TRY(runSetupCommand(shellWord(releaseTool) + " sign -s " + shellWord(secretKey) + " -m "
                        + shellWord(fixture.m_archive) + " --version " + newVersion + " -x "
                        + shellWord(fixture.m_signature)));

    std::error_code error;
    fixture.m_archiveBytes = fs::file_size(fixture.m_archive, error);
    if (error)
        return failure(fixture.m_archive.string() + ": " + error.message());
    fs::remove_all(newApp.parent_path(), error);
    return fixture;
}

Result<void> ReleaseFixture::installOldVersionAt(const fs::path& app) const
{
    std::error_code error;
    fs::copy(m_oldApp, app, fs::copy_options::recursive, error);
    if (error)
        return failure("cannot install the old version at " + app.string() + ": " + error.message());
    return {};
}

} // namespace tavrel::bench
