// How long the update library takes from a downloaded release archive to the installed app, and how much
// memory it needs on the way, measured against the command-line tools that do the same work in one run.
// For a generated release of about 200 MiB (431 files) and one of about 20 MiB, both packed and signed by
// the project's release tool, it times signature verification against `minisign -V` (whose time includes
// starting its process), unpacking into a fresh folder against `tar xzf`, and the whole verification and
// installation over a freshly copied older app, syncs included, against minisign's and tar's times added
// up. Both sides read the archive from the same warm file in the page cache; ours reads it into memory once,
// as the updater holds it after downloading, and that read is timed on its own, outside every step. The
// peak memory of verification and installation is measured in a process of its own, since a forked copy
// of this one would count the pages it inherited.
//
// bench/run-update-pipeline installs the tools, builds and runs it; after a build it runs on its own as
// build/bench/tavrel-bench-update-pipeline [--runs N] (9 runs by default).

#include "ReleaseFixture.h"

#include "../tests/support/Minisign.h"
#include "../tests/support/ShellCommand.h"
#include "update/ArchiveExtractor.h"
#include "update/UpdateDownload.h"
#include "update/UpdateInstaller.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace tavrel;
using bench::ReleaseFixture;
using bench::ReleaseShape;
namespace fs = std::filesystem;
using Seconds = double;

constexpr double mebibyte = 1024.0 * 1024.0;
constexpr const char* peakMemoryFlag = "--peak-memory-of-install";
constexpr const char* usage = "usage: tavrel-bench-update-pipeline [--runs N]\n";

Result<std::vector<std::uint8_t>> readWholeFile(const fs::path& path)
{
    std::error_code error;
    const auto size = fs::file_size(path, error);
    if (error)
        return failure(path.string() + ": " + error.message());
    std::vector<std::uint8_t> bytes(size);
    std::ifstream file(path, std::ios::binary);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    if (!file)
        return failure("cannot read " + path.string());
    return bytes;
}

// The update as the checker hands it over, for the app at `app`.
AvailableUpdate updateFor(const fs::path& signature, const fs::path& publicKey, const fs::path& app)
{
    AvailableUpdate update;
    update.currentVersion = "1.0.0";
    update.version = ReleaseFixture::newVersion;
    update.signature = testing::Minisign::base64(testing::readFile(signature));
    update.pubkey = testing::Minisign::base64(testing::readFile(publicKey));
    update.requireSignedVersion = true;
    update.appLocation = app;
    return update;
}

// The real installer, except that it never asks for administrator rights (nothing here needs them).
InstallerSystem installerSystem()
{
    InstallerSystem system = InstallerSystem::real(nullptr);
    system.privilegedReplace = [](const PrivilegedInstallation&) -> std::optional<std::string> {
        return "the benchmark does not ask for administrator rights";
    };
    return system;
}

template<typename Work>
Result<Seconds> timed(Work&& work)
{
    const auto start = std::chrono::steady_clock::now();
    auto done = work();
    const std::chrono::duration<Seconds> elapsed = std::chrono::steady_clock::now() - start;
    if (!done)
        return failure(done.error().text());
    return elapsed.count();
}

// Runs the program with nothing on its standard streams; the time runs from before it is started until it
// has ended, since starting is part of what using the tool costs.
Result<Seconds> timeProgram(const std::vector<std::string>& command)
{
    std::vector<char*> arguments;
    for (const auto& argument : command)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    posix_spawn_file_actions_t streams;
    posix_spawn_file_actions_init(&streams);
    posix_spawn_file_actions_addopen(&streams, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&streams, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&streams, 2, "/dev/null", O_WRONLY, 0);

    const auto start = std::chrono::steady_clock::now();
    pid_t child = -1;
    int spawned = posix_spawnp(&child, arguments[0], &streams, nullptr, arguments.data(), environ);
    int status = 0;
    while (spawned == 0 && waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    const std::chrono::duration<Seconds> elapsed = std::chrono::steady_clock::now() - start;
    posix_spawn_file_actions_destroy(&streams);
    if (spawned != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return failure(command[0] + " failed (run it by hand to see why)");
    return elapsed.count();
}

// Writes out whatever earlier steps left dirty in the page cache, untimed, so that no step pays for
// another's writing (the installer's own syncfs would).
Result<void> settleDisk(const fs::path& folder)
{
    int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0 || syncfs(descriptor) != 0) {
        if (descriptor >= 0)
            close(descriptor);
        return failure("cannot sync " + folder.string());
    }
    close(descriptor);
    return {};
}

Result<void> removeTree(const fs::path& path)
{
    std::error_code error;
    fs::remove_all(path, error);
    if (error)
        return failure("cannot remove " + path.string() + ": " + error.message());
    return {};
}

Result<void> makeEmptyFolder(const fs::path& path)
{
    TRY(removeTree(path));
    std::error_code error;
    fs::create_directories(path, error);
    if (error)
        return failure("cannot make " + path.string() + ": " + error.message());
    return {};
}

// The steps of one release, ours and the peer's. Each prepares its folders and settles the disk before its
// clock starts and cleans up after it stops. Both sides read the same archive file, which is warm in the
// page cache; ours holds it in memory, as the updater does once it has downloaded it.
class PipelineSteps {
public:
    PipelineSteps(const ReleaseFixture& fixture, std::vector<std::uint8_t> archive, const fs::path& work)
        : m_fixture(fixture), m_archive(std::move(archive)), m_work(work), m_unpacked(work / "unpacked"),
          m_app(work / "installed" / "tavrel-desktop"),
          m_update(updateFor(fixture.signature(), fixture.publicKey(), m_app)), m_system(installerSystem())
    {
    }

    Result<Seconds> verifyOurs() const
    {
        TRY(settleDisk(m_work));
        return timed([&] { return verifyUpdate(m_update, m_archive); });
    }

    Result<Seconds> verifyPeer() const
    {
        TRY(settleDisk(m_work));
        return timeProgram({"minisign", "-V", "-p", m_fixture.publicKey(), "-m", m_fixture.archive(), "-x",
                            m_fixture.signature()});
    }

    Result<Seconds> extractOurs() const
    {
        TRY(makeEmptyFolder(m_unpacked));
        TRY(settleDisk(m_work));
        Seconds time = TRY(timed([&] { return extractUpdateArchive(m_archive, m_unpacked); }));
        TRY(checkUnpacked());
        return time;
    }

    Result<Seconds> extractPeer() const
    {
        TRY(makeEmptyFolder(m_unpacked));
        TRY(settleDisk(m_work));
        Seconds time = TRY(timeProgram({"tar", "xzf", m_fixture.archive(), "-C", m_unpacked}));
        TRY(checkUnpacked());
        return time;
    }

    Result<Seconds> installOurs() const
    {
        TRY(makeEmptyFolder(m_app.parent_path()));
        TRY(m_fixture.installOldVersionAt(m_app));
        TRY(settleDisk(m_work));
        Seconds time = TRY(timed([&] { return installUpdate(m_update, m_archive, m_system); }));
        if (testing::readFile(m_app / "version") != std::string(ReleaseFixture::newVersion) + "\n")
            return failure("the installed app is not the new version");
        TRY(removeTree(m_app.parent_path()));
        return time;
    }

private:
    // tar keeps the archive's top-level folder, which the updater drops.
    Result<void> checkUnpacked() const
    {
        bool whole = fs::exists(m_unpacked / "version") || fs::exists(m_unpacked / "tavrel-desktop" / "version");
        TRY(removeTree(m_unpacked));
        if (!whole)
            return failure("unpacking left no version file");
        return {};
    }

    const ReleaseFixture& m_fixture;
    std::vector<std::uint8_t> m_archive;
    fs::path m_work;
    fs::path m_unpacked;
    fs::path m_app;
    AvailableUpdate m_update;
    InstallerSystem m_system;
};

struct StepTimes {
    std::vector<Seconds> ours;
    std::vector<Seconds> peer;
};

struct Measurements {
    StepTimes verify;
    StepTimes extract;
    StepTimes install;
};

using Step = std::function<Result<Seconds>()>;

Result<void> measurePair(StepTimes& times, bool oursFirst, const Step& ours, const Step& peer)
{
    if (oursFirst) {
        times.ours.push_back(TRY(ours()));
        times.peer.push_back(TRY(peer()));
    } else {
        times.peer.push_back(TRY(peer()));
        times.ours.push_back(TRY(ours()));
    }
    return {};
}

// One run of every step. Ours goes first in even runs and the peer in odd ones, so that neither always
// finds the machine as the other left it. The peer of installation is minisign and tar of the same run.
Result<void> measureRun(const PipelineSteps& steps, int run, Measurements& into)
{
    const bool oursFirst = run % 2 == 0;
    TRY(measurePair(into.verify, oursFirst, [&] { return steps.verifyOurs(); }, [&] { return steps.verifyPeer(); }));
    TRY(measurePair(into.extract, oursFirst, [&] { return steps.extractOurs(); }, [&] { return steps.extractPeer(); }));
    into.install.ours.push_back(TRY(steps.installOurs()));
    into.install.peer.push_back(into.verify.peer.back() + into.extract.peer.back());
    return {};
}

struct PeakMemory {
    double peakMiB = 0;
    double beforeArchiveMiB = 0; // the process itself, before it read the archive
};

double maximumResidentMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The child's side: reads the archive into memory and verifies and installs it, then prints its peak
// resident size and the size it had before reading the archive.
int reportPeakMemoryOfInstall(const fs::path& archivePath, const fs::path& signature, const fs::path& publicKey,
                              const fs::path& app)
{
    const double before = maximumResidentMiB();
    auto archive = readWholeFile(archivePath);
    if (!archive) {
        std::printf("%s\n", archive.error().text().c_str());
        return 1;
    }
    const AvailableUpdate update = updateFor(signature, publicKey, app);
    if (auto installed = installUpdate(update, *archive, installerSystem()); !installed) {
        std::printf("%s\n", installed.error().text().c_str());
        return 1;
    }
    std::printf("%.3f %.3f\n", maximumResidentMiB(), before);
    return 0;
}

Result<PeakMemory> measurePeakMemory(const ReleaseFixture& fixture, const fs::path& work)
{
    const fs::path app = work / "installed" / "tavrel-desktop";
    TRY(makeEmptyFolder(app.parent_path()));
    TRY(fixture.installOldVersionAt(app));
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    using testing::shellWord;
    auto outcome = testing::runShell(shellWord(self) + " " + peakMemoryFlag + " " + shellWord(fixture.archive()) + " "
                                     + shellWord(fixture.signature()) + " " + shellWord(fixture.publicKey()) + " "
                                     + shellWord(app));
    TRY(removeTree(app.parent_path()));
    PeakMemory memory;
    if (outcome.status != 0
        || std::sscanf(outcome.output.c_str(), "%lf %lf", &memory.peakMiB, &memory.beforeArchiveMiB) != 2)
        return failure("the child that measures memory failed: " + outcome.output);
    return memory;
}

struct SizeReport {
    std::string label;
    Measurements times;
    Seconds archiveReadTime = 0;
    double archiveMiB = 0;
    PeakMemory memory;
};

// Makes the release, runs one untimed warm-up and then the measured runs, and measures the peak memory.
Result<SizeReport> measureSize(const ReleaseShape& shape, const fs::path& work, int runs)
{
    std::fprintf(stderr, "Making a release of %d files, %.0f MiB before compression...\n", shape.fileCount,
                 static_cast<double>(shape.contentBytes) / mebibyte);
    const ReleaseFixture fixture = TRY(ReleaseFixture::make(work / "release", shape, TAVREL_RELEASE_TOOL));
    SizeReport report;
    report.archiveMiB = static_cast<double>(fixture.archiveBytes()) / mebibyte;
    char label[64];
    std::snprintf(label, sizeof label, "%.1f MiB, %d files", report.archiveMiB, fixture.fileCount());
    report.label = label;

    std::vector<std::uint8_t> archive;
    report.archiveReadTime = TRY(timed([&]() -> Result<void> {
        archive = TRY(readWholeFile(fixture.archive()));
        return {};
    }));
    PipelineSteps steps(fixture, std::move(archive), work);
    Measurements warmUp;
    TRY(measureRun(steps, 0, warmUp));
    for (int run = 0; run < runs; ++run) {
        std::fprintf(stderr, "  %s: run %d of %d\n", label, run + 1, runs);
        TRY(measureRun(steps, run, report.times));
    }
    report.memory = TRY(measurePeakMemory(fixture, work));
    TRY(removeTree(work / "release"));
    return report;
}

Seconds median(std::vector<Seconds> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void printRow(const std::string& label, const char* step, const StepTimes& times)
{
    const Seconds ours = median(times.ours), peer = median(times.peer);
    std::printf("| %s | %s | %.1f ms | %.1f ms | %.2f× |\n", label.c_str(), step, ours * 1000, peer * 1000, ours / peer);
}

void printTable(const std::vector<SizeReport>& reports)
{
    std::printf("| release archive | step: ours vs peer | ours | peer | ours / peer |\n");
    std::printf("|---|---|---:|---:|---:|\n");
    for (const auto& report : reports) {
        printRow(report.label, "verify: `verifyUpdate` vs `minisign -V`", report.times.verify);
        printRow(report.label, "extract: `extractUpdateArchive` vs `tar xzf`", report.times.extract);
        printRow(report.label, "verify → install: `installUpdate` vs minisign + tar", report.times.install);
    }
    std::printf("\nPeak RSS of verify → install, each in a process of its own:\n");
    for (const auto& report : reports)
        std::printf("- %.1f MiB archive + %.1f MiB (%.1f MiB of which the process held before it read the archive)\n",
                    report.archiveMiB, report.memory.peakMiB - report.archiveMiB, report.memory.beforeArchiveMiB);
}

void printNotes(const std::vector<SizeReport>& reports, int runs)
{
    std::printf("\nMedians of %d runs each; below 1.00× ours is faster. Ours and the peer take turns going first.\n"
                "Both read the archive from the same warm file in the page cache. Ours reads it into memory once,\n"
                "untimed, as the updater holds it after downloading; that read took",
                runs);
    for (std::size_t i = 0; i < reports.size(); ++i)
        std::printf("%s %.1f ms for %.1f MiB", i ? "," : "", reports[i].archiveReadTime * 1000, reports[i].archiveMiB);
    std::printf(".\nThe peer's times include starting its processes. The disk is synced, untimed, before every step.\n"
                "Installation includes the installer's syncfs and fsync, which minisign and tar do not do.\n");
}

Result<int> parseRuns(int argc, char** argv)
{
    if (argc == 1)
        return 9;
    char* end = nullptr;
    long runs = argc == 3 && std::string(argv[1]) == "--runs" ? std::strtol(argv[2], &end, 10) : 0;
    if (!end || *end != '\0' || runs < 1 || runs > 1000)
        return failure(usage);
    return static_cast<int>(runs);
}

// The benchmark's own folder, where the installer's temporary folders go too (TMPDIR), removed at the end.
class Workspace {
public:
    Workspace()
    {
        std::string pattern = (fs::temp_directory_path() / "tavrel-update-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            m_path = pattern;
        std::error_code ignored;
        fs::create_directories(m_path / "tmp", ignored);
        setenv("TMPDIR", (m_path / "tmp").c_str(), 1);
    }
    ~Workspace()
    {
        std::error_code ignored;
        if (!m_path.empty())
            fs::remove_all(m_path, ignored);
    }
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

Result<void> runBenchmark(int runs)
{
    Workspace work;
    if (work.path().empty())
        return failure("cannot make a temporary folder");
    std::vector<SizeReport> reports;
    for (std::uint64_t contentMiB : {32, 320})
        reports.push_back(TRY(measureSize({431, contentMiB * 1024 * 1024}, work.path(), runs)));
    printTable(reports);
    printNotes(reports, runs);
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 6 && std::string(argv[1]) == peakMemoryFlag)
        return reportPeakMemoryOfInstall(argv[2], argv[3], argv[4], argv[5]);
    auto runs = parseRuns(argc, argv);
    if (!runs) {
        std::fprintf(stderr, "%s", runs.error().text().c_str());
        return 2;
    }
    if (auto done = runBenchmark(*runs); !done) {
        std::fprintf(stderr, "%s\n", done.error().text().c_str());
        return 1;
    }
    return 0;
}
