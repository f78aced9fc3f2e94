#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavrel::testing {

// Builds gzip-compressed tar archives in memory, entry by entry, the way release packaging would (or the way
// an attacker might).
class ArchiveBuilder {
public:
    ArchiveBuilder& folder(const std::string& path, unsigned mode = 0755);
    ArchiveBuilder& file(const std::string& path, const std::string& contents, unsigned mode = 0644,
                         long long modifiedAt = 1700000000);
    ArchiveBuilder& symlink(const std::string& path, const std::string& target);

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

} // namespace tavrel::testing
