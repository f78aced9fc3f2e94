/*
 * Serves the updater's page commands: each call becomes an UpdateCommands object that reads its
 * arguments, dispatches on the command name and returns JSON or an error text. "check" builds a
 * checker from the settings and build identity, stores a found update in the calling webview's
 * resource table and returns its id with the metadata. "download" looks that id up, downloads with
 * progress events on the page's channel, then either stores the bytes as a new resource or
 * installs them at once; "install" takes both ids, verifies, installs and closes the bytes
 * resource. So "check" must come first, and a plain "download" before "install".
 */
#include "update/UpdaterService.h"

#include "shell/Application.h"
#include "shell/CommandArguments.h"
#include "update/UpdateInstaller.h"
#include "update/Url.h"

#include <algorithm>
#include <cctype>
#include <memory>

namespace tavrel {
namespace {

using Json = nlohmann::json;

// Holds a found update in the resource table between "check" and the later commands that name it
// by id.
struct UpdateResource final : Resource {
    explicit UpdateResource(AvailableUpdate u) : update(std::move(u)) {}
    AvailableUpdate update;
};

// Downloaded archive bytes kept for a later "install", which closes this resource only after it
// succeeds.
struct BytesResource final : Resource {
    explicit BytesResource(std::vector<std::uint8_t> b) : bytes(std::move(b)) {}
    std::vector<std::uint8_t> bytes;
};

// The error text a page sees, in the kind of the update subsystem or the bridge.
Result<Json> rejected(const UpdaterError& error)
{
    return failure(error.text());
}

// RFC 7230: a header name is a token; a value holds no line breaks or NUL.
bool isHeaderNameCharacter(unsigned char c)
{
    // The RFC 7230 token characters: letters, digits and the listed punctuation.
    return std::isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

// Absent or null headers give none; any non-array or malformed pair fails the whole list, and the
// first bad name or value stops with its own kind. Example: [["X-Token","a"]] gives one header,
// while [["X Token","a"]] fails on the space.
UpdateResult<std::vector<HttpHeader>> readHeaders(const std::optional<Json>& pairs, std::string_view command)
{
    std::vector<HttpHeader> headers;
    if (!pairs || pairs->is_null())
        return headers;
    auto shapeError = [&] {
        return updaterFailure(UpdaterError::Kind::Shell, "invalid args `headers` for command `" + std::string(command)
                                                             + "`: expected an array of [name, value] string pairs");
    };
    if (!pairs->is_array())
        return shapeError();
    for (const auto& pair : *pairs) {
        if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
            return shapeError();
        std::string name = pair[0].get<std::string>(), value = pair[1].get<std::string>();
        // An empty name is rejected because a token needs at least one character.
        if (name.empty() || !std::all_of(name.begin(), name.end(), [](unsigned char c) { return isHeaderNameCharacter(c); }))
            return updaterFailure(UpdaterError::Kind::HeaderName, "invalid HTTP header name");
        // The length 3 keeps the NUL inside the search set; a plain literal would end at it.
        if (value.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
            return updaterFailure(UpdaterError::Kind::HeaderValue, "failed to parse header value");
        headers.push_back({std::move(name), std::move(value)});
    }
    return headers;
}

class UpdateCommands {
public:
    // m_call is declared before m_arguments, so the arguments are built from the call after it has
    // been moved in.
    UpdateCommands(AppHandle app, CommandCall call, const UpdaterServiceOptions& options)
        : m_app(std::move(app)), m_call(std::move(call)), m_options(options), m_arguments(m_call)
    {
    }

    // An unknown name fails with a message naming it.
    Result<Json> run()
    {
        if (m_call.command == "check")
            return check();
        if (m_call.command == "download")
            return download(false);
        if (m_call.command == "download_and_install")
            return download(true);
        if (m_call.command == "install")
            return install();
        return failure("Command " + m_call.command + " not found");
    }

private:
    // The table is looked up by the calling webview's label, so each command works with the ids of
    // the page that sent it.
    ResourceTable& resources() const { return m_app.application().resources(m_call.webviewLabel); }

    Result<Json> check()
    {
        // All four arguments are read before any is used, so a mistyped one fails before the
        // headers are checked.
        auto pairs = TRY(m_arguments.optional<Json>("headers", nullptr));
        auto timeout = TRY(m_arguments.optional<std::uint64_t>("timeout", 0));
        auto proxy = TRY(m_arguments.optional<std::string>("proxy", ""));
        auto target = TRY(m_arguments.optional<std::string>("target", ""));

        UpdateRequestOptions request;
        auto headers = readHeaders(pairs, "check");
        if (!headers)
            return rejected(headers.error());
        request.headers = std::move(*headers);
        // Tested with has() so that an explicit 0 still sets a zero timeout, while an absent one
        // leaves the request's default.
        if (m_arguments.has("timeout"))
            request.timeout = std::chrono::milliseconds(timeout);
        if (!proxy.empty()) {
            // The proxy must be a URL before any request is made.
            if (auto url = Url::parse(proxy); !url)
                return rejected(UpdaterError(UpdaterError::Kind::BadUrl, url.error().text()));
            request.proxy = proxy;
        }
        if (!target.empty())
            request.target = target;

        auto settings = this->settings();
        if (!settings)
            return rejected(settings.error());
        auto build = this->build();
        if (!build)
            return rejected(build.error());
        auto checker = buildUpdateChecker(*settings, request, *build);
        if (!checker)
            return rejected(checker.error());
        // The options' authorities are set on the transport after the checker is built, so they
        // apply to the check request.
        checker->transport.certificateAuthorities = m_options.certificateAuthorities;
        auto found = checkForUpdate(*checker);
        if (!found)
            return rejected(found.error());
        // No newer release: the page gets null and nothing is stored.
        if (!*found)
            return nullptr;
        AvailableUpdate& update = **found;
        Json metadata{{"currentVersion", update.currentVersion},
                      {"version", update.version},
                      {"date", update.date ? Json(update.date->formatRfc3339()) : Json(nullptr)},
                      {"body", update.body ? Json(*update.body) : Json(nullptr)},
                      {"rawJson", update.rawManifest}};
        // The update moves into the table only after the metadata has copied its fields; the
        // returned id is what download and install take.
        metadata["rid"] = resources().add(std::make_shared<UpdateResource>(std::move(update)));
        return metadata;
    }

    // Downloads (with its events on the page's channel), then keeps the bytes or installs them.
    Result<Json> download(bool andInstall)
    {
        auto rid = TRY(m_arguments.required<std::uint32_t>("rid"));
        auto channel = TRY(m_arguments.required<ChannelRef>("onEvent"));
        auto pairs = TRY(m_arguments.optional<Json>("headers", nullptr));
        auto timeout = TRY(m_arguments.optional<std::uint64_t>("timeout", 0));
        (void)TRY(m_arguments.optional<bool>("restartAfterInstall", false));
        auto stored = resources().get<UpdateResource>(rid);
        if (!stored)
            return failure(ResourceTable::invalidIdText(rid));
        // A copy, so that the stored update keeps its own headers and time limit.
        AvailableUpdate update = stored->update;
        auto headers = readHeaders(pairs, m_call.command);
        if (!headers)
            return rejected(headers.error());
        // Call headers are appended after the stored ones, so the copy carries both sets.
        update.transport.headers.insert(update.transport.headers.end(), headers->begin(), headers->end());
        if (m_arguments.has("timeout"))
            update.transport.timeout = std::chrono::milliseconds(timeout);

        Application& application = m_app.application();
        bool started = false;
        // The first chunk also sends Started with the announced total or null; std::exchange flips
        // started so that happens once, and every chunk then sends Progress with its length.
        auto onChunk = [&](std::size_t length, std::optional<std::uint64_t> total) {
            if (!std::exchange(started, true))
                application.sendToChannel(channel, {{"event", "Started"},
                                                    {"data", {{"contentLength", total ? Json(*total) : Json(nullptr)}}}});
            application.sendToChannel(channel, {{"event", "Progress"}, {"data", {{"chunkLength", length}}}});
        };
        auto onFinished = [&] { application.sendToChannel(channel, {{"event", "Finished"}}); };
        auto bytes = downloadUpdate(update, onChunk, onFinished);
        if (!bytes)
            return rejected(bytes.error());
        if (!andInstall)
            return resources().add(std::make_shared<BytesResource>(std::move(*bytes)));
        // No separate verifyUpdate here: downloadUpdate has already verified the bytes.
        if (auto installed = installArchive(update.appLocation, *bytes, installerSystem(), {update.signature, update.version});
            !installed)
            return rejected(installed.error());
        return nullptr;
    }

    Result<Json> install()
    {
        auto updateRid = TRY(m_arguments.required<std::uint32_t>("updateRid"));
        auto bytesRid = TRY(m_arguments.required<std::uint32_t>("bytesRid"));
        (void)TRY(m_arguments.optional<bool>("restartAfterInstall", false));
        auto update = resources().get<UpdateResource>(updateRid);
        if (!update)
            return failure(ResourceTable::invalidIdText(updateRid));
        auto bytes = resources().get<BytesResource>(bytesRid);
        if (!bytes)
            return failure(ResourceTable::invalidIdText(bytesRid));
        // installUpdate verifies the stored bytes against the update before installing them.
        if (auto installed = installUpdate(update->update, bytes->bytes, installerSystem()); !installed)
            return rejected(installed.error());
        (void)resources().close(bytesRid);
        return nullptr;
    }

    InstallerSystem installerSystem() const { return installerSystemFor(m_app); }

    // Settings given in the options win; otherwise the context's "updater" section is read, and
    // its absence reports the same missing-pubkey text as initialise.
    UpdateResult<UpdaterSettings> settings() const
    {
        if (m_options.settings)
            return *m_options.settings;
        const nlohmann::ordered_json* section = m_app.context().serviceSection("updater");
        if (!section)
            return tl::unexpected(UpdaterError(UpdaterError::Kind::Shell, "missing field `pubkey`"));
        auto settings = UpdaterSettings::read(*section);
        if (!settings)
            return tl::unexpected(UpdaterError(UpdaterError::Kind::Shell, settings.error().text()));
        return *settings;
    }

    UpdateResult<BuildIdentity> build() const
    {
        if (m_options.build)
            return *m_options.build;
        return BuildIdentity::ofThisBuild(m_app.context().identity().version);
    }

    AppHandle m_app;
    CommandCall m_call;
    // Points into the options that each spawned task keeps alive through its shared pointer, for
    // the whole of run().
    const UpdaterServiceOptions& m_options;
    CommandArguments m_arguments;
};

} // namespace

InstallerSystem installerSystemFor(const AppHandle& app)
{
    // The runner hands the work to the main thread and always reports true.
    return InstallerSystem::real([app](std::function<void()> work) {
        app.runOnMainThread(std::move(work));
        return true;
    });
}

ServiceDefinition updaterService(UpdaterServiceOptions options)
{
    // Shared so that every spawned command task keeps the options alive while UpdateCommands
    // refers to them.
    auto shared = std::make_shared<const UpdaterServiceOptions>(std::move(options));
    return ServiceDefinition{
        .name = "updater",
        // Each command runs as a task of its own, so that a download does not hold the others up.
        .commandHandler =
            [shared](const AppHandle& app, CommandCall call, CommandReply reply) {
                (void)app.spawn([app, call = std::move(call), reply, shared]() mutable {
                    auto answer = UpdateCommands(app, std::move(call), *shared).run();
                    // Either way the reply is settled, with the JSON answer or the error text.
                    answer ? reply.resolve(std::move(*answer)) : reply.reject(answer.error().text());
                });
            },
        // Settings that cannot be read stop the start, so a build with a broken updater section never ships
        // quietly unable to update.
        .initialise = [](const AppHandle&, const nlohmann::ordered_json* section) -> Result<void> {
            if (!section)
                return failure("missing field `pubkey`");
            // Reading here only validates; the commands read the section again on each call.
            TRY(UpdaterSettings::read(*section));
            return {};
        },
    };
}

} // namespace tavrel
