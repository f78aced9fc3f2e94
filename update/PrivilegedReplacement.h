#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tavrel {

// What lets the administrator's step check a release again on its own: its signature (Base64 of the
// minisign signature file) and the version it was announced as.
struct ReleaseProof {
    std::string signature;
    std::string version;
};

// One replacement of the app with administrator rights.
struct PrivilegedInstallation {
    std::filesystem::path app;
    // The folder the user's process unpacked the release into, and where the old app goes meanwhile; both
    // empty when the administrator's step unpacks the release itself (Linux).
    std::filesystem::path staging;
    std::filesystem::path backup;
    std::span<const std::uint8_t> archive;
    ReleaseProof proof;
};

// Replaces the app with administrator rights, after asking the user for them. Returns nothing on success,
// or the reason it failed (a cancelled prompt included).
using PrivilegedReplacer = std::function<std::optional<std::string>(const PrivilegedInstallation&)>;

// The option that runs the program as its own administrator's step, and the command line that pkexec is
// given for it: the program, the option, the archive file, the signature file and the announced version.
inline constexpr const char* administratorInstallOption = "--install-update-as-administrator";
std::vector<std::string> administratorInstallCommand(const std::filesystem::path& program,
                                                     const std::filesystem::path& archive,
                                                     const std::filesystem::path& signature, const std::string& version);

// Runs work on the main thread; false when the main thread cannot be reached.
using MainThreadRunner = std::function<bool(std::function<void()>)>;

// The system's form. On macOS an administrator prompt for a shell command run through AppleScript on the
// main thread, which moves the staged folder into place. On Linux pkexec runs the program itself in its
// administrator mode, which reads the archive once into its own memory, checks the signature against the
// key compiled into it, unpacks into a folder of its own and swaps, so that nothing the user's processes can
// still change is installed with administrator rights.
PrivilegedReplacer systemPrivilegedReplacer(MainThreadRunner runOnMainThread);

// The pieces of the command, kept pure so that they can be checked anywhere.
namespace privileged {

// A path as one single-quoted shell word; invalid UTF-8 is replaced by U+FFFD.
std::string shellQuote(const std::filesystem::path& path);

// The macOS command: swap S and A atomically with renamex_np through JavaScript for Automation, else move A
// to B and S to A, putting A back when that fails.
std::string macSwapCommand(const std::filesystem::path& staging, const std::filesystem::path& app,
                           const std::filesystem::path& backup);

// The text as an AppleScript string literal.
std::string appleScriptStringLiteral(const std::string& text);

// "do shell script "…" with administrator privileges"
std::string administratorStatement(const std::string& command);

} // namespace privileged

} // namespace tavrel
