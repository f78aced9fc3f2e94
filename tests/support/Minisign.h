#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tavrel::testing {

// Debian's minisign tool, for keys and signatures made exactly as releases make them.
class Minisign {
public:
    // A folder of its own with a fresh key pair (no password).
    Minisign();
    ~Minisign();

    // Base64 of the public key file, as the updater settings hold it.
    std::string publicKeyText() const;

    // Signs the bytes and returns base64 of the signature file. `legacy` makes a signature over the bytes
    // themselves instead of over their digest.
    std::string sign(const std::vector<std::uint8_t>& bytes, const std::string& trustedComment, bool legacy = false) const;

    static std::string base64(const std::string& bytes);
    static std::string unbase64(const std::string& text);

private:
    std::filesystem::path m_folder;
};

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& contents);

} // namespace tavrel::testing
