#pragma once

#include "base/Result.h"

#include <cstdint>
#include <filesystem>

namespace tavrel::bench {

// How big a generated release is: its number of files (the executable, the marker and the version file
// among them) and its bytes before compression.
struct ReleaseShape {
    int fileCount = 0;
    std::uint64_t contentBytes = 0;
};

// A release made the way one is published: a generated app folder packed and signed by the project's
// release tool with a fresh minisign key pair (no password), and beside it an installed older version of
// the same shape for the release to replace. Everything lives in the folder given to make().
class ReleaseFixture {
public:
    static constexpr const char* newVersion = "1.1.0";

    static Result<ReleaseFixture> make(const std::filesystem::path& folder, const ReleaseShape& shape,
                                       const std::filesystem::path& releaseTool);

    const std::filesystem::path& archive() const { return m_archive; }
    const std::filesystem::path& signature() const { return m_signature; }
    const std::filesystem::path& publicKey() const { return m_publicKey; }
    std::uintmax_t archiveBytes() const { return m_archiveBytes; }
    int fileCount() const { return m_fileCount; }

    // Puts a fresh copy of the installed older version at `app`, whose parent folder must exist.
    Result<void> installOldVersionAt(const std::filesystem::path& app) const;

private:
    std::filesystem::path m_archive;
    std::filesystem::path m_signature;
    std::filesystem::path m_publicKey;
    std::filesystem::path m_oldApp;
    std::uintmax_t m_archiveBytes = 0;
    int m_fileCount = 0;
};

} // namespace tavrel::bench
