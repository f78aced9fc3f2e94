// The update commands of the program's own pages, step by step in the real web view, against a local update
// server and a real app folder.

#include "update/UpdateChecker.h"

#include "../support/ArchiveBuilder.h"
#include "../support/Minisign.h"
#include "../support/TestHttpServer.h"
#include "ScriptedPage.h"

namespace tavrel::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Fixture for the updater commands: a real app folder at 1.0.0, a signed 1.2.0 release and a local
// server answering both the manifest and the archive, which tests reach by running page scripts
// with environment().
class UpdateCommands : public ScriptedPage {
protected:
    void SetUp() override
    {
        // mkdtemp fills in the trailing XXXXXX in place, so the pattern must be a writable string;
        // the app sits one level inside so TearDown can remove the whole temporary folder.
        std::string pattern = (fs::temp_directory_path() / "tavrel-commands-XXXXXX").string();
        app = fs::path(mkdtemp(pattern.data())) / "tavrel-desktop";
        writeAppFolder(app, "1.0.0");
        // 200 * 1024 = 204800 bytes of 'p' enlarge the archive; the progress check below sums
        // chunk lengths to the archive's full size however the download is split.
        auto bytes = ArchiveBuilder::appRelease("1.2.0")
                         .file("tavrel-desktop/padding", std::string(200 * 1024, 'p'))
                         .build();
        archive.assign(bytes.begin(), bytes.end());
        // The signature covers the exact archive bytes with the trusted comment "version:1.2.0";
        // the manifest says "v1.2.0" while the check must report "1.2.0", and only linux-x86_64 is
        // listed, so a check for another target fails.
        manifest = Json{{"version", "v1.2.0"},
                        {"notes", "Faster start"},
                        {"pub_date", "2026-12-01T10:00:00+01:00"},
                        {"platforms", {{"linux-x86_64", {{"url", server.origin() + "/tavrel-desktop.tar.gz"},
                                                         {"signature", signer.sign(bytes, "version:1.2.0")}}}}}}
                       .dump();
        // Every target but /latest.json gets the archive, so the archive URL only has to differ
        // from the manifest path.
        server.setHandler([this](const TestHttpServer::Request& request) -> TestHttpServer::Reply {
            if (request.target == "/latest.json")
                return {200, manifest, {{"Content-Type", "application/json"}}};
            // Without a length, as a streaming server sends it.
            return {200, archive, {{"Content-Length", ""}}};
        });
    }
    void TearDown() override
    {
        // The base fixture is torn down before the app folder is deleted.
        ScriptedPage::TearDown();
        // The app's parent is the mkdtemp folder, so this removes everything SetUp created.
        fs::remove_all(app.parent_path());
    }

    // Points the program under test at the local manifest, the test public key and the temporary
    // app folder.
    std::map<std::string, std::string> environment() const
    {
        return {{"TAVREL_TEST_UPDATE_ENDPOINT", server.origin() + "/latest.json"},
                {"TAVREL_TEST_UPDATE_PUBKEY", signer.publicKeyText()},
                {"TAVREL_TEST_APP", app.string()}};
    }

    Minisign signer;
    TestHttpServer server;
    fs::path app;
    std::string archive, manifest;
};

TEST_F(UpdateCommands, CheckDownloadAndInstallStepByStepWithEventsInOrder)
{
    // failed() turns a rejection into its message and a success into "resolved", so every bad call
    // lands in outcomes without stopping the script; install is tried with a bytes id as update
    // id, an id never handed out, the right pair, and the same pair again; the 300 ms pause gives
    // queued download events time to arrive.
    Json result = runInLocalPage(R"js(
        const bridge = window.__tavrelBridge;
        const events = [];
        const onEvent = bridge.channel((message) => events.push(message));
        const failed = (promise) => promise.then(() => "resolved", (error) => String(error.message ?? error));
        const meta = await bridge.invoke("plugin:updater|check", { headers: [["X-Channel", "beta"]], timeout: 30000 });
        const outcomes = {
            badProxy: await failed(bridge.invoke("plugin:updater|check", { proxy: "not a url" })),
            badHeaderName: await failed(bridge.invoke("plugin:updater|check", { headers: [["Bad Name", "x"]] })),
            badHeaderValue: await failed(bridge.invoke("plugin:updater|check", { headers: [["X-A", "a\r\nb"]] })),
            otherTarget: await failed(bridge.invoke("plugin:updater|check", { target: "darwin-universal" })),
            unknownUpdate: await failed(bridge.invoke("plugin:updater|download", { rid: 4242, onEvent })),
        };
        const bytesRid = await bridge.invoke("plugin:updater|download", { rid: meta.rid, onEvent });
        await new Promise((resolve) => setTimeout(resolve, 300));
        outcomes.bytesAsUpdate = await failed(bridge.invoke("plugin:updater|install", { updateRid: bytesRid, bytesRid }));
        outcomes.neverHandedOut = await failed(bridge.invoke("plugin:updater|install", { updateRid: meta.rid, bytesRid: 999 }));
        outcomes.installed = await bridge.invoke("plugin:updater|install", { updateRid: meta.rid, bytesRid, restartAfterInstall: true });
        outcomes.bytesClosed = await failed(bridge.invoke("plugin:updater|install", { updateRid: meta.rid, bytesRid }));
        return { meta, outcomes, bytesRid, events };
    )js", environment());

    Json meta = result["meta"];
    EXPECT_EQ(meta["currentVersion"], "1.0.0");
    EXPECT_EQ(meta["version"], "1.2.0");
    EXPECT_EQ(meta["date"], "2026-12-01T10:00:00+01:00");
    EXPECT_EQ(meta["body"], "Faster start");
    EXPECT_EQ(meta["rawJson"], Json::parse(manifest));
    // Only the type is checked, since the program picks the id.
    EXPECT_TRUE(meta["rid"].is_number_unsigned());
    // dump() yields the id as JSON text, e.g. 7 becomes "7", matching how the error messages print
    // it.
    const std::string bytesRid = result["bytesRid"].dump();
    // Comparing the whole object shows every mismatch in one diff; a successful install resolves
    // to null, and the last entry shows the install closed the bytes resource, so reusing it
    // reports an invalid id.
    EXPECT_EQ(result["outcomes"], Json({
        {"badProxy", result["outcomes"]["badProxy"]}, // the URL parser's own words, checked below
        {"badHeaderName", "invalid HTTP header name"},
        {"badHeaderValue", "failed to parse header value"},
        {"otherTarget", "the platform `darwin-universal` was not found in the response `platforms` object"},
        {"unknownUpdate", "The resource id 4242 is invalid."},
        {"bytesAsUpdate", "The resource id " + bytesRid + " is invalid."},
        {"neverHandedOut", "The resource id 999 is invalid."},
        {"installed", nullptr},
        {"bytesClosed", "The resource id " + bytesRid + " is invalid."},
    }));
    EXPECT_NE(result["outcomes"]["badProxy"], "resolved");
    EXPECT_EQ(readFile(app / "version"), "1.2.0");

    // Started (with no length: the server sent none), progress for every chunk, then Finished.
    Json events = result["events"];
    // Asserting stops the test before the indexing below could run on fewer than Started, one
    // Progress and Finished.
    ASSERT_GE(events.size(), 3u) << events.dump();
    EXPECT_EQ(events.front(), Json({{"event", "Started"}, {"data", {{"contentLength", nullptr}}}}));
    EXPECT_EQ(events.back(), Json({{"event", "Finished"}}));
    std::size_t received = 0;
    // Every event between the first and the last must be Progress; with exactly 3 events only
    // index 1 is checked.
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
        EXPECT_EQ(events[i]["event"], "Progress") << events.dump();
        received += events[i]["data"]["chunkLength"].get<std::size_t>();
    }
    // The chunk lengths must add up to the archive size exactly, so no bytes were lost or counted
    // twice.
    EXPECT_EQ(received, archive.size());

    // The check sent the page's header and still asked for JSON; the bad proxy sent nothing.
    auto requests = server.requests();
    ASSERT_FALSE(requests.empty());
    // The recorded headers are looked up by lower-case name, although the page sent "X-Channel".
    EXPECT_EQ(requests[0].headers["x-channel"], "beta");
    EXPECT_EQ(requests[0].headers["accept"], "application/json");
    // Only the first check and the one for another target asked the server: the bad proxy and the bad
    // headers were refused before any request.
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(), [](const auto& r) { return r.target == "/latest.json"; }), 2);
}

TEST_F(UpdateCommands, DownloadAndInstallInOneStep)
{
    // Only event names are kept; the combined command must resolve to null and emit Started first
    // and Finished last.
    Json result = runInLocalPage(R"js(
        const bridge = window.__tavrelBridge;
        const events = [];
        const onEvent = bridge.channel((message) => events.push(message.event));
        const meta = await bridge.invoke("plugin:updater|check", {});
        const done = await bridge.invoke("plugin:updater|download_and_install", { rid: meta.rid, onEvent });
        await new Promise((resolve) => setTimeout(resolve, 300));
        return { done, first: events[0], last: events[events.length - 1] };
    )js", environment());
    EXPECT_EQ(result, Json({{"done", nullptr}, {"first", "Started"}, {"last", "Finished"}}));
    // The folder now holds 1.2.0, so the combined command installed as well as downloaded.
    EXPECT_EQ(readFile(app / "version"), "1.2.0");
}

} // namespace
} // namespace tavrel::testing
