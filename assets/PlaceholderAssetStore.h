#pragma once

#include "assets/AssetStore.h"

namespace tavrel {

// A one-page store that holds a plain dark start page until the boot page is built into the program.
class PlaceholderAssetStore final : public AssetStore {
public:
    void setUp() override {}
    std::optional<std::vector<std::uint8_t>> lookUp(std::string_view key) const override;
    std::vector<Entry> list() const override;
    std::vector<std::string> contentSecurityHashes(std::string_view pageKey) const override;
};

} // namespace tavrel
