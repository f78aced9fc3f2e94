#include "update/ArchiveExtractor.h"

#include <archive.h>
#include <archive_entry.h>

#include "base/Result.h"

#include <memory>
#include <optional>
#include <string>

namespace tavrel {
namespace {

tl::unexpected<UpdaterError> fileSystemError(std::string text)
{
    return updaterFailure(UpdaterError::Kind::FileSystem, std::move(text));
}

// The entry's path without its first component, or nothing for the top-level folder itself. Fails for paths
// that could leave the folder.
UpdateResult<std::optional<std::filesystem::path>> pathInsideFolder(const char* entryPath)
{
    std::filesystem::path path = entryPath ? entryPath : "";
    if (path.is_absolute())
        return fileSystemError(std::string("the archive holds an absolute path: ") + entryPath);
    std::filesystem::path rest;
    bool first = true;
    for (const auto& component : path) {
        if (component == "..")
            return fileSystemError(std::string("the archive holds a path that leaves its folder: ") + entryPath);
        if (first) {
            first = false;
            continue;
        }
        if (component != "." && !component.empty())
            rest /= component;
    }
    if (rest.empty())
        return std::nullopt;
    return rest;
}

// libarchive leaves the error text empty (null) for some damaged input.
std::string errorTextOf(struct archive* archive)
{
    const char* text = archive_error_string(archive);
    return text ? text : "the data is damaged";
}

// An entry's names as the bytes the file system gets. Archives store them as UTF-8 (pax) or as they were
// written; where the process's locale cannot convert them (the C locale of an administrator's step), the
// UTF-8 form is taken as it is, which is what Linux file names are.
const char* entryName(const char* converted, const char* utf8)
{
    return converted ? converted : utf8;
}

} // namespace

UpdateResult<void> extractUpdateArchive(std::span<const std::uint8_t> archive, const std::filesystem::path& givenFolder)
{
    // Every entry is written to an absolute path below the folder, and no component of that path may be a
    // symbolic link, so the folder's own path is resolved first (the temporary folder may lie behind one).
    std::error_code error;
    std::filesystem::path folder = std::filesystem::canonical(givenFolder, error);
    if (error)
        return fileSystemError(givenFolder.string() + ": " + error.message());

    std::unique_ptr<struct archive, decltype(&archive_read_free)> reader(archive_read_new(), archive_read_free);
    std::unique_ptr<struct archive, decltype(&archive_write_free)> writer(archive_write_disk_new(), archive_write_free);
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_format_tar(reader.get());
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME
                                                     | ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT);
    auto readerError = [&] {
        return fileSystemError(std::string("cannot read the update archive: ") + errorTextOf(reader.get()));
    };

    // The reader pulls 32 KiB of compressed input at a time.
    if (archive_read_open_memory2(reader.get(), archive.data(), archive.size(), 32 * 1024) != ARCHIVE_OK)
        return readerError();

    archive_entry* entry = nullptr;
    while (true) {
        int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        // A warning concerns a name that the locale cannot convert; the entry itself is whole.
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
            return readerError();
        const char* name = entryName(archive_entry_pathname(entry), archive_entry_pathname_utf8(entry));
        if (!name)
            return fileSystemError("the archive holds an entry without a name");

        auto inside = TRY(pathInsideFolder(name));
        if (!inside)
            continue;
        archive_entry_set_pathname(entry, (folder / *inside).c_str());
        if (const char* target = entryName(archive_entry_hardlink(entry), archive_entry_hardlink_utf8(entry))) {
            auto linkInside = TRY(pathInsideFolder(target));
            if (!linkInside)
                return fileSystemError(std::string("the archive links to its own top-level folder: ") + target);
            archive_entry_set_hardlink(entry, (folder / *linkInside).c_str());
        }
        if (!archive_entry_symlink(entry) && archive_entry_symlink_utf8(entry))
            archive_entry_set_symlink(entry, archive_entry_symlink_utf8(entry));
        archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);

        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK)
            return fileSystemError(std::string("cannot unpack ") + inside->string() + ": "
                                   + errorTextOf(writer.get()));
        const void* block = nullptr;
        std::size_t size = 0;
        la_int64_t offset = 0;
        while ((status = archive_read_data_block(reader.get(), &block, &size, &offset)) == ARCHIVE_OK) {
            if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK)
                return fileSystemError(std::string("cannot write ") + inside->string() + ": "
                                       + errorTextOf(writer.get()));
        }
        if (status != ARCHIVE_EOF)
            return readerError();
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK)
            return fileSystemError(std::string("cannot finish ") + inside->string() + ": "
                                   + errorTextOf(writer.get()));
    }
    // Folder times and permissions are set last, once nothing more is written into them.
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        return fileSystemError(std::string("cannot finish unpacking: ") + errorTextOf(writer.get()));
    return {};
}

} // namespace tavrel
