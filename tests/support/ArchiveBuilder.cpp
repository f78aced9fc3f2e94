/*
 * Assembles gzip-compressed tar archives in memory and writes matching app folders on disk for the
 * update tests. folder, file and symlink only append entries, and build replays them in call order
 * through libarchive, so the archive keeps that order. appRelease and writeAppFolder produce the
 * same layout, a marker file plus a "version" file, one as archive entries and one as a real
 * folder.
 */
#include "ArchiveBuilder.h"

#include "Minisign.h"

#include <archive.h>
#include <archive_entry.h>

#include <stdexcept>

namespace tavrel::testing {

ArchiveBuilder ArchiveBuilder::appRelease(const std::string& version)
{
    ArchiveBuilder builder;
    // The folder entry precedes its files, so extraction meets the folder first.
    builder.folder("tavrel-desktop")
        .file("tavrel-desktop/" + std::string(appFolderMarkerName), "")
        .file("tavrel-desktop/version", version);
    return builder;
}

void writeAppFolder(const std::filesystem::path& folder, const std::string& version)
{
    std::filesystem::create_directories(folder);
    writeFile(folder / appFolderMarkerName, "");
    writeFile(folder / "version", version);
}

ArchiveBuilder& ArchiveBuilder::folder(const std::string& path, unsigned mode)
{
    // Folders get the same fixed modification time as the default for files.
    m_entries.push_back({Entry::Kind::Folder, path, {}, mode, 1700000000});
    return *this;
}

ArchiveBuilder& ArchiveBuilder::file(const std::string& path, const std::string& contents, unsigned mode,
                                     long long modifiedAt)
{
    m_entries.push_back({Entry::Kind::File, path, contents, mode, modifiedAt});
    return *this;
}

ArchiveBuilder& ArchiveBuilder::symlink(const std::string& path, const std::string& target)
{
    // Links always get mode 0777 and keep their target in contents.
    m_entries.push_back({Entry::Kind::Symlink, path, target, 0777, 1700000000});
    return *this;
}

std::vector<std::uint8_t> ArchiveBuilder::build() const
{
    // libarchive writes into this buffer and reports the bytes written through used; the final
    // resize trims the vector to them.
    std::vector<std::uint8_t> output(16 * 1024 * 1024);
    std::size_t used = 0;
    archive* writer = archive_write_new();
    archive_write_add_filter_gzip(writer);
    archive_write_set_format_pax_restricted(writer);
    if (archive_write_open_memory(writer, output.data(), output.size(), &used) != ARCHIVE_OK)
        throw std::runtime_error("cannot start an archive");
    for (const auto& entry : m_entries) {
        archive_entry* header = archive_entry_new();
        archive_entry_set_pathname(header, entry.path.c_str());
        archive_entry_set_mtime(header, entry.modifiedAt, 0);
        switch (entry.kind) {
        case Entry::Kind::Folder:
            archive_entry_set_filetype(header, AE_IFDIR);
            break;
        case Entry::Kind::File:
            archive_entry_set_filetype(header, AE_IFREG);
            // Only regular files carry a size, and it must match the bytes archive_write_data
            // sends for this entry.
            archive_entry_set_size(header, static_cast<la_int64_t>(entry.contents.size()));
            break;
        case Entry::Kind::Symlink:
            archive_entry_set_filetype(header, AE_IFLNK);
            archive_entry_set_symlink(header, entry.contents.c_str());
            break;
        }
        archive_entry_set_perm(header, entry.mode);
        archive_write_header(writer, header);
        if (entry.kind == Entry::Kind::File)
            archive_write_data(writer, entry.contents.data(), entry.contents.size());
        archive_entry_free(header);
    }
    // Closing flushes the remaining compressed data into the buffer, so used is final only after
    // this, which is why the resize comes last.
    archive_write_close(writer);
    archive_write_free(writer);
    output.resize(used);
    return output;
}

} // namespace tavrel::testing
