#pragma once

#include "base/Result.h"

#include <filesystem>
#include <string_view>

namespace tavrel::release {

// A file written under a temporary name beside its final one and renamed into place only by commit(), so
// that a failure leaves nothing behind and an existing file untouched until the new one is whole.
class OutputFile {
public:
    static Result<OutputFile> create(const std::filesystem::path& path, unsigned mode);
    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&&) = delete;
    ~OutputFile();

    int descriptor() const { return m_descriptor; }
    Result<void> write(std::string_view bytes);
    // Syncs the file, renames it into place and syncs its folder.
    Result<void> commit();

private:
    OutputFile(std::filesystem::path path, std::filesystem::path temporary, int descriptor);

    std::filesystem::path m_path;
    std::filesystem::path m_temporary;
    int m_descriptor = -1;
};

// Writes a whole file through an OutputFile. Refuses to replace an existing file unless `replace` is set.
Result<void> writeOutputFile(const std::filesystem::path& path, std::string_view contents, unsigned mode,
                             bool replace = true);

} // namespace tavrel::release
