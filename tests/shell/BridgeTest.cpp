// Bridge calls from real pages in the real web view: answered, refused, or rejected, from the true sender.

#include "app/ProgramAccessPolicy.h"

#include "../support/Minisign.h"
#include "../support/ProcessTree.h"
#include "../support/TestHttpServer.h"
#include "../support/TestProcess.h"
#include "ScriptedPage.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <csignal>
#include <fstream>
#include <set>
#include <thread>

namespace tavrel::testing {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// Calls each command with its arguments and collects {"ok": value} or {"error": text} under its name.
const std::string callAll = R"js(
const results = {};
for (const [command, args] of calls) {
  try { results[command] = { ok: await window.__tavrelBridge.invoke(command, args) }; }
  catch (error) { results[command] = { error: String(error) }; }
}
return results;
)js";

// Turns the list into a JavaScript array of [command, args] pairs, declared as calls ahead of
// callAll. The results are keyed by command name, so a repeated command keeps only its last
// outcome.
std::string callsOf(const std::vector<std::pair<std::string, Json>>& calls)
{
    Json list = Json::array();
    for (const auto& [command, args] : calls)
        list.push_back({command, args});
    return "const calls = " + list.dump() + ";\n" + callAll;
}

class Bridge : public ScriptedPage {};

// Must match the bridge's refusal text character for character, because results are compared with
// EXPECT_EQ.
const std::string notAllowed(const std::string& name)
{
    return "Command " + name + " not allowed by ACL";
}

TEST_F(Bridge, OwnPageCallsGrantedCommandsAndIsRefusedTheRest)
{
    Json results = runInLocalPage(callsOf({
        {"plugin:app|version", Json::object()},
        {"plugin:app|name", Json::object()},
        {"plugin:window|title", Json::object()},
        {"plugin:path|join", {{"paths", {"a", "b", "../c"}}}},
        {"plugin:opener|open_url", {{"url", "https://example.test/"}}},
        {"plugin:window|set_title", {{"title", "Hijacked"}}},
        {"plugin:webview|print", Json::object()},
        {"reload_everything", Json::object()},
        {"plugin:process|exit", {{"code", "3"}}},
        {"plugin:resources|close", {{"rid", 99}}},
        {"plugin:event|listen", Json::object()},
        {"plugin:menu|new", Json::object()},
        {"plugin:__channel__|fetch", {{"id", 1}}},
    }));
    EXPECT_EQ(results["plugin:app|version"], Json({{"ok", "1.0.0"}}));
    EXPECT_EQ(results["plugin:app|name"], Json({{"ok", "Tavrel"}}));
    EXPECT_EQ(results["plugin:window|title"], Json({{"ok", "Tavrel"}}));
    // "../c" cancels "b", so joining a, b and ../c gives "a/c".
    EXPECT_EQ(results["plugin:path|join"], Json({{"ok", "a/c"}}));
    EXPECT_EQ(results["plugin:opener|open_url"], Json({{"error", notAllowed("plugin:opener|open_url")}}));
    EXPECT_EQ(results["plugin:window|set_title"], Json({{"error", notAllowed("plugin:window|set_title")}}));
    EXPECT_EQ(results["plugin:webview|print"], Json({{"error", notAllowed("plugin:webview|print")}}));
    // A command that does not exist is reported as not found rather than refused, so the two cases
    // can be told apart.
    EXPECT_EQ(results["reload_everything"], Json({{"error", "Command reload_everything not found"}}));
    // The exit command passes the access check but fails on its argument type, so the program
    // keeps running for the calls that follow.
    EXPECT_EQ(results["plugin:process|exit"],
              Json({{"error", "invalid args `code` for command `exit`: invalid type: string \"3\", expected i32"}}));
    // Closing a resource is admitted; it fails only because id 99 is unknown.
    EXPECT_EQ(results["plugin:resources|close"], Json({{"error", "The resource id 99 is invalid."}}));
    EXPECT_EQ(results["plugin:event|listen"],
              Json({{"error", "invalid args `event` for command `listen`: command listen missing required key event"}}));
    // Admitted, but not provided by this shell.
    EXPECT_EQ(results["plugin:menu|new"], Json({{"error", "Command new not found"}}));
    // A channel fetch is answered with an empty list rather than refused.
    EXPECT_EQ(results["plugin:__channel__|fetch"], Json({{"ok", Json::array()}}));
    // The window kept its title.
    EXPECT_EQ(runInLocalPage(callsOf({{"plugin:window|title", Json::object()}}))["plugin:window|title"]["ok"], "Tavrel");
}

TEST_F(Bridge, PagesSeeOnlyTheBridgeObjectAndPrintGoesThroughIt)
{
    Json results = runInLocalPage(R"js(
        const globals = Object.getOwnPropertyNames(window).filter((name) => name.startsWith("__"));
        window.print();
        return { globals, printReplaced: !String(window.print).includes("[native code]"),
                 handlerVisible: !!(window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tavrel) };
    )js");
    // Of the globals whose names start with "__", only the bridge object is visible. window.print
    // is replaced, and the native message handler is hidden from the page.
    EXPECT_EQ(results["globals"], Json::array({"__tavrelBridge"}));
    EXPECT_TRUE(results["printReplaced"].get<bool>());
    EXPECT_FALSE(results["handlerVisible"].get<bool>());
}

// Ten ticks must arrive in order. emit_to reaches "main" but not "elsewhere", nothing arrives
// after unlisten, and a handler that is not a channel is rejected.
TEST_F(Bridge, EventsReachListenersThroughTheirChannelsInOrder)
{
    Json received = runInLocalPage(R"js(
        const bridge = window.__tavrelBridge;
        const ticks = [], others = [];
        const tick = bridge.channel((message) => ticks.push(message.payload));
        const other = bridge.channel((message) => others.push(message.payload));
        const listener = await bridge.invoke("plugin:event|listen", { event: "tick", handler: tick });
        await bridge.invoke("plugin:event|listen", { event: "other", handler: other });
        for (let i = 0; i < 10; i++)
            await bridge.invoke("plugin:event|emit", { event: "tick", payload: { n: i } });
        await bridge.invoke("plugin:event|emit_to", { target: "main", event: "other", payload: "to main" });
        await bridge.invoke("plugin:event|emit_to", { target: "elsewhere", event: "other", payload: "lost" });
        await new Promise((resolve) => setTimeout(resolve, 500));
        await bridge.invoke("plugin:event|unlisten", { event: "tick", eventId: listener });
        await bridge.invoke("plugin:event|emit", { event: "tick", payload: { n: 99 } });
        await new Promise((resolve) => setTimeout(resolve, 500));
        let badHandler;
        try { await bridge.invoke("plugin:event|listen", { event: "tick", handler: 5 }); }
        catch (error) { badHandler = String(error); }
        return { ticks, others, badHandler };
    )js");
    Json ticks = Json::array();
    for (int i = 0; i < 10; ++i)
        ticks.push_back({{"n", i}});
    EXPECT_EQ(received["ticks"], ticks);
    EXPECT_EQ(received["others"], Json::array({"to main"}));
    EXPECT_EQ(received["badHandler"],
              "invalid args `handler` for command `listen`: invalid type: integer `5`, expected a channel");
}

TEST_F(Bridge, ExitRequestEndsTheProcessWithItsCode)
{
    // Code 0 is checked as well as 3. TearDown between runs ends the fixture's program before
    // start launches the next one.
    for (int code : {3, 0}) {
        start(offlineAppUrl(), "tavrel://localhost",
              "await window.__tavrelBridge.invoke('plugin:process|exit', { code: " + std::to_string(code) + " });");
        EXPECT_EQ(program->waitForExit(60s), code) << program->standardError();
        TearDown();
    }
    // A status the system cannot report is refused (256 would end the program with 0); the page then
    // exits with 4 when the refusal says why, else with 5.
    start(offlineAppUrl(), "tavrel://localhost", R"(
        let reasons = [];
        for (const code of [256, -1]) {
            try { await window.__tavrelBridge.invoke('plugin:process|exit', { code }); }
            catch (error) { reasons.push(String(error.message ?? error)); }
        }
        const said = reasons.length === 2 && reasons.every(r => r.includes('is outside 0 to 255'));
        await window.__tavrelBridge.invoke('plugin:process|exit', { code: said ? 4 : 5 });)");
    // The page asks for 4 only when both 256 and -1 were refused with the range message, so 5
    // means the wording was wrong.
    EXPECT_EQ(program->waitForExit(60s), 4) << program->standardError();
}

TEST_F(Bridge, RestartRelaunchesWithTheSameArgumentsAndEndsWithZero)
{
    program = std::make_unique<TestProcess>(TAVREL_SHELL_TEST_HOST, std::vector<std::string>{"relaunch", "--x", "two words"});
    EXPECT_EQ(program->waitForExit(60s), 0) << program->standardError();
    // "two words" must come back as a single argument, in its original place.
    EXPECT_TRUE(program->waitForOutput("relaunched with: relaunch --x two words\n", 30s))
        << program->standardOutput() << program->standardError();
    // The new copy starts clean: none of the old one's windows, sockets or files stay open in it.
    EXPECT_TRUE(program->waitForOutput("inherited descriptors:\n", 5s)) << program->standardOutput();
}

TEST_F(Bridge, MessageDialogsAnswerWithTheChosenButton)
{
    // TAVREL_TEST_ANSWER picks the index of the button the test host answers with; "0" is the
    // first button.
    Json results = runInLocalPage(callsOf({
                                      {"plugin:dialog|message", {{"message", "Saved."}}},
                                  }),
                                  {{"TAVREL_TEST_ANSWER", "0"}});
    EXPECT_EQ(results["plugin:dialog|message"], Json({{"ok", "Ok"}}));
    EXPECT_TRUE(program->waitForOutput("dialog: ", 5s));
    // The printed dialog description must contain this exact fragment, key order included.
    EXPECT_NE(program->standardOutput().find(
                  R"("buttons":["OK"],"heading":"Tavrel","message":"Saved.","style":"info","title":"Tavrel")"),
              std::string::npos)
        << program->standardOutput();

    // The first button answers; a page's labels are shown as written, underscores and all.
    results = runInLocalPage(R"js(
        return {
            saveAs: await window.__tavrelBridge.invoke("plugin:dialog|message", { message: "Keep?",
                                                       buttons: { OkCancelCustom: ["Save_as", "Later"] } }),
            confirmed: await window.confirm("Sure?"),
        };
    )js",
                             {{"TAVREL_TEST_ANSWER", "0"}});
    // With answer 0, the custom dialog returns its first label, "Save_as", unchanged, and confirm
    // resolves true.
    EXPECT_EQ(results, Json({{"saveAs", "Save_as"}, {"confirmed", true}}));
    EXPECT_NE(program->standardOutput().find(R"("buttons":["Save_as","Later"])"), std::string::npos)
        << program->standardOutput();

    results = runInLocalPage(R"js(
        const bridge = window.__tavrelBridge;
        return {
            no: await bridge.invoke("plugin:dialog|message", { message: "Delete?", kind: "ERROR", buttons: "YesNo" }),
            later: await bridge.invoke("plugin:dialog|message", { message: "Now?", title: "Update",
                                                                  buttons: { OkCancelCustom: ["Install", "Later"] } }),
            confirmed: await window.confirm("Sure?"),
            badButtons: await bridge.invoke("plugin:dialog|message", { message: "x", buttons: "Maybe" }).catch(String),
        };
    )js",
                             {{"TAVREL_TEST_ANSWER", "1"}});
    // With answer 1, the second button wins: "No" for YesNo, "Later" for the custom pair, and
    // false for confirm. An unknown button set is rejected by name.
    EXPECT_EQ(results, Json({{"no", "No"},
                             {"later", "Later"},
                             {"confirmed", false},
                             {"badButtons", "invalid args `buttons` for command `message`: unknown variant `Maybe`, "
                                            "expected one of `Ok`, `OkCancel`, `YesNo`, `YesNoCancel`, `OkCustom`, "
                                            "`OkCancelCustom`, `YesNoCancelCustom`"}}));
    // kind "ERROR" is matched regardless of case and printed as style "error"; a given title
    // replaces the default heading, as the next check shows.
    EXPECT_NE(program->standardOutput().find(R"("heading":"Tavrel","message":"Delete?","style":"error")"),
              std::string::npos);
    EXPECT_NE(program->standardOutput().find(R"("heading":"Update","message":"Now?")"), std::string::npos);
}

TEST_F(Bridge, OpenDialogsAndPanelsHoldNoWorkerWhileTheyWait)
{
    // Nobody answers: three boxes and a panel stay up, more than the task pool has workers, and a call made
    // meanwhile is still answered.
    Json result = runInLocalPage(R"js(
        alert(1); alert(2); alert(3);
        window.__tavrelBridge.invoke("plugin:dialog|open", { options: { title: "Pick" } });
        return await window.__tavrelBridge.invoke("plugin:app|version");
    )js");
    EXPECT_EQ(result, "1.0.0");
}

TEST_F(Bridge, FilePanelsAnswerWithPathsOrNull)
{
    // Lives in the temp folder and is removed before the comparisons, so a failing EXPECT does not
    // leave it behind.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tavrel-panel-test";
    std::filesystem::create_directories(folder);
    const std::string target = (folder / "ticket.pdf").string();
    Json saved = runInLocalPage("return await window.__tavrelBridge.invoke('plugin:dialog|save', { options: { title: 'Save ticket', defaultPath: "
                                    + Json(target).dump() + ", filters: [{ name: 'PDF', extensions: ['pdf'] }] } });",
                                {{"TAVREL_TEST_ANSWER", "0"}});
    EXPECT_EQ(saved, target);
    // The printed panel description splits defaultPath into its folder and its file name.
    EXPECT_NE(program->standardOutput().find("\"folder\":" + Json(folder.string()).dump() + ",\"multiple\":false,\"name\":\"ticket.pdf\""),
              std::string::npos)
        << program->standardOutput();

    Json results = runInLocalPage(R"js(
        const bridge = window.__tavrelBridge;
        const attempt = (command, args) => bridge.invoke(command, args).catch(String);
        return {
            cancelled: await attempt("plugin:dialog|open", { options: { directory: true, multiple: true } }),
            missing: await attempt("plugin:dialog|open", {}),
            badMode: await attempt("plugin:dialog|open", { options: { pickerMode: "audio" } }),
            badFilters: await attempt("plugin:dialog|save", { options: { filters: "pdf" } }),
        };
    )js",
                                  {{"TAVREL_TEST_ANSWER", "1"}});
    std::filesystem::remove_all(folder);
    // Answer 1 on an open panel means cancel, which comes back as null. The bad calls fail on
    // their arguments, not on access.
    EXPECT_EQ(results, Json({{"cancelled", nullptr},
                             {"missing", "invalid args `options` for command `open`: command open missing required key options"},
                             {"badMode", "invalid args `options` for command `open`: unknown variant `audio`, expected one of "
                                         "`media`, `image`, `video`, `document`"},
                             {"badFilters", "invalid args `options` for command `save`: invalid type: string \"pdf\", "
                                            "expected a sequence of filters"}}));
    EXPECT_NE(program->standardOutput().find("\"multiple\":true"), std::string::npos) << program->standardOutput();
}

TEST_F(Bridge, HostedAppsAlertAndConfirmReachNoDialog)
{
    TestHttpServer app;
    app.answerWith(200, "<!doctype html><title>Hosted</title>");
    Json results = runIn(app.origin() + "/app", app.origin(), R"js(
        const alerted = window.alert("hello");
        const pending = window.confirm("sure?");
        let confirmed;
        try { confirmed = await pending; } catch (error) { confirmed = String(error); }
        return { alerted: alerted === undefined, promise: pending instanceof Promise, confirmed };
    )js",
                         {{"TAVREL_TEST_ANSWER", "0"}});
    // On a hosted origin, alert returns undefined without showing anything. confirm returns a
    // Promise that is rejected by the access check, and no "dialog: " line is printed.
    EXPECT_EQ(results, Json({{"alerted", true},
                             {"promise", true},
                             {"confirmed", "Command plugin:dialog|message not allowed by ACL"}}));
    EXPECT_EQ(program->standardOutput().find("dialog: "), std::string::npos);
}

TEST_F(Bridge, HostedAppIsRefusedEveryCommand)
{
    TestHttpServer app;
    app.answerWith(200, "<!doctype html><title>Hosted</title><p>app</p>");
    // Every command the program's own pages may call, with arguments that would be valid.
    std::vector<std::pair<std::string, Json>> calls;
    // Builds one call for each command the own pages are granted. Every call gets the same bag of
    // plausible arguments, so any refusal comes from the access check and not from argument
    // checks.
    const AccessPolicy policy = *programAccessPolicy();
    for (const auto& [name, grants] : policy.allowed())
        calls.emplace_back(name, Json{{"code", 0}, {"path", "/tmp"}, {"paths", {"a"}}, {"rid", 1}});
    // Pins the number of granted commands, so a change to the policy makes this test fail until it
    // is updated here.
    ASSERT_EQ(calls.size(), 101u);
    // Even an unknown command is refused by the access check for a hosted origin, rather than
    // reported as not found.
    calls.emplace_back("reload_everything", Json::object());
    calls.emplace_back("plugin:__channel__|fetch", Json{{"id", 5}});

    Json results = runIn(app.origin() + "/app", app.origin(), callsOf(calls));
    for (const auto& [command, args] : calls) {
        if (command == "plugin:__channel__|fetch")
            EXPECT_EQ(results[command], Json({{"ok", Json::array()}}));
        else
            EXPECT_EQ(results[command], Json({{"error", notAllowed(command)}})) << command;
    }
    // Still running: no exit request got through.
    EXPECT_FALSE(program->waitForExit(1s));
}

TEST_F(Bridge, OwnPageNeverRunsInTheProcessThatRanTheHostedApp)
{
    // The hosted app may take over the web process the boot page ran in. When the app leads back to one of
    // the program's own pages, that page must get a process of its own: every web process that existed while
    // the app was shown is killed, and the own page must go on answering.
    // The app asks "/go" until the test has noted its processes. After that, the own page (the boot page
    // again) is sent by a redirect to a port where nothing listens, so it shows its offline panel and stays.
    TestHttpServer app;
    // Atomic because the request handler runs on the server's thread while the test sets the flag.
    std::atomic<bool> go = false;
    std::string nowhere = "http://127.0.0.1:" + std::to_string(TestHttpServer::refusingPort()) + "/";
    // Until go is set, "/go" answers "wait" and every other target gets the app page. After that,
    // any other request is redirected to the refusing port.
    app.setHandler([&](const TestHttpServer::Request& request) -> TestHttpServer::Reply {
        if (request.target.starts_with("/go"))
            return {200, go ? "go" : "wait", {{"Content-Type", "text/plain"}}};
        if (go)
            return {302, "", {{"Location", nowhere}}};
        return {200, R"html(<!doctype html><title>Hosted</title><script>
            (async () => {
                while (await (await fetch("/go")).text() !== "go")
                    await new Promise((resolve) => setTimeout(resolve, 50));
                location.href = "tavrel://localhost/index.html";
            })();
        </script>)html", {}};
    });
    // The own page reports that it is up, then waits 2 s so the test can kill the app's processes
    // before it calls the bridge.
    start(app.origin() + "/app", "tavrel://localhost/index.html", R"js(
        await fetch(")js" + app.origin() + R"js(/own-page-up", { mode: "no-cors" }).catch(() => {});
        await new Promise((resolve) => setTimeout(resolve, 2000));
        return await window.__tavrelBridge.invoke("plugin:app|version", {});
    )js");
    auto requested = [&](const std::string& target) {
        for (const auto& request : app.requests())
            if (request.target.starts_with(target))
                return true;
        return false;
    };
    auto waitFor = [&](const std::string& target) {
        for (auto deadline = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < deadline;
             std::this_thread::sleep_for(20ms))
            if (requested(target))
                return true;
        return false;
    };
    ASSERT_TRUE(waitFor("/go"));
    // Snapshot of every web process under the program while the hosted app is shown; at least one
    // must exist.
    std::vector<pid_t> processesOfTheApp = descendantsRunning(program->pid(), "WebKitWebProcess");
    ASSERT_FALSE(processesOfTheApp.empty());
    go = true;
    ASSERT_TRUE(waitFor("/own-page-up")) << program->standardOutput();
    for (pid_t pid : processesOfTheApp)
        kill(pid, SIGKILL);
    // The own page can print its result only if it survived the kills, so it must be running in a
    // process that was started later.
    ASSERT_TRUE(program->waitForOutput("result: ", 30s)) << "the own page went down with the app's process";
    EXPECT_NE(program->standardOutput().find("result: \"1.0.0\""), std::string::npos) << program->standardOutput();
}

TEST_F(Bridge, MessageWithAnotherKeyIsDroppedUnanswered)
{
    // The message is dispatched straight as a DOM event with a made-up key, bypassing the bridge
    // object.
    Json results = runInLocalPage(R"js(
        let answered = false;
        document.addEventListener("tavrel:reply", (event) => { if (JSON.parse(event.detail).id === 4242) answered = true; });
        document.dispatchEvent(new CustomEvent("tavrel:invoke", { detail: JSON.stringify(
            { id: 4242, key: "guessed-key-0000", command: "plugin:app|version", args: {} }) }));
        await new Promise((resolve) => setTimeout(resolve, 1500));
        const stillWorks = await window.__tavrelBridge.invoke("plugin:app|version", {});
        return { answered, stillWorks };
    )js");
    // The forged message got no reply, but the real bridge still answers afterwards.
    EXPECT_FALSE(results["answered"].get<bool>());
    EXPECT_EQ(results["stillWorks"], "1.0.0");
    std::string errors = program->standardError();
    EXPECT_NE(errors.find("bridge: dropped a message with an unknown invoke key \"guessed-key-0000\"\n"), std::string::npos)
        << errors;
    // find and rfind match only when the "dropped" line appears exactly once.
    EXPECT_EQ(errors.find("bridge: dropped"), errors.rfind("bridge: dropped")) << "one line only";
}

TEST_F(Bridge, CrossOriginFrameInsideOwnPageReachesNothing)
{
    TestHttpServer frames;
    // The frame page reports, through postMessage to its parent, what it could reach: the handler,
    // the bridge, the parent's bridge, and whether an exit request with an empty key was answered.
    // Reading the parent across origins throws, which leaves parentBridge false.
    frames.answerWith(200, R"html(<!doctype html><script>
        const result = { handler: !!(window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tavrel),
                         bridge: typeof window.__tavrelBridge !== "undefined", parentBridge: false, answered: false };
        try { result.parentBridge = typeof parent.__tavrelBridge !== "undefined"; } catch (error) {}
        document.addEventListener("tavrel:reply", () => { result.answered = true; });
        document.dispatchEvent(new CustomEvent("tavrel:invoke", { detail: JSON.stringify(
            { id: 1, key: "", command: "plugin:process|exit", args: { code: 9 } }) }));
        setTimeout(() => parent.postMessage(JSON.stringify(result), "*"), 1000);
    </script>)html");
    Json results = runInLocalPage(R"js(
        const report = new Promise((resolve) => window.addEventListener("message", (event) => resolve(JSON.parse(event.data))));
        const frame = document.createElement("iframe");
        frame.src = ")js" + frames.origin() + R"js(/frame.html";
        document.body.appendChild(frame);
        return await report;
    )js");
    EXPECT_EQ(results, Json({{"handler", false}, {"bridge", false}, {"parentBridge", false}, {"answered", false}}));
    // Had the frame's request for exit code 9 been carried out, the process would have ended.
    EXPECT_FALSE(program->waitForExit(1s)) << "the frame's exit request got through";
}

TEST_F(Bridge, ListenersGoWithTheDocumentThatMadeThem)
{
    // The boot page listens to the program's ticks; the hosted app that follows counts every channel
    // message that reaches its document for a while and reports the count to its server.
    TestHttpServer app;
    app.setHandler([](const TestHttpServer::Request& request) -> TestHttpServer::Reply {
        if (request.target.starts_with("/report"))
            return {204, "", {}};
        return {200, R"html(<!doctype html><title>Hosted</title><script>
            let seen = 0;
            document.addEventListener("tavrel:channel", () => seen++);
            setTimeout(() => fetch("/report?seen=" + seen), 1500);
        </script>)html", {}};
    });
    // With TAVREL_TEST_TICKS set, the boot page's channel hears three ticks before the test goes
    // on.
    Json listening = runIn(offlineAppUrl(), "tavrel://localhost", R"js(
        const bridge = window.__tavrelBridge;
        let ticks = 0;
        const heard = new Promise((resolve) => {
            const channel = bridge.channel(() => { if (++ticks === 3) resolve(); });
            bridge.invoke("plugin:event|listen", { event: "tick", handler: channel });
        });
        await heard;
        setTimeout(() => location.replace(")js" + app.origin() + R"js(/app"), 0);
        return ticks;
    )js", {{"TAVREL_TEST_TICKS", "1"}});
    EXPECT_EQ(listening, 3);

    std::string report;
    // Polls the server's request log for up to 30 s until the hosted app's report arrives.
    for (auto deadline = std::chrono::steady_clock::now() + 30s; report.empty() && std::chrono::steady_clock::now() < deadline;
         std::this_thread::sleep_for(100ms))
        for (const auto& request : app.requests())
            if (request.target.starts_with("/report"))
                report = request.target;
    // None of the boot page's channel messages may reach the document that replaced it.
    EXPECT_EQ(report, "/report?seen=0");
}

TEST_F(Bridge, CallSentWhileLeavingForTheOwnSchemeIsRefused)
{
    TestHttpServer app;
    app.answerWith(200, "<!doctype html><title>Hosted</title>");
    // The exit request is sent and the page navigates to the own scheme right away. The test then
    // checks that the request was not carried out in the page that was being loaded.
    Json result = runIn(app.origin() + "/app", app.origin(), R"js(
        window.__tavrelBridge.invoke("plugin:process|exit", { code: 7 });
        location.href = "tavrel://localhost/";
        return "sent";
    )js");
    EXPECT_EQ(result, "sent");
    EXPECT_FALSE(program->waitForExit(3s)) << "the call was admitted";
}

} // namespace
} // namespace tavrel::testing
