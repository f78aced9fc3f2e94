// The update check against real HTTP and HTTPS servers on 127.0.0.1.

#include "update/UpdateChecker.h"

#include "../support/Minisign.h"
#include "../support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace tavrel {
namespace {

using testing::TestCertificateAuthority;
using testing::TestHttpServer;
using Json = nlohmann::json;

// An opaque signature string. The check never verifies it; it is only carried into AvailableUpdate
// and compared there.
const std::string signature = "dW50cnVzdGVkIGNvbW1lbnQ6IHNpZ25hdHVyZQ==";

// Builds a manifest text with fixed notes and pub_date. With no platforms given, one entry under
// darwin-x86_64-app, the first key darwinBuild looks up, points at app.tar.gz.
std::string manifest(std::string_view version, Json platforms = nullptr)
{
    Json value{{"version", version}, {"notes", "Notes"}, {"pub_date", "2024-05-01T10:00:00Z"}};
    if (platforms.is_null())
        value["platforms"] = {{"darwin-x86_64-app", {{"url", "https://dl.example/app.tar.gz"}, {"signature", signature}}}};
    else
        value["platforms"] = platforms;
    return value.dump();
}

// Builds version, OS word, architecture, bundle type and executable path. The version text must
// parse, because the parse result is dereferenced unchecked. The default executable sits in
// Tavrel.app/Contents/MacOS, from which the app location /Applications/Tavrel.app is derived.
BuildIdentity darwinBuild(std::string_view version = "1.0.0")
{
    return {*SemanticVersion::parse(version), "darwin", "x86_64", "app",
            "/Applications/Tavrel.app/Contents/MacOS/tavrel-desktop"};
}

// Only endpoints has to be given. A brace form such as check({{url}}) fills endpoints and leaves
// every other field at its default.
struct CheckSetup {
    std::vector<std::string> endpoints;
    UpdateRequestOptions options = {};
    bool allowDowngrades = false;
    std::string version = "1.0.0";
    std::string certificateAuthority = {};
    bool acceptInvalidCerts = false;
    bool acceptInvalidHostnames = false;
};

// Reads a settings section as the app would, with the insecure-transport flag on so the plain http
// origins of the test servers pass. It builds the checker for the Darwin identity, optionally
// swaps its trust store, and runs one check.
UpdateResult<std::optional<AvailableUpdate>> check(const CheckSetup& setup)
{
    nlohmann::ordered_json section{{"endpoints", setup.endpoints},
                                   {"pubkey", "KEY"},
                                   {"dangerousInsecureTransportProtocol", true},
                                   {"dangerousAcceptInvalidCerts", setup.acceptInvalidCerts},
                                   {"dangerousAcceptInvalidHostnames", setup.acceptInvalidHostnames},
                                   {"allowDowngrades", setup.allowDowngrades}};
    auto settings = UpdaterSettings::read(section);
    EXPECT_TRUE(settings) << settings.error().text();
    auto checker = buildUpdateChecker(*settings, setup.options, darwinBuild(setup.version));
    EXPECT_TRUE(checker) << checker.error().text();
    // An empty path keeps the checker's default certificate authorities. Otherwise the file's
    // contents replace them, so only the test authority is trusted.
    if (!setup.certificateAuthority.empty())
        checker->transport.certificateAuthorities = testing::readFile(setup.certificateAuthority);
    return checkForUpdate(*checker);
}

// A URL whose port refuses connections, giving a Transport error rather than an HTTP status.
std::string unreachable()
{
    return "http://127.0.0.1:" + std::to_string(TestHttpServer::refusingPort()) + "/latest.json";
}

// One server per behaviour, so request counts show which endpoints a check asked and which it
// skipped.
TEST(UpdateCheck, TriesEndpointsInOrderAndStopsWhereTheRulesSay)
{
    TestHttpServer noContent, notFound, secondNotFound, good, notJson, badShape;
    noContent.answerWith(204);
    notFound.answerWith(404, "nothing here");
    secondNotFound.answerWith(404);
    good.answerWith(200, manifest("1.0.1"), "application/json");
    notJson.answerWith(200, "<html>maintenance</html>");
    badShape.answerWith(200, R"({"version": "1.0.1"})", "application/json");
    auto at = [](const TestHttpServer& server) { return server.origin() + "/latest.json"; };

    // A 204 ends the check with no update; the good endpoint after it is never asked.
    auto outcome = check({{at(noContent), at(good)}});
    ASSERT_TRUE(outcome) << outcome.error().text();
    EXPECT_FALSE(*outcome);
    EXPECT_TRUE(good.requests().empty());

    // A failed request is remembered; a 404 after it leaves it in place.
    std::string refused = unreachable();
    // The refused endpoint comes first, and its Transport error, naming the URL, outlives the
    // later 404.
    outcome = check({{refused, at(notFound)}});
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().kind(), UpdaterError::Kind::Transport);
    EXPECT_NE(outcome.error().text().find(refused), std::string::npos) << outcome.error().text();

    // Two 404s leave no specific error, so the generic text is returned.
    outcome = check({{at(notFound), at(secondNotFound)}});
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().text(), "Could not fetch a valid release JSON from the remote");

    // A refused connection does not stop the check: the next endpoint is still asked, and its
    // update is returned.
    outcome = check({{unreachable(), at(good)}});
    ASSERT_TRUE(outcome) << outcome.error().text();
    ASSERT_TRUE(*outcome);
    EXPECT_EQ((*outcome)->version, "1.0.1");

    // A body that is not JSON ends the check; later endpoints are not asked.
    std::size_t askedBefore = good.requests().size();
    outcome = check({{at(notJson), at(good)}});
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().kind(), UpdaterError::Kind::Transport);
    EXPECT_EQ(good.requests().size(), askedBefore);

    // A manifest that does not fit is remembered, and forgotten once a later one does.
    outcome = check({{at(badShape), at(good)}});
    ASSERT_TRUE(outcome) << outcome.error().text();
    EXPECT_TRUE(*outcome);
    outcome = check({{at(badShape), at(notFound)}});
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().kind(), UpdaterError::Kind::ManifestShape);
    EXPECT_EQ(outcome.error().text(), "the `url` field was not set on the updater response");
}

TEST(UpdateCheck, FillsPlaceholdersAndSendsTheRightHeaders)
{
    TestHttpServer server;
    server.answerWith(204);
    // Each placeholder is filled wherever it appears, in both the path and the query. The target
    // is the OS word alone, darwin, not the platform key.
    std::string endpoint = server.origin() + "/{{current_version}}/{{target}}?v={{current_version}}&t={{target}}&a={{arch}}&b={{bundle_type}}";

    ASSERT_TRUE(check({{endpoint}}));
    CheckSetup withBuild{{endpoint}};
    withBuild.version = "1.0.0+7";
    withBuild.options.headers = {{"X-Channel", "beta"}};
    ASSERT_TRUE(check(withBuild));

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/1.0.0/darwin?v=1.0.0&t=darwin&a=x86_64&b=app");
    // Build metadata stays in the filled version, and its plus sign is percent-encoded as %2B in
    // both the path and the query.
    EXPECT_EQ(requests[1].target, "/1.0.0%2B7/darwin?v=1.0.0%2B7&t=darwin&a=x86_64&b=app");
    // The test server's header map is looked up by lowercase name, whatever case the client sent.
    EXPECT_EQ(requests[0].headers["accept"], "application/json");
    EXPECT_EQ(requests[0].headers["user-agent"], updaterUserAgent());
    EXPECT_EQ(requests[1].headers["x-channel"], "beta");
    EXPECT_EQ(requests[1].headers["accept"], "application/json");

    // A caller's own Accept header replaces the default one.
    CheckSetup ownAccept{{endpoint}};
    ownAccept.options.headers = {{"accept", "application/vnd.release+json"}};
    ASSERT_TRUE(check(ownAccept));
    EXPECT_EQ(server.requests().back().headers["accept"], "application/vnd.release+json");
}

TEST(UpdateCheck, DecidesByVersionAndPlatform)
{
    // Platform maps for the fallback key alone and for another system only.
    const Json onlyPlain = {{"darwin-x86_64", {{"url", "https://dl.example/plain.tar.gz"}, {"signature", signature}}}};
    const Json otherSystems = {{"linux-x86_64", {{"url", "https://dl.example/l.tar.gz"}, {"signature", signature}}}};
    struct Case {
        std::string name;
        std::string body;
        bool allowDowngrades;
        std::optional<std::string> target;
        std::string expected; // "update <version> <url>", "none", or the error text
    };
    // A pre-release of the current version counts as older, while 1.0.0+2 counts as newer than
    // 1.0.0. Downgrades allow an older version but never the same one. Lookup falls from
    // darwin-x86_64-app to darwin-x86_64. A platforms map rules out the flat url. A target
    // override reads only its own key.
    const Case cases[] = {
        {"a newer version with a leading v", manifest("v1.0.1"), false, {}, "update 1.0.1 https://dl.example/app.tar.gz"},
        {"the same version", manifest("1.0.0"), false, {}, "none"},
        {"a pre-release of the same version", manifest("1.0.0-beta"), false, {}, "none"},
        {"newer build metadata", manifest("1.0.0+2"), false, {}, "update 1.0.0+2 https://dl.example/app.tar.gz"},
        {"an older version", manifest("0.9.0"), false, {}, "none"},
        {"an older version with downgrades", manifest("0.9.0"), true, {}, "update 0.9.0 https://dl.example/app.tar.gz"},
        {"the same version with downgrades", manifest("1.0.0"), true, {}, "none"},
        {"only the plain platform key", manifest("1.0.1", onlyPlain), false, {}, "update 1.0.1 https://dl.example/plain.tar.gz"},
        {"the map wins over a top-level url",
         Json{{"version", "1.0.1"}, {"url", "https://dl.example/flat.tar.gz"}, {"signature", signature}, {"platforms", otherSystems}}.dump(),
         false, {}, "None of the fallback platforms `[\"darwin-x86_64-app\", \"darwin-x86_64\"]` were found in the response `platforms` object"},
        {"flat form", Json{{"version", "1.0.1"}, {"url", "https://dl.example/flat.tar.gz"}, {"signature", signature}}.dump(),
         false, {}, "update 1.0.1 https://dl.example/flat.tar.gz"},
        {"a target override", manifest("1.0.1", otherSystems), false, "linux-x86_64", "update 1.0.1 https://dl.example/l.tar.gz"},
        {"a target override looks up only its key", manifest("1.0.1"), false, "darwin-x86_64",
         "the platform `darwin-x86_64` was not found in the response `platforms` object"},
        {"a bare publication date",
         Json{{"version", "1.0.1"}, {"pub_date", "2024-05-01"}, {"url", "https://dl.example/a"}, {"signature", signature}}.dump(),
         false, {}, "invalid value for `pub_date`: "},
    };
    TestHttpServer server;
    for (const auto& c : cases) {
        server.answerWith(200, c.body, "application/json");
        CheckSetup setup{{server.origin() + "/latest.json"}};
        setup.allowDowngrades = c.allowDowngrades;
        setup.options.target = c.target;
        auto outcome = check(setup);
        // Folds the outcome into one string: the error text, "none" when no update is offered, or
        // "update", the version and the download URL.
        std::string seen = !outcome ? outcome.error().text()
            : !*outcome             ? "none"
                                    : "update " + (*outcome)->version + " " + (*outcome)->downloadUrl;
        // Expected texts ending in ": " are prefixes, because the rest of that message is not
        // fixed here.
        if (c.expected.ends_with(": "))
            EXPECT_TRUE(seen.starts_with(c.expected)) << c.name << ": " << seen;
        else
            EXPECT_EQ(seen, c.expected) << c.name;
    }
}

TEST(UpdateCheck, AvailableUpdateCarriesWhatTheDownloadNeeds)
{
    TestHttpServer server;
    server.answerWith(200, manifest("1.0.1"), "application/json");
    CheckSetup setup{{server.origin() + "/latest.json"}};
    setup.options.headers = {{"Authorization", "Bearer t"}};
    // The timeout is given in seconds and comes back as 30000 milliseconds on the update's
    // transport.
    setup.options.timeout = std::chrono::seconds(30);
    auto outcome = check(setup);
    ASSERT_TRUE(outcome && *outcome);
    const AvailableUpdate& update = **outcome;
    EXPECT_EQ(update.currentVersion, "1.0.0");
    EXPECT_EQ(update.body, "Notes");
    EXPECT_EQ(update.date->formatRfc3339(), "2024-05-01T10:00:00Z");
    EXPECT_EQ(update.signature, signature);
    // The whole response is kept as parsed JSON, so it compares equal to a fresh parse of the same
    // text.
    EXPECT_EQ(update.rawManifest, Json::parse(manifest("1.0.1")));
    ASSERT_EQ(update.transport.headers.size(), 1u); // the added Accept header is not carried over
    EXPECT_EQ(update.transport.headers[0].name, "Authorization");
    EXPECT_EQ(update.transport.timeout, std::chrono::milliseconds(30000));
    // The app location is the .app folder three levels above the Darwin executable path.
    EXPECT_EQ(update.appLocation, "/Applications/Tavrel.app");
    EXPECT_EQ(update.pubkey, "KEY");
}

TEST(UpdateCheck, BuildingNeedsEndpointsAndAnAppLocation)
{
    UpdaterSettings settings;
    settings.pubkey = "KEY";
    auto noEndpoints = buildUpdateChecker(settings, {}, darwinBuild());
    ASSERT_FALSE(noEndpoints);
    // With no endpoints, building fails before any app location is looked at.
    EXPECT_EQ(noEndpoints.error().text(), "Updater does not have any endpoints set.");

    settings.endpoints = {"https://a.example/m"};
    EXPECT_EQ(buildUpdateChecker(settings, {}, darwinBuild())->appLocation, "/Applications/Tavrel.app");

    // Only a folder that is the program's own is ever replaced.
    auto marked = std::filesystem::temp_directory_path() / "tavrel-app-location-test";
    std::filesystem::create_directories(marked);
    BuildIdentity linuxBuild = darwinBuild();
    linuxBuild.osWord = "linux";
    linuxBuild.executablePath = marked / "tavrel-desktop";
    // Built before the marker exists and kept for the asserts below, so the two builds differ only
    // in the marker.
    auto unmarked = buildUpdateChecker(settings, {}, linuxBuild);
    // Creates the marker file, with one newline, beside the executable.
    std::ofstream(marked / appFolderMarker).put('\n');
    auto own = buildUpdateChecker(settings, {}, linuxBuild);

    // Darwin paths whose executable is not inside a folder ending in .app with Contents/MacOS: a
    // plain folder, a bundle name without the suffix, a bare Contents folder, and a relative name.
    const char* notOwn[] = {"/opt/tavrel/tavrel-desktop", "/Applications/Tavrel/Contents/MacOS/tavrel-desktop",
                            "/Contents/MacOS/tavrel-desktop", "tavrel-desktop"};
    for (const char* path : notOwn) {
        BuildIdentity identity = darwinBuild();
        identity.executablePath = path;
        auto built = buildUpdateChecker(settings, {}, identity);
        ASSERT_FALSE(built) << path;
        EXPECT_EQ(built.error().text(), "Failed to determine updater package extract path.");
    }
    // The folder is removed before the asserts, so an early ASSERT return cannot leave it behind.
    std::filesystem::remove_all(marked);
    ASSERT_FALSE(unmarked);
    EXPECT_EQ(unmarked.error().kind(), UpdaterError::Kind::NoAppLocation);
    ASSERT_TRUE(own) << own.error().text();
    EXPECT_EQ(own->appLocation, marked);
    // A Linux executable in a folder without the marker is refused as well.
    linuxBuild.executablePath = "/usr/bin/tavrel-desktop";
    EXPECT_FALSE(buildUpdateChecker(settings, {}, linuxBuild));
}

TEST(UpdateTransport, FollowsAtMostTenRedirects)
{
    TestHttpServer server;
    // The number after the last slash is the count of hops left. Each reply redirects to one
    // fewer, and zero serves the manifest.
    server.setHandler([&](const TestHttpServer::Request& request) -> TestHttpServer::Reply {
        int hops = std::stoi(request.target.substr(request.target.rfind('/') + 1));
        if (hops == 0)
            return {200, manifest("1.0.1"), {{"Content-Type", "application/json"}}};
        return {302, "", {{"Location", "/hop/" + std::to_string(hops - 1)}}};
    });
    // /hop/10 takes exactly ten redirects to reach the manifest, while /hop/11 needs eleven and
    // fails as Transport.
    auto ten = check({{server.origin() + "/hop/10"}});
    ASSERT_TRUE(ten) << ten.error().text();
    EXPECT_TRUE(*ten);
    auto eleven = check({{server.origin() + "/hop/11"}});
    ASSERT_FALSE(eleven);
    EXPECT_EQ(eleven.error().kind(), UpdaterError::Kind::Transport);
}

TEST(UpdateTransport, ChecksCertificatesAndHostNamesUnlessTold)
{
    TestCertificateAuthority authority;
    TestHttpServer trusted(authority.issue("right", "IP:127.0.0.1,DNS:localhost"));
    TestHttpServer wrongName(authority.issue("wrong", "DNS:wrong.example"));
    trusted.answerWith(200, manifest("1.0.1"), "application/json");
    wrongName.answerWith(200, manifest("1.0.1"), "application/json");
    const std::string ca = authority.certificate().string();
    auto succeeds = [](const UpdateResult<std::optional<AvailableUpdate>>& outcome) {
        return outcome && outcome->has_value();
    };

    CheckSetup setup{{trusted.origin() + "/latest.json"}};
    setup.certificateAuthority = ca;
    EXPECT_TRUE(succeeds(check(setup)));

    // The system's trust store does not know the test authority.
    setup.certificateAuthority.clear();
    auto untrusted = check(setup);
    ASSERT_FALSE(untrusted);
    EXPECT_EQ(untrusted.error().kind(), UpdaterError::Kind::Transport);
    // With invalid certificates accepted, the unknown authority no longer stops the check.
    setup.acceptInvalidCerts = true;
    EXPECT_TRUE(succeeds(check(setup)));

    CheckSetup misnamed{{wrongName.origin() + "/latest.json"}};
    misnamed.certificateAuthority = ca;
    // The authority is trusted here, so only the host name mismatch makes this fail, until
    // acceptInvalidHostnames is set.
    EXPECT_FALSE(check(misnamed));
    misnamed.acceptInvalidHostnames = true;
    EXPECT_TRUE(succeeds(check(misnamed)));
}

// Sets environment variables for one test and puts the old values back afterwards.
class ScopedEnvironment {
public:
    // Clears all eight proxy variables, in both cases, before setting the given ones, so a proxy
    // in the test runner's environment cannot change the outcome. Earlier values are saved first,
    // to be restored.
    ScopedEnvironment(std::initializer_list<std::pair<const char*, std::string>> values)
    {
        for (const char* name : {"ALL_PROXY", "all_proxy", "HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy",
                                 "NO_PROXY", "no_proxy"}) {
            if (const char* old = std::getenv(name))
                m_saved.emplace_back(name, old);
            unsetenv(name);
        }
        for (const auto& [name, value] : values)
            setenv(name, value.c_str(), 1);
    }
    // Clears the variables again, including any the test set, then restores exactly the saved
    // pairs.
    ~ScopedEnvironment()
    {
        for (const char* name : {"ALL_PROXY", "all_proxy", "HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy",
                                 "NO_PROXY", "no_proxy"})
            unsetenv(name);
        for (const auto& [name, value] : m_saved)
            setenv(name.c_str(), value.c_str(), 1);
    }

private:
    std::vector<std::pair<std::string, std::string>> m_saved;
};

TEST(UpdateTransport, UsesTheGivenOrTheEnvironmentsProxy)
{
    // The app answers 404 and the proxy answers a manifest, so an offered update proves the
    // request went through the proxy.
    TestHttpServer app, proxy;
    app.answerWith(404);
    proxy.answerWith(200, manifest("1.0.1"), "application/json");
    const std::string endpoint = app.origin() + "/latest.json";

    {
        ScopedEnvironment clean({});
        CheckSetup explicitProxy{{endpoint}};
        explicitProxy.options.proxy = proxy.origin();
        auto outcome = check(explicitProxy);
        ASSERT_TRUE(outcome && *outcome) << (outcome ? "no update" : outcome.error().text());
        ASSERT_EQ(proxy.requests().size(), 1u);
        // The proxy receives the full endpoint URL as its request target, and the app receives
        // nothing.
        EXPECT_EQ(proxy.requests()[0].target, endpoint);
        EXPECT_TRUE(app.requests().empty());
    }
    {
        ScopedEnvironment fromEnvironment({{"HTTP_PROXY", proxy.origin()}});
        // The uppercase HTTP_PROXY is honoured, raising the proxy's count to two.
        ASSERT_TRUE(check({{endpoint}}));
        EXPECT_EQ(proxy.requests().size(), 2u);
        EXPECT_TRUE(app.requests().empty());
    }
    {
        // The lowercase http_proxy is set, but the NO_PROXY list, with a space after its comma,
        // names 127.0.0.1. The request therefore goes straight to the app, whose 404 makes the
        // outcome an error, which is left unchecked.
        ScopedEnvironment bypassed({{"http_proxy", proxy.origin()}, {"NO_PROXY", "localhost, 127.0.0.1"}});
        auto outcome = check({{endpoint}});
        EXPECT_EQ(proxy.requests().size(), 2u);
        EXPECT_EQ(app.requests().size(), 1u);
    }
    {
        // No ScopedEnvironment here: an explicit proxy that is not a URL fails as Transport.
        CheckSetup badProxy{{endpoint}};
        badProxy.options.proxy = "not a proxy";
        auto outcome = check(badProxy);
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error().kind(), UpdaterError::Kind::Transport);
    }
}

TEST(UpdateTransport, PicksTheProxyVariableForTheScheme)
{
    auto client = HttpClient::create({});
    ASSERT_TRUE(client);
    {
        ScopedEnvironment variables({{"HTTPS_PROXY", "http://secure.proxy:1"}, {"http_proxy", "http://plain.proxy:2"}});
        // The proxy is chosen by scheme: HTTPS_PROXY for https and http_proxy for http.
        EXPECT_EQ(client->proxyFor("https://updates.example/m"), "http://secure.proxy:1");
        EXPECT_EQ(client->proxyFor("http://updates.example/m"), "http://plain.proxy:2");
    }
    {
        ScopedEnvironment variables({{"all_proxy", "socks5://any.proxy:3"}, {"no_proxy", ".example.org,10.0.0.1:80"}});
        EXPECT_EQ(client->proxyFor("https://updates.example/m"), "socks5://any.proxy:3");
        EXPECT_EQ(client->proxyFor("https://a.example.org/m"), std::nullopt);
        EXPECT_EQ(client->proxyFor("https://example.org/m"), std::nullopt);
        EXPECT_EQ(client->proxyFor("https://badexample.org/m"), "socks5://any.proxy:3");
        EXPECT_EQ(client->proxyFor("http://10.0.0.1/m"), std::nullopt);
    }
    {
        ScopedEnvironment everything({{"ALL_PROXY", "http://any.proxy:3"}, {"NO_PROXY", "*"}});
        // A NO_PROXY of "*" turns every proxy off.
        EXPECT_EQ(client->proxyFor("https://updates.example/m"), std::nullopt);
    }
}

TEST(UpdateTransport, TimeLimitEndsAHangingRequest)
{
    TestHttpServer silent;
    // The server holds the connection and never answers, so only the 300 ms limit can end the
    // request.
    silent.setBehaviour(TestHttpServer::Behaviour::Hold);
    CheckSetup setup{{silent.origin() + "/latest.json"}};
    setup.options.timeout = std::chrono::milliseconds(300);
    auto outcome = check(setup);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().kind(), UpdaterError::Kind::Transport);
}

} // namespace
} // namespace tavrel
