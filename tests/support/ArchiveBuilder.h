#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tavrel::testing {

// The marker file that makes a folder an installed app folder, which the updater replaces as a whole.
inline constexpr const char* appFolderMarkerName = ".tavrel-desktop-app";

// Builds gzip-compressed tar archives in memory, entry by entry, the way release packaging would (or the way
// an attacker might).
class ArchiveBuilder {
public:
    ArchiveBuilder& folder(const std::string& path, unsigned mode = 0755);
    ArchiveBuilder& file(const std::string& path, const std::string& contents, unsigned mode = 0644,
                         long long modifiedAt = 1700000000);
    ArchiveBuilder& symlink(const std::string& path, const std::string& target);

    // A release as the updater expects one: the app folder "tavrel-desktop" with its marker and a file
    // "version" holding the version; more entries may follow.
    static ArchiveBuilder appRelease(const std::string& version);

    std::vector<std::uint8_t> build() const;

private:
    struct Entry {
        enum class Kind { Folder, File, Symlink } kind;
        std::string path;
        std::string contents; // the target, for a link
        unsigned mode;
        long long modifiedAt;
    };
    std::vector<Entry> m_entries;
};

// An installed app folder at `folder`: its marker and a file "version" holding the version.
void writeAppFolder(const std::filesystem::path& folder, const std::string& version);

} // namespace tavrel::testing
