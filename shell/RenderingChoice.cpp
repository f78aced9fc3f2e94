#include "shell/RenderingChoice.h"

#include <fcntl.h>
#include <unistd.h>

#include <system_error>

namespace tavrel {
namespace {

// Asked of the permissions, not by opening the device: opening a GPU's node would wake one that sleeps.
bool mayUse(const std::filesystem::path& device)
{
    return faccessat(AT_FDCWD, device.c_str(), R_OK | W_OK, AT_EACCESS) == 0;
}

// A DRM render node, or the control device of a GPU whose driver has none.
bool hasUsableGpu(const std::filesystem::path& devices)
{
    if (mayUse(devices / "nvidiactl"))
        return true;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(devices / "dri", error), end; !error && entry != end;
         entry.increment(error)) {
        if (entry->path().filename().string().starts_with("renderD") && mayUse(entry->path()))
            return true;
    }
    return false;
}

} // namespace

RenderingChoice chooseRendering(const std::filesystem::path& devices, const char* userRenderer)
{
    RenderingChoice choice;
    choice.softwareOnly = !hasUsableGpu(devices);
    if (choice.softwareOnly && (!userRenderer || !*userRenderer))
        choice.windowRenderer = "cairo";
    return choice;
}

} // namespace tavrel
