/*
 * Carries out the root-side step of an update. It checks that it runs as root under pkexec and
 * takes three arguments. It requires the announced version to be newer than the built-in one. It
 * then reads the archive and signature files into memory under size limits, verifies the signature
 * against the compiled-in key, and installs the archive into this build's own app location.
 * install() returns the first failure as an Error, and runAdministratorInstall turns it into a
 * message on standard error and exit status 1.
 */
#include "app/AdministratorInstall.h"

#include "app/BuildSettings.h"
#include "base/SemanticVersion.h"
#include "update/SignatureVerifier.h"
#include "update/UpdateChecker.h"
#include "update/UpdateInstaller.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrel {
namespace {

// 64 × 1024 = 65,536 bytes.
constexpr std::uint64_t maximumSignatureBytes = 64 * 1024;

// A regular file, read once: the path is the user's, so links, devices and pipes are refused, and so is a
// file larger than the limit.
Result<std::vector<std::uint8_t>> readGivenFile(const std::string& path, std::uint64_t limit)
{
    // O_NOFOLLOW makes the open fail when the last path component is a symbolic link. O_NONBLOCK
    // keeps the open from waiting on a pipe that has no writer, which the check below then
    // refuses.
    int descriptor = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return failure("cannot read " + path + ": " + std::strerror(errno));
    struct stat status {};
    std::vector<std::uint8_t> bytes;
    std::string problem;
    // The checks look at the open descriptor, not the path, so the file whose type and size are
    // checked is the one that is read.
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
        problem = path + " is not a regular file";
    else if (static_cast<std::uint64_t>(status.st_size) > limit)
        problem = path + " is larger than " + std::to_string(limit) + " bytes";
    else {
        bytes.resize(static_cast<std::size_t>(status.st_size));
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t got = read(descriptor, bytes.data() + done, bytes.size() - done);
            // An interrupted read is tried again; end of file or an error stops the loop, and a
            // shortfall, such as a file that shrank, is reported below.
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += static_cast<std::size_t>(got);
        }
        if (done != bytes.size())
            problem = "cannot read all of " + path;
    }
    // Closed on every path once the open has succeeded, before any failure is returned.
    close(descriptor);
    if (!problem.empty())
        return failure(problem);
    return bytes;
}

Result<void> install(const std::vector<std::string>& arguments)
{
    // Only pkexec starts this mode, as root, for the user it names.
    if (geteuid() != 0 || !std::getenv("PKEXEC_UID"))
        return failure("this mode is the updater's administrator step and runs only through pkexec");
    if (arguments.size() != 3)
        return failure("expected ARCHIVE SIGNATURE VERSION");
    const SemanticVersion current = TRY(SemanticVersion::parse(build_settings::version));
    std::string announced = arguments[2];
    // A leading 'v' is dropped for parsing only: "v1.3.0" parses as 1.3.0, while the original text
    // still goes to the signature check.
    auto version = SemanticVersion::parse(announced.starts_with('v') ? announced.substr(1) : announced);
    if (!version)
        return failure("the version " + announced + " is not a semantic version");
    // An equal version is refused too: with 1.2.0 installed, "1.2.0" fails.
    if (!(*version > current))
        return failure("version " + announced + " is not newer than the installed " + current.toString());

    auto archive = TRY(readGivenFile(arguments[0], TAVREL_UPDATE_MAX_ARCHIVE_BYTES));
    auto signatureBytes = TRY(readGivenFile(arguments[1], maximumSignatureBytes));
    std::string signature(signatureBytes.begin(), signatureBytes.end());
    // The archive is checked in this process's memory and unpacked from the same bytes, so nothing the
    // user's processes change afterwards can reach the installation.
    if (auto verified = verifyUpdateSignature({std::string(build_settings::updatePublicKey), signature, announced, true},
                                              archive);
        !verified)
        return failure(verified.error().text());

    // The identity comes from this build's own version, and the app location from that identity,
    // so no argument chooses the target folder.
    auto identity = BuildIdentity::ofThisBuild(current);
    if (!identity)
        return failure(identity.error().text());
    auto app = appLocationOf(*identity);
    if (!app)
        return failure(app.error().text());

    InstallerSystem system = InstallerSystem::real(nullptr);
    // The archive is unpacked here in this process, and the installed app keeps its previous
    // owner.
    system.privilegedStepUnpacks = false;
    system.keepAppOwner = true;
    // A further privileged replacement is refused with this message instead of being carried out.
    system.privilegedReplace = [](const PrivilegedInstallation&) -> std::optional<std::string> {
        return "the administrator's step cannot replace the app either";
    };
    if (auto installed = installArchive(*app, archive, system); !installed)
        return failure(installed.error().text());
    return {};
}

} // namespace

int runAdministratorInstall(const std::vector<std::string>& arguments)
{
    if (auto installed = install(arguments); !installed) {
        std::fprintf(stderr, "tavrel-desktop: the update was not installed: %s\n", installed.error().text().c_str());
        return 1;
    }
    return 0;
}

} // namespace tavrel
