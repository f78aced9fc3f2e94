/*
 * Writes a file so that the target path is replaced whole or not at all. create opens a hidden
 * temporary file next to the target with the requested mode, and write appends all the bytes.
 * commit syncs the data, renames the temporary file over the target and syncs the folder. A file
 * that is never committed is closed and deleted by the destructor. writeOutputFile strings these
 * calls together and refuses an existing path unless replacing is allowed.
 */
#include "tools/release/OutputFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tavrel::release {
namespace {

std::string systemError(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

} // namespace

OutputFile::OutputFile(std::filesystem::path path, std::filesystem::path temporary, int descriptor)
    : m_path(std::move(path)), m_temporary(std::move(temporary)), m_descriptor(descriptor)
{
}

// Setting the source's descriptor to -1 stops its destructor from closing the file or deleting the
// temporary.
OutputFile::OutputFile(OutputFile&& other) noexcept
    : m_path(std::move(other.m_path)), m_temporary(std::move(other.m_temporary)),
      m_descriptor(std::exchange(other.m_descriptor, -1))
{
}

OutputFile::~OutputFile()
{
    // commit sets the descriptor to -1 before renaming, so only an uncommitted temporary file is
    // deleted here.
    if (m_descriptor >= 0) {
        close(m_descriptor);
        unlink(m_temporary.c_str());
    }
}

Result<OutputFile> OutputFile::create(const std::filesystem::path& path, unsigned mode)
{
    // Keeping the temporary file in the target's folder keeps the rename on one filesystem. For
    // example, out/key.pub gives out/.key.pub.XXXXXX.
    std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    std::string pattern = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    int descriptor = mkstemp(pattern.data());
    if (descriptor < 0)
        return failure(systemError("cannot write " + path.string()));
    // mkstemp creates the file with mode 0600, so the requested mode is applied explicitly.
    if (fchmod(descriptor, mode) != 0) {
        close(descriptor);
        unlink(pattern.c_str());
        return failure(systemError("cannot write " + path.string()));
    }
    return OutputFile(path, pattern, descriptor);
}

Result<void> OutputFile::write(std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t written = ::write(m_descriptor, bytes.data(), bytes.size());
        // A short write only removes what was written from bytes, and an interrupted call is
        // retried. A return of zero counts as failure so the loop cannot spin.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return failure(systemError("cannot write " + m_path.string()));
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

Result<void> OutputFile::commit()
{
    // The data is synced before the rename, so the target name never points at unwritten contents.
    if (fsync(m_descriptor) != 0)
        return failure(systemError("cannot write " + m_path.string()));
    close(std::exchange(m_descriptor, -1));
    if (rename(m_temporary.c_str(), m_path.c_str()) != 0) {
        // The message is built before unlink, which could change errno.
        std::string error = systemError("cannot write " + m_path.string());
        unlink(m_temporary.c_str());
        return failure(error);
    }
    std::filesystem::path folder = m_path.has_parent_path() ? m_path.parent_path() : ".";
    // Syncing the folder makes the rename durable. Failing to open or sync it is ignored.
    if (int folderDescriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY); folderDescriptor >= 0) {
        fsync(folderDescriptor);
        close(folderDescriptor);
    }
    return {};
}

Result<void> writeOutputFile(const std::filesystem::path& path, std::string_view contents, unsigned mode, bool replace)
{
    std::error_code error;
    // symlink_status does not follow links, so even a dangling symlink counts as already existing.
    if (!replace && std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found)
        return failure(path.string() + " exists already (use -f to replace it)");
    OutputFile file = TRY(OutputFile::create(path, mode));
    TRY(file.write(contents));
    return file.commit();
}

} // namespace tavrel::release
