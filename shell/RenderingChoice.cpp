#include "shell/RenderingChoice.h"

#include <fcntl.h>
#include <unistd.h>

namespace tavrel {
namespace {

bool hasUsableGpu(const std::filesystem::path& renderNodes)
{
    std::error_code error;
    for (std::filesystem::directory_iterator entry(renderNodes, error), end; !error && entry != end;
         entry.increment(error)) {
        if (!entry->path().filename().string().starts_with("renderD"))
            continue;
        int descriptor = open(entry->path().c_str(), O_RDWR | O_CLOEXEC);
        if (descriptor >= 0) {
            close(descriptor);
            return true;
        }
    }
    return false;
}

} // namespace

RenderingChoice chooseRendering(const std::filesystem::path& renderNodes, const char* userRenderer)
{
    RenderingChoice choice;
    choice.softwareOnly = !hasUsableGpu(renderNodes);
    if (choice.softwareOnly && (!userRenderer || !*userRenderer))
        choice.windowRenderer = "cairo";
    return choice;
}

} // namespace tavrel
