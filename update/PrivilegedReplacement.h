#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tavrel {

// Replaces the app with the staged one with administrator rights, after asking the user for them. Returns
// nothing on success, or the reason it failed (a cancelled prompt included).
using PrivilegedReplacer = std::function<std::optional<std::string>(
    const std::filesystem::path& staging, const std::filesystem::path& app, const std::filesystem::path& backup)>;

// Runs work on the main thread; false when the main thread cannot be reached.
using MainThreadRunner = std::function<bool(std::function<void()>)>;

// The system's form: on macOS an administrator prompt for a shell command run through AppleScript on the
// main thread; on Linux the same command through pkexec.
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

// The Linux command: swap atomically with the util-linux exchange command where it exists, else move as
// above.
std::string linuxSwapCommand(const std::filesystem::path& staging, const std::filesystem::path& app,
                             const std::filesystem::path& backup);

} // namespace privileged

} // namespace tavrel
