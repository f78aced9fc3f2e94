/*
 * Packs an app folder into a gzip tar archive through libarchive. packAppFolder checks the folder
 * and refuses an archive path inside it. It then opens an OutputFile and a libarchive writer on
 * that file's descriptor. Packer walks the tree depth-first, writing a folder's header before its
 * children and the children in sorted order. The OutputFile is committed only after the archive is
 * closed, so a failure at any step leaves no partial archive under the final name.
 */
#include "tools/release/ReleaseArchive.h"

#include "tools/release/OutputFile.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace tavrel::release {
namespace {

namespace fs = std::filesystem;

using ArchiveWriter = std::unique_ptr<archive, decltype(&archive_write_free)>;

// libarchive leaves the error text empty (null) for some failures.
std::string errorTextOf(archive* writer)
{
    const char* text = archive_error_string(writer);
    return text ? text : "unknown error";
}

// The executable is checked with stat, which follows a link, but the marker with lstat, so the
// marker must itself be a regular file and not a link to one.
Result<void> checkAppFolder(const fs::path& folder)
{
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return failure(folder.string() + " is not a folder");
    if (stat((folder / "tavrel-desktop").c_str(), &info) != 0 || !S_ISREG(info.st_mode) || !(info.st_mode & S_IXUSR))
        return failure(folder.string() + " is not an app folder: it holds no executable tavrel-desktop");
    if (lstat((folder / ".tavrel-desktop-app").c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return failure(folder.string() + " is not an app folder: it holds no marker file .tavrel-desktop-app");
    return {};
}

// std::sort on std::string compares bytes, so the order depends neither on the locale nor on the
// order the file system lists entries in; "B" comes before "a", for example.
Result<std::vector<std::string>> sortedNames(const fs::path& folder)
{
    std::error_code error;
    std::vector<std::string> names;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    if (error)
        return failure("cannot list " + folder.string() + ": " + error.message());
    std::sort(names.begin(), names.end());
    return names;
}

class Packer {
public:
    Packer(archive* writer, std::optional<std::int64_t> fixedTime) : m_writer(writer), m_fixedTime(fixedTime) {}

    // Adds the file or folder at `path` under the name `name`, and a folder's contents after it.
    Result<void> add(const fs::path& path, const std::string& name)
    {
        // lstat does not follow links, so a link inside the folder is stored as a link with its
        // target text rather than as the file it names.
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0)
            return failure("cannot read " + path.string());
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), archive_entry_free);
        archive_entry_set_pathname(entry.get(), name.c_str());
        // Only the permission bits go in here; the entry type is set below from st_mode.
        archive_entry_set_perm(entry.get(), info.st_mode & 07777);
        archive_entry_set_uid(entry.get(), 0);
        archive_entry_set_gid(entry.get(), 0);
        archive_entry_set_mtime(entry.get(), m_fixedTime.value_or(info.st_mtime), 0);

        std::string target;
        if (S_ISDIR(info.st_mode)) {
            archive_entry_set_filetype(entry.get(), AE_IFDIR);
        } else if (S_ISREG(info.st_mode)) {
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            archive_entry_set_size(entry.get(), info.st_size);
        } else if (S_ISLNK(info.st_mode)) {
            std::error_code error;
            target = fs::read_symlink(path, error).string();
            if (error)
                return failure("cannot read the link " + path.string() + ": " + error.message());
            archive_entry_set_filetype(entry.get(), AE_IFLNK);
            archive_entry_set_symlink(entry.get(), target.c_str());
        } else {
            return failure(path.string() + " is neither a file, a folder nor a link, and cannot be released");
        }
        if (archive_write_header(m_writer, entry.get()) != ARCHIVE_OK)
            return failure("cannot add " + name + " to the archive: " + errorTextOf(m_writer));
        // A regular file's contents follow its header. A folder's children follow it as entries of
        // their own, named "<name>/<child>", which recurses to any depth.
        if (S_ISREG(info.st_mode))
            TRY(copyContents(path, info.st_size));
        if (S_ISDIR(info.st_mode))
            for (const auto& child : TRY(sortedNames(path)))
                TRY(add(path / child, name + "/" + child));
        return {};
    }

private:
    Result<void> copyContents(const fs::path& path, off_t size)
    {
        std::ifstream file(path, std::ios::binary);
        std::vector<char> block(1 << 16);
        off_t written = 0;
        // Reads in 64 KiB blocks until st_size bytes are written; a file of 100000 bytes goes in
        // as 65536 and then 34464. If the file shrank, the count falls short and the entry is
        // refused, since the header already announced st_size bytes.
        while (file && written < size) {
            file.read(block.data(), static_cast<std::streamsize>(block.size()));
            if (file.gcount() <= 0)
                break;
            if (archive_write_data(m_writer, block.data(), static_cast<std::size_t>(file.gcount())) < 0)
                return failure("cannot write the archive: " + errorTextOf(m_writer));
            written += file.gcount();
        }
        if (written != size)
            return failure("cannot read " + path.string() + " (it changed while it was packed?)");
        return {};
    }

    archive* m_writer;
    std::optional<std::int64_t> m_fixedTime;
};

} // namespace

Result<void> packAppFolder(const fs::path& folder, const fs::path& archivePath, std::optional<std::int64_t> fixedTime)
{
    TRY(checkAppFolder(folder));
    // An archive written inside the folder would end up packed into itself.
    std::error_code error;
    fs::path inside = fs::weakly_canonical(fs::absolute(archivePath).parent_path(), error);
    fs::path packed = fs::weakly_canonical(folder, error);
    // Whole path components are compared, not characters. For a folder /a/app and an archive
    // /a/app/out/x.tar.gz, all of /a/app matches and the archive is refused. An archive in /a/app2
    // differs at "app2" and is allowed.
    auto [end, _] = std::mismatch(packed.begin(), packed.end(), inside.begin(), inside.end());
    if (!error && end == packed.end())
        return failure("the archive cannot be written inside the folder it packs");
    // The top-level folder is named after the app folder; installation drops it, so its name is cosmetic.
    std::string top = fs::absolute(folder).lexically_normal().filename().string();
    if (top.empty())
        top = fs::absolute(folder).lexically_normal().parent_path().filename().string();

    OutputFile output = TRY(OutputFile::create(archivePath, 0644));
    // Because it is declared after `output`, the writer is destroyed before the output file on
    // every early return.
    ArchiveWriter writer(archive_write_new(), archive_write_free);
    // Restricted pax writes plain ustar headers unless a name or size needs more, and no access or change
    // times; gzip without a time stamp keeps the bytes the same from one run to the next.
    archive_write_set_format_pax_restricted(writer.get());
    archive_write_add_filter_gzip(writer.get());
    if (archive_write_set_filter_option(writer.get(), "gzip", "timestamp", nullptr) != ARCHIVE_OK
        || archive_write_open_fd(writer.get(), output.descriptor()) != ARCHIVE_OK)
        return failure("cannot start the archive: " + errorTextOf(writer.get()));

    // A folder given through a link is packed as the folder it names.
    fs::path real = fs::canonical(folder, error);
    if (error)
        return failure("cannot read " + folder.string() + ": " + error.message());
    // The top-level name comes from the path as given, while the contents are read through the
    // resolved path.
    TRY(Packer(writer.get(), fixedTime).add(real, top));
    // Closing flushes the gzip stream and its trailer to the descriptor; only then is the file
    // complete enough to commit.
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        return failure("cannot finish the archive: " + errorTextOf(writer.get()));
    return output.commit();
}

} // namespace tavrel::release
