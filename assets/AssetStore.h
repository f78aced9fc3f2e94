#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrel {

// The pages the program carries inside itself, as the shell sees them.
class AssetStore {
public:
    struct Entry {
        std::string_view key;
        std::span<const std::uint8_t> storedBytes;
    };

    virtual ~AssetStore() = default;

    // Called once when the application starts.
    virtual void setUp() = 0;
    // The decompressed bytes of the entry whose key matches exactly ("/index.html"), in a fresh buffer.
    virtual std::optional<std::vector<std::uint8_t>> lookUp(std::string_view key) const = 0;
    virtual std::vector<Entry> list() const = 0;
    // Script-source expressions ("'sha256-…'") that a content-security policy for this page would allow.
    virtual std::vector<std::string> contentSecurityHashes(std::string_view pageKey) const = 0;
};

} // namespace tavrel
