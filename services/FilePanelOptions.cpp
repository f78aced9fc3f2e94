/*
 * Reads the options object of the open and save commands from JSON and turns it into a panel
 * request for the backend. fromJson checks each member with small readers that keep the struct's
 * default when the member is absent or null, and it stops at the first wrong type or unknown
 * choice. toRequest picks the panel mode from the flags, and applyDefaultPath splits a default
 * path into a start folder and a proposed file name.
 */
#include "services/FilePanelOptions.h"

#include "base/JsonDescription.h"
#include "base/Utf8.h"

#include <filesystem>

namespace tavrel {
namespace {

using Json = nlohmann::json;

// Builds the decoder-style message from a description of the offending value and the form that was
// expected.
tl::unexpected<Error> typeError(const Json& value, std::string_view expected)
{
    return failure("invalid type: " + describeJsonValue(value) + ", expected " + std::string(expected));
}

// A member that is absent or null reads as nothing.
const Json* member(const Json& object, const char* key)
{
    auto found = object.find(key);
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

Result<void> readText(const Json& object, const char* key, std::optional<std::string>& into)
{
    // An absent or null member leaves `into` as it was, so the struct's default stands, for
    // example canCreateDirectories stays true.
    if (const Json* value = member(object, key)) {
        if (!value->is_string())
            return typeError(*value, "a string");
        into = value->get<std::string>();
    }
    return {};
}

Result<void> readFlag(const Json& object, const char* key, bool& into)
{
    if (const Json* value = member(object, key)) {
        if (!value->is_boolean())
            return typeError(*value, "a boolean");
        into = value->get<bool>();
    }
    return {};
}

Result<void> readChoice(const Json& object, const char* key, std::initializer_list<const char*> choices,
                        std::optional<std::string>& into)
{
    // The text is read first, so a non-string fails with a type error before the choice is
    // checked, and an absent member stays nothing.
    TRY(readText(object, key, into));
    if (!into)
        return {};
    std::string expected;
    for (const char* choice : choices) {
        if (*into == choice)
            return {};
        // The list of allowed texts is built during the scan and is complete only when nothing
        // matched; for pickerMode "audio" the failure reads: unknown variant `audio`, expected one
        // of `media`, `image`, `video`, `document`.
        expected += std::string(expected.empty() ? "" : ", ") + "`" + choice + "`";
    }
    return failure("unknown variant `" + *into + "`, expected one of " + expected);
}

Result<std::vector<FilePanelRequest::Filter>> readFilters(const Json& object)
{
    std::vector<FilePanelRequest::Filter> filters;
    const Json* list = member(object, "filters");
    // A missing or null filters member gives an empty list, not an error.
    if (!list)
        return filters;
    if (!list->is_array())
        return typeError(*list, "a sequence of filters");
    for (const Json& entry : *list) {
        if (!entry.is_object())
            return typeError(entry, "a filter with `name` and `extensions`");
        FilePanelRequest::Filter filter;
        // These are looked up directly rather than through member, so a null name or extensions
        // fails as a wrong type instead of reading as absent.
        auto name = entry.find("name");
        if (name == entry.end())
            return failure("missing field `name`");
        if (!name->is_string())
            return typeError(*name, "a string");
        filter.name = name->get<std::string>();
        auto extensions = entry.find("extensions");
        if (extensions == entry.end())
            return failure("missing field `extensions`");
        if (!extensions->is_array())
            return typeError(*extensions, "a sequence");
        for (const Json& extension : *extensions) {
            if (!extension.is_string())
                return typeError(extension, "a string");
            filter.extensions.push_back(extension.get<std::string>());
        }
        filters.push_back(std::move(filter));
    }
    return filters;
}

} // namespace

Result<FilePanelOptions> FilePanelOptions::fromJson(const Json& options)
{
    if (!options.is_object())
        return typeError(options, "the panel options as a map");
    FilePanelOptions read;
    // Members are read in a fixed order, and the first failure is the one returned.
    TRY(readText(options, "title", read.title));
    read.filters = TRY(readFilters(options));
    TRY(readFlag(options, "multiple", read.multiple));
    TRY(readFlag(options, "directory", read.directory));
    TRY(readText(options, "defaultPath", read.defaultPath));
    TRY(readFlag(options, "recursive", read.recursive));
    TRY(readFlag(options, "canCreateDirectories", read.canCreateDirectories));
    TRY(readChoice(options, "pickerMode", {"media", "image", "video", "document"}, read.pickerMode));
    TRY(readChoice(options, "fileAccessMode", {"copy", "scoped"}, read.fileAccessMode));
    return read;
}

FilePanelRequest FilePanelOptions::toRequest(bool save) const
{
    using Mode = FilePanelRequest::Mode;
    FilePanelRequest request;
    // Save overrides the other flags; otherwise directory picks folders over files and multiple
    // picks the plural mode, so directory together with multiple gives OpenFolders.
    request.mode = save ? Mode::Save
        : directory     ? (multiple ? Mode::OpenFolders : Mode::OpenFolder)
                        : (multiple ? Mode::OpenFiles : Mode::OpenFile);
    request.title = title.value_or("");
    request.filters = filters;
    request.canCreateDirectories = canCreateDirectories;
    if (defaultPath)
        applyDefaultPath(request, *defaultPath);
    return request;
}

void applyDefaultPath(FilePanelRequest& request, const std::string& defaultPath)
{
    // Rebuilt from its components: repeated separators and "." steps (other than a leading one) go away.
    std::filesystem::path rebuilt;
    // For example, "docs//./report.txt" becomes "docs/report.txt"; a trailing separator yields an
    // empty last component, which is skipped, so "a/b/" becomes "a/b".
    for (const auto& component : std::filesystem::path(defaultPath)) {
        if (component == "." && !rebuilt.empty())
            continue;
        if (!component.empty())
            rebuilt /= component;
    }
    std::error_code error;
    // The error_code overload reports failure instead of throwing, so a path that cannot be
    // examined counts as not a folder.
    if (std::filesystem::is_directory(rebuilt, error)) {
        request.startFolder = rebuilt.string();
        return;
    }
    // When docs/report.txt is not a folder, the panel starts in docs and proposes report.txt; a
    // bare name such as report.txt sets only the file name.
    if (rebuilt.has_filename()) {
        if (!rebuilt.parent_path().empty())
            request.startFolder = rebuilt.parent_path().string();
        request.fileName = repairUtf8(rebuilt.filename().string());
        return;
    }
    // Reached only for a path with no file name, such as a root or an empty path.
    request.startFolder = rebuilt.string();
}

} // namespace tavrel
