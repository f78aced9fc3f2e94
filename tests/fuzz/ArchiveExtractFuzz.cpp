// Any bytes as a release archive, unpacked into a fresh folder: unpacked or refused, and nothing may land
// outside the folder (a crash stops the run so that the input is kept).

#include "update/ArchiveExtractor.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A private sandbox: the folder the archive is unpacked into is its only child, so anything else found in
// the sandbox came from outside the folder.
const fs::path& sandbox()
{
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "tavrel-fuzz-extract-XXXXXX").string();
        return fs::path(mkdtemp(pattern.data()));
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fs::path target = sandbox() / "app";
    std::error_code error;
    fs::create_directory(target, error);
    (void)tavrel::extractUpdateArchive(std::span(data, size), target);
    for (const auto& entry : fs::directory_iterator(sandbox())) {
        if (entry.path() != target) {
            std::fprintf(stderr, "the archive wrote %s, outside the folder\n", entry.path().c_str());
            std::abort();
        }
    }
    fs::remove_all(target, error);
    return 0;
}
