/*
 * Builds the commands that replace the installed application with administrator rights and runs
 * them. On macOS, an exchange command is written for the shell, embedded in an AppleScript "do
 * shell script" statement, and run through osascript on the main thread while the calling thread
 * waits. On other systems, the archive and signature are written to a private temporary folder and
 * this program is started again through pkexec with the administrator-install option. There are
 * two quoting layers: shellQuote makes shell words, and appleScriptStringLiteral embeds the
 * finished command in AppleScript.
 */
#include "update/PrivilegedReplacement.h"

#include "base/Utf8.h"

#include "platform/Process.h"

#include <fstream>
#include <future>
#include <memory>
#include <stdlib.h>

namespace tavrel {
namespace privileged {
namespace {

// The move path shared by both systems, once the atomic exchange is not available.
std::string moveInstead(const std::string& s, const std::string& a, const std::string& b)
{
    // The arguments must already be shell-quoted. The app is moved to the backup, then the staging
    // copy to the app. If the second move fails, the backup is moved back and the script exits 1;
    // on success the backup is removed.
    return "mv -f " + a + " " + b + " && { mv -f " + s + " " + a + " || { mv -f " + b + " " + a + "; exit 1; }; rm -rf "
        + b + "; }";
}

} // namespace

std::string shellQuote(const std::filesystem::path& path)
{
    std::string text = repairUtf8(path.string());
    std::string quoted = "'";
    // Each single quote becomes '\'' (close the quote, add an escaped quote, reopen), so it's
    // becomes 'it'\''s'.
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string macSwapCommand(const std::filesystem::path& staging, const std::filesystem::path& app,
                           const std::filesystem::path& backup)
{
    const std::string program = "ObjC.import(\"stdio\"); function run(argv) { "
                                "return $.renamex_np(argv[0], argv[1], 2) === 0 ? \"swapped\" : \"failed\"; }";
    std::string s = shellQuote(staging), a = shellQuote(app), b = shellQuote(backup);
    // The script is passed the staging and app paths. On "swapped" the staging path is removed, on
    // "failed" the plain moves are tried, and any other output, such as osascript failing to run,
    // exits 1.
    return "result=$(/usr/bin/osascript -l JavaScript -e " + shellQuote(program) + " " + s + " " + a
        + " 2>/dev/null); case \"$result\" in swapped) rm -rf " + s + ";; failed) " + moveInstead(s, a, b)
        + ";; *) exit 1;; esac";
}

std::string appleScriptStringLiteral(const std::string& text)
{
    std::string literal = "\"";
    for (char c : text) {
        // Backslashes and double quotes get a backslash, so a"b becomes "a\"b".
        if (c == '\\' || c == '"')
            literal += '\\';
        literal += c;
    }
    return literal + "\"";
}

std::string administratorStatement(const std::string& command)
{
    return "do shell script " + appleScriptStringLiteral(command) + " with administrator privileges";
}

} // namespace privileged

std::vector<std::string> administratorInstallCommand(const std::filesystem::path& program,
                                                     const std::filesystem::path& archive,
                                                     const std::filesystem::path& signature, const std::string& version)
{
    // The argument order must match what the administrator's step of this program reads: archive,
    // signature, then version.
    return {"pkexec", program.string(), administratorInstallOption, archive.string(), signature.string(), version};
}

#if !defined(__APPLE__)
namespace {

// Hands the archive and its signature to the administrator's step through a folder only this user can read.
std::optional<std::string> installAsAdministrator(const PrivilegedInstallation& job)
{
    auto program = platform::executablePath();
    if (!program)
        return program.error().text();
    std::error_code error;
    // mkdtemp replaces the XXXXXX in place and creates the folder with owner-only permissions.
    std::string pattern = (std::filesystem::temp_directory_path(error) / "tavrel-update-handover-XXXXXX").string();
    if (error || !mkdtemp(pattern.data()))
        return "cannot make a folder for the administrator's step";
    const std::filesystem::path folder = pattern;
    auto write = [](const std::filesystem::path& path, const void* data, std::size_t size) {
        std::ofstream file(path, std::ios::binary);
        file.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        return static_cast<bool>(file.flush());
    };
    const auto archive = folder / "release.tar.gz", signature = folder / "release.minisig.b64";
    std::optional<std::string> failure;
    if (!write(archive, job.archive.data(), job.archive.size())
        || !write(signature, job.proof.signature.data(), job.proof.signature.size())) {
        failure = "cannot hand the release to the administrator's step";
    } else {
        // pkexec asks through the desktop's authentication agent, which runs in a process of its own.
        int status = platform::runProgramAndWait(administratorInstallCommand(*program, archive, signature, job.proof.version));
        // Exit status 126 from pkexec is reported as a dismissed prompt; any other non-zero status
        // is reported by its number.
        if (status == 126)
            failure = "the administrator prompt was dismissed";
        else if (status != 0)
            failure = "the administrator's step failed with status " + std::to_string(status);
    }
    // The folder is removed on every path once it exists, whether the step succeeded or failed; a
    // result with no value means success.
    std::filesystem::remove_all(folder, error);
    return failure;
}

} // namespace
#endif

PrivilegedReplacer systemPrivilegedReplacer(MainThreadRunner runOnMainThread)
{
#if defined(__APPLE__)
    return [runOnMainThread](const PrivilegedInstallation& job) -> std::optional<std::string> {
        std::string statement = privileged::administratorStatement(privileged::macSwapCommand(job.staging, job.app, job.backup));
        // The promise is held through a shared_ptr so that the queued closure, which keeps a copy,
        // can still set it after this lambda's stack is gone.
        auto answer = std::make_shared<std::promise<std::optional<std::string>>>();
        auto answered = answer->get_future();
        // The administrator prompt belongs to the main thread; this thread waits for its outcome.
        bool queued = runOnMainThread && runOnMainThread([answer, statement] {
            int status = platform::runProgramAndWait({"/usr/bin/osascript", "-e", statement});
            answer->set_value(status == 0 ? std::nullopt
                                          : std::optional<std::string>("the administrator script failed or was cancelled"));
        });
        // An empty runner or one that refuses the work gives an error at once, so this thread
        // never waits on a future nothing will fulfil.
        if (!queued)
            return std::string("the main thread cannot be reached");
        return answered.get();
    };
#else
    (void)runOnMainThread;
    return installAsAdministrator;
#endif
}

} // namespace tavrel
