// Runs the program's real start on the real GTK shell, with a startup task (and in one case a window shell)
// of the test's choosing, so that window tests can see what the shipped program keeps to itself.
//
//   shell-test-host describe-menu   prints the menu bar as JSON, then chooses Quit
//   shell-test-host busy-startup    the startup task never ends
//   shell-test-host window-refused  the window shell cannot make windows
//   shell-test-host boot-page URL   the boot page hands over to URL; the page's state is printed as it changes
//   shell-test-host relaunch ARGS... the page asks for a restart; the relaunched copy says so, with its arguments
//   shell-test-host update-offer ENDPOINT PUBKEY EXECUTABLE ANSWER
//                                   the startup update flow against ENDPOINT for a program installed at
//                                   EXECUTABLE; every message dialog is printed and answered with button ANSWER
//   shell-test-host run-script URL PREFIX FILE
//                                   the boot page hands over to URL; once a page whose address starts with
//                                   PREFIX has loaded, the async function body in FILE runs in it and its
//                                   result is printed as "result: <json>"

#include "app/ProgramStart.h"
#include "assets/EmbeddedAssetStore.h"
#include "shell/Application.h"
#include "shell/gtk/GtkShellBackend.h"
#include "update/StartupUpdateCheck.h"
#include "update/UpdateChecker.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <fstream>
#include <future>
#include <iterator>
#include <string_view>
#include <thread>

namespace tavrel {
namespace {

// Tests read standard output while the host is still running, so each line is flushed at once.
// %.*s is used because a string_view need not end in a null.
void say(std::string_view line)
{
    std::printf("%.*s\n", static_cast<int>(line.size()), line.data());
    std::fflush(stdout);
}

// Each item of menu is expected to link to a section, and items without that link are skipped. A
// "-" string goes between sections but not before the first. Each entry becomes an object with a
// label, its accelerators and an enabled flag.
nlohmann::json describeMenu(GMenuModel* menu, GtkApplication* application)
{
    nlohmann::json items = nlohmann::json::array();
    for (int section = 0; section < g_menu_model_get_n_items(menu); ++section) {
        GMenuModel* entries = g_menu_model_get_item_link(menu, section, G_MENU_LINK_SECTION);
        if (!entries)
            continue;
        if (!items.empty())
            items.push_back("-");
        for (int i = 0; i < g_menu_model_get_n_items(entries); ++i) {
            char* label = nullptr;
            char* action = nullptr;
            // With the "s" format, GLib hands back newly allocated strings, which are freed below.
            // A missing attribute leaves the pointer null.
            g_menu_model_get_item_attribute(entries, i, G_MENU_ATTRIBUTE_LABEL, "s", &label);
            g_menu_model_get_item_attribute(entries, i, G_MENU_ATTRIBUTE_ACTION, "s", &action);
            nlohmann::json accelerators = nlohmann::json::array();
            // When the entry has no action, the accelerator lookup is given an empty name.
            char** accels = gtk_application_get_accels_for_action(application, action ? action : "");
            for (char** accel = accels; accel && *accel; ++accel)
                accelerators.push_back(*accel);
            g_strfreev(accels);
            std::string_view name = action ? std::string_view(action) : std::string_view();
            // Only actions in the app. namespace can count as enabled. The 4-character prefix is
            // cut off, so "app.quit" looks up "quit" in the application's action group. Any other
            // action, or none at all, reports false.
            bool enabled = name.starts_with("app.")
                && g_action_group_get_action_enabled(G_ACTION_GROUP(application), std::string(name.substr(4)).c_str());
            items.push_back({{"label", label ? label : ""}, {"accelerators", accelerators}, {"enabled", enabled}});
            g_free(label);
            g_free(action);
        }
        // g_menu_model_get_item_link returns its own reference, which is released here.
        g_object_unref(entries);
    }
    return items;
}

// Runs on the main thread, posted there by the describe-menu startup task. Each top-level entry
// becomes a title and its items; items is null when the entry has no submenu. "shown" is true only
// when the first application window is a GtkApplicationWindow that shows its menu bar. After the
// line is printed, the application's quit action is activated.
void describeMenuBarAndQuit()
{
    GtkApplication* application = GTK_APPLICATION(g_application_get_default());
    GMenuModel* bar = gtk_application_get_menubar(application);
    nlohmann::json menus = nlohmann::json::array();
    // A missing menu bar gives an empty menus array.
    for (int i = 0; bar && i < g_menu_model_get_n_items(bar); ++i) {
        char* title = nullptr;
        g_menu_model_get_item_attribute(bar, i, G_MENU_ATTRIBUTE_LABEL, "s", &title);
        GMenuModel* submenu = g_menu_model_get_item_link(bar, i, G_MENU_LINK_SUBMENU);
        menus.push_back({{"title", title ? title : ""}, {"items", submenu ? describeMenu(submenu, application) : nullptr}});
        g_free(title);
        if (submenu)
            g_object_unref(submenu);
    }
    GList* windows = gtk_application_get_windows(application);
    bool showsMenuBar = windows && GTK_IS_APPLICATION_WINDOW(windows->data)
        && gtk_application_window_get_show_menubar(GTK_APPLICATION_WINDOW(windows->data));
    say("menu bar: " + nlohmann::json({{"menus", menus}, {"shown", showsMenuBar}}).dump());
    g_action_group_activate_action(G_ACTION_GROUP(application), "quit", nullptr);
}

// A store built from the embedded asset table, used by the modes that keep the default application
// address.
std::unique_ptr<AssetStore> embeddedAssets()
{
    return std::make_unique<EmbeddedAssetStore>(embeddedAssetTable());
}

// The embedded store, with another application address in the boot page.
class AppUrlOverridingStore final : public AssetStore {
public:
    // Wraps an embedded store and changes only /index.html, where the content of the
    // tavrel-app-url meta tag is replaced with the given address. Every other key, the listing and
    // the hashes pass straight through.
    explicit AppUrlOverridingStore(std::string appUrl) : m_appUrl(std::move(appUrl)) {}

    void setUp() override { m_store.setUp(); }
    std::optional<std::vector<std::uint8_t>> lookUp(std::string_view key) const override
    {
        auto bytes = m_store.lookUp(key);
        // Missing keys and keys other than the boot page are returned untouched.
        if (!bytes || key != "/index.html")
            return bytes;
        std::string page(bytes->begin(), bytes->end());
        const std::string marker = "name=\"tavrel-app-url\" content=\"";
        // The replacement runs from just after the marker up to the next double quote. For
        // example, content="x" becomes content="<appUrl>".
        auto start = page.find(marker) + marker.size();
        page.replace(start, page.find('"', start) - start, m_appUrl);
        return std::vector<std::uint8_t>(page.begin(), page.end());
    }
    std::vector<Entry> list() const override { return m_store.list(); }
    std::vector<std::string> contentSecurityHashes(std::string_view key) const override
    {
        return m_store.contentSecurityHashes(key);
    }

private:
    // The store's own embedded copy, built from the same table that embeddedAssets uses.
    EmbeddedAssetStore m_store{embeddedAssetTable()};
    std::string m_appUrl;
};

// Evaluated inside the page. It returns null unless the line, off and retry elements all exist.
// Otherwise it gives whether line and off are shown, off's computed display, and the centre of
// retry in page coordinates.
constexpr const char* pageStateScript = R"js(
(() => {
  const line = document.getElementById("line"), off = document.getElementById("off"), retry = document.getElementById("retry");
  if (!line || !off || !retry) return null;
  const r = retry.getBoundingClientRect();
  return { line: !line.hidden, off: !off.hidden, offDisplay: getComputedStyle(off).display,
           retry: [r.x + r.width / 2, r.y + r.height / 2] };
})()
)js";

// Prints one line "page: {...}" with the web view's address and, on the boot page, what it shows.
void reportPageState()
{
    // Only the first application window is looked at, and nothing is printed before a window
    // exists.
    GList* windows = gtk_application_get_windows(GTK_APPLICATION(g_application_get_default()));
    if (!windows)
        return;
    GtkWidget* window = GTK_WIDGET(windows->data);
    // The window's child is used as the web view.
    auto* view = WEBKIT_WEB_VIEW(gtk_window_get_child(GTK_WINDOW(window)));
    graphene_point_t zero = GRAPHENE_POINT_INIT(0, 0), origin = zero;
    // This finds the view's offset inside the window. When GTK cannot compute it, nothing is
    // printed on this round.
    if (!gtk_widget_compute_point(GTK_WIDGET(view), window, &zero, &origin))
        return;
    const char* uri = webkit_web_view_get_uri(view);
    // Allocated on the heap because it must outlive this call. The pointer is passed to the
    // callback as user data, and the unique_ptr there frees it.
    auto* state = new nlohmann::json{{"uri", uri ? uri : ""},
                                     {"canGoBack", static_cast<bool>(webkit_web_view_can_go_back(view))},
                                     {"viewOrigin", {origin.x, origin.y}}};
    webkit_web_view_evaluate_javascript(
        view, pageStateScript, -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<nlohmann::json> state(static_cast<nlohmann::json*>(data));
            // A failed evaluation leaves "boot" unset, but the line is still printed. The
            // non-throwing parse turns invalid JSON into a discarded value instead of an
            // exception.
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
            if (value) {
                char* json = jsc_value_to_json(value, 0);
                (*state)["boot"] = json ? nlohmann::json::parse(json, nullptr, false) : nullptr;
                g_free(json);
                g_object_unref(value);
            }
            say("page: " + state->dump());
        },
        state);
}

// Returns the first application window's child, or null while no window exists.
WebKitWebView* mainWebView()
{
    GList* windows = gtk_application_get_windows(GTK_APPLICATION(g_application_get_default()));
    return windows ? WEBKIT_WEB_VIEW(gtk_window_get_child(GTK_WINDOW(windows->data))) : nullptr;
}

// Runs the script once the web view shows a loaded page whose address starts with the prefix.
void runScriptWhenLoaded(const AppHandle& app, std::string prefix, std::string body)
{
    // Shared by every posted closure. A check is posted to the main thread every 100 ms, and it
    // returns early when there is no view, no address, a different prefix, or a page still
    // loading. Closures queued before the flag is seen find it set and do nothing, so the script
    // starts only once.
    auto started = std::make_shared<std::atomic<bool>>(false);
    while (!*started) {
        app.runOnMainThread([prefix, body, started] {
            WebKitWebView* view = mainWebView();
            const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
            if (*started || !uri || !std::string_view(uri).starts_with(prefix) || webkit_web_view_is_loading(view))
                return;
            *started = true;
            // The body runs as an async function, so it may use await. Its resolved value is
            // printed as "result: " plus JSON, and a rejection prints "script failed: " with the
            // error message.
            webkit_web_view_call_async_javascript_function(
                view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                [](GObject* source, GAsyncResult* result, gpointer) {
                    GError* error = nullptr;
                    JSCValue* value =
                        webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
                    if (!value) {
                        say(std::string("script failed: ") + error->message);
                        g_error_free(error);
                        return;
                    }
                    char* json = jsc_value_to_json(value, 0);
                    // If the value has no JSON form, "null" is printed.
                    say(std::string("result: ") + (json ? json : "null"));
                    g_free(json);
                    g_object_unref(value);
                },
                nullptr);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// Prints every message dialog that is up and answers it with the button at `answer`.
void answerDialogs(int answer)
{
    // All toplevels are walked on every call. The "answered" mark keeps the 100 ms polling from
    // answering the same dialog twice.
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
        // g_list_model_get_item returns a reference, which is dropped at the end of each pass.
        auto* window = GTK_WINDOW(g_list_model_get_item(toplevels, i));
        if (GTK_IS_FILE_CHOOSER_DIALOG(window) && gtk_widget_get_visible(GTK_WIDGET(window))
            && !g_object_get_data(G_OBJECT(window), "answered")) {
            auto* chooser = GTK_FILE_CHOOSER(window);
            GFile* folder = gtk_file_chooser_get_current_folder(chooser);
            // The chooser loads its folder in the background; accepting before that would choose nothing.
            if (!folder && answer == 0) {
                // The reference is released here because continue skips the release at the end of
                // the loop.
                g_object_unref(window);
                continue;
            }
            char* folderPath = folder ? g_file_get_path(folder) : nullptr;
            const char* title = gtk_window_get_title(window);
            bool saving = gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_SAVE;
            // Only save choosers have a current name to report.
            char* name = saving ? gtk_file_chooser_get_current_name(chooser) : nullptr;
            say("panel: " + nlohmann::json({{"title", title ? title : ""},
                                            {"action", static_cast<int>(gtk_file_chooser_get_action(chooser))},
                                            {"multiple", static_cast<bool>(gtk_file_chooser_get_select_multiple(chooser))},
                                            {"folder", folderPath ? folderPath : ""},
                                            {"name", name ? name : ""}})
                                .dump());
            g_free(name);
            g_free(folderPath);
            if (folder)
                g_object_unref(folder);
            g_object_set_data(G_OBJECT(window), "answered", GINT_TO_POINTER(1));
            // For file choosers, an answer of 0 accepts and any other answer cancels.
            gtk_dialog_response(GTK_DIALOG(window), answer == 0 ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
        }
        if (GTK_IS_MESSAGE_DIALOG(window) && gtk_widget_get_visible(GTK_WIDGET(window))
            && !g_object_get_data(G_OBJECT(window), "answered")) {
            char* text = nullptr;
            char* secondary = nullptr;
            g_object_get(window, "text", &text, "secondary-text", &secondary, nullptr);
            nlohmann::json buttons = nlohmann::json::array();
            // Buttons are looked up by response id from 0 upward until one is missing. If the ids
            // skip a number, only the buttons before the gap are listed.
            for (int response = 0;; ++response) {
                GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(window), response);
                if (!button)
                    break;
                // The text the button shows (a mnemonic underscore is not shown).
                GtkWidget* label = gtk_button_get_child(GTK_BUTTON(button));
                buttons.push_back(GTK_IS_LABEL(label) ? gtk_label_get_text(GTK_LABEL(label)) : gtk_button_get_label(GTK_BUTTON(button)));
            }
            const char* title = gtk_window_get_title(window);
            GtkMessageType type = GTK_MESSAGE_OTHER;
            g_object_get(window, "message-type", &type, nullptr);
            // Any message type other than error or warning is reported as info.
            const char* style = type == GTK_MESSAGE_ERROR ? "error" : type == GTK_MESSAGE_WARNING ? "warning" : "info";
            say("dialog: " + nlohmann::json({{"title", title ? title : ""}, {"heading", text ? text : ""}, {"style", style},
                                             {"message", secondary ? secondary : ""}, {"buttons", buttons}})
                                 .dump());
            g_free(text);
            g_free(secondary);
            g_object_set_data(G_OBJECT(window), "answered", GINT_TO_POINTER(1));
            // For message dialogs, the answer is used directly as the response id, so it names a
            // button by its index.
            gtk_dialog_response(GTK_DIALOG(window), answer);
        }
        g_object_unref(window);
    }
}

// Answers every message dialog that comes up, for as long as the program runs.
void keepAnsweringDialogs(const AppHandle& app, int answer)
{
    // A detached thread captures app by value and posts answerDialogs to the main thread every 100
    // ms. It has no stop condition, so it runs as long as the process does.
    std::thread([app, answer] {
        while (true) {
            app.runOnMainThread([answer] { answerDialogs(answer); });
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }).detach();
}

// A relaunched copy of the host says so, with its arguments, and ends; the first copy marks the environment
// that the relaunch inherits.
bool reportIfRelaunched(int argc, char** argv)
{
    // The first copy sets TAVREL_TEST_RELAUNCHED=1 in its own environment and carries on normally.
    // Any copy started from it sees the variable, prints its arguments and open descriptors, and
    // returns true, so main exits with 0.
    if (!std::getenv("TAVREL_TEST_RELAUNCHED")) {
        setenv("TAVREL_TEST_RELAUNCHED", "1", 1);
        return false;
    }
    std::string arguments;
    // Arguments start after argv[0] and are joined with single spaces.
    for (int i = 1; i < argc; ++i)
        arguments += std::string(i > 1 ? " " : "") + argv[i];
    say("relaunched with: " + arguments);
    // What the first copy left open in this one, beyond the standard streams.
    std::string inherited;
    // Descriptors 0 to 2 are skipped. Links that point into /proc/ are also skipped, which leaves
    // out the descriptor this directory listing itself holds open.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        int descriptor = std::stoi(entry.path().filename().string());
        std::error_code error;
        // Passing an error code makes an unreadable link give an empty target instead of throwing.
        auto target = std::filesystem::read_symlink(entry.path(), error).string();
        if (descriptor > 2 && target.find("/proc/") == std::string::npos)
            inherited += " " + std::to_string(descriptor) + "=" + target;
    }
    say("inherited descriptors:" + inherited);
    return true;
}

// The GTK shell, except that it cannot make windows.
class WindowRefusingShell final : public ShellBackend {
public:
    // Every call is forwarded to a real GTK shell, except createWindow, which fails every time
    // with the refusal message.
    Result<void> build(Application& application) override { return m_shell->build(application); }
    void runEventLoop(std::function<void()> onReady) override { m_shell->runEventLoop(std::move(onReady)); }
    Result<void> createWindow(WindowOptions) override { return failure("the window system refused the window"); }
    bool runOnMainThread(std::function<void()> function) override { return m_shell->runOnMainThread(std::move(function)); }
    bool wakeToQuit() override { return m_shell->wakeToQuit(); }
    std::optional<WindowState> windowState(std::string_view label) override { return m_shell->windowState(label); }
    void showFilePanel(FilePanelRequest request,
                       std::function<void(FilePanelAnswer)> answered) override
    {
        m_shell->showFilePanel(std::move(request), std::move(answered));
    }
    void showMessageDialog(MessageDialogRequest request, std::function<void(int)> answered) override
    {
        m_shell->showMessageDialog(std::move(request), std::move(answered));
    }
    void deliverToChannel(std::string_view label, std::uint64_t id, std::uint64_t index, const std::string& json) override
    {
        m_shell->deliverToChannel(label, id, index, json);
    }
    void releaseResources() override { m_shell->releaseResources(); }

private:
    // The GTK backend is created together with this shell.
    std::unique_ptr<ShellBackend> m_shell = createGtkShellBackend();
};

} // namespace
} // namespace tavrel

// Modes are checked in turn, and each one gives startProgram a shell, an asset store and a startup
// task. A mode with too few arguments, an unknown mode, or any path on which startProgram returns
// reaches the "unknown mode" message and status 2.
int main(int argc, char** argv)
{
    using namespace tavrel;
    std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "describe-menu") {
        // The startup task posts the menu description, and the quit that follows it, to the main
        // thread.
        startProgram(createGtkShellBackend(), embeddedAssets(), [](const AppHandle& app) { app.runOnMainThread(describeMenuBarAndQuit); });
    }
    if (mode == "busy-startup") {
        startProgram(createGtkShellBackend(), embeddedAssets(), [](const AppHandle&) {
            say("startup task running");
            // The promise is never fulfilled, so this wait never returns and the startup task
            // stays busy.
            std::promise<void>().get_future().wait();
        });
    }
    if (mode == "window-refused") {
        // The startup task prints its line only if it runs; the window test expects it never to
        // appear.
        startProgram(std::make_unique<WindowRefusingShell>(), embeddedAssets(), [](const AppHandle&) { say("startup task started"); });
    }
    if (mode == "boot-page" && argc > 2) {
        // Prints the page state every 100 ms, for as long as the program runs.
        startProgram(createGtkShellBackend(), std::make_unique<AppUrlOverridingStore>(argv[2]), [](const AppHandle& app) {
            while (true) {
                app.runOnMainThread(reportPageState);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
    }
    if (mode == "relaunch") {
        if (reportIfRelaunched(argc, argv))
            return 0;
        startProgram(createGtkShellBackend(), embeddedAssets(), [](const AppHandle& app) {
            // Once the local page has loaded, it asks for a restart over the bridge, and "asked"
            // becomes the result.
            runScriptWhenLoaded(app, "tavrel://localhost", "await window.__tavrelBridge.invoke('plugin:process|restart'); return 'asked';");
        });
    }
    if (mode == "update-offer" && argc > 5) {
        if (reportIfRelaunched(argc, argv))
            return 0;
        // dangerousInsecureTransportProtocol lets the update endpoint be a plain-http test server.
        nlohmann::ordered_json section{{"endpoints", {argv[2]}}, {"pubkey", argv[3]}, {"dangerousInsecureTransportProtocol", true}};
        UpdaterSettings settings = *UpdaterSettings::read(section);
        // The build is declared as version 1.0.0 for linux on x86_64, installed at the given
        // executable path.
        BuildIdentity identity{*SemanticVersion::parse("1.0.0"), "linux", "x86_64", "app", argv[4]};
        // atoi gives 0 for text that is not a number.
        int answer = std::atoi(argv[5]);
        startProgram(createGtkShellBackend(), embeddedAssets(), [settings, identity, answer](const AppHandle& app) {
            keepAnsweringDialogs(app, answer);
            offerUpdate(app, settings, identity);
        });
    }
    if (mode == "run-script" && argc > 4) {
        std::ifstream file(argv[4]);
        std::string body((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::string prefix = argv[3];
        // Dialogs are answered with the button that TAVREL_TEST_ANSWER names, when it is set.
        const char* answer = std::getenv("TAVREL_TEST_ANSWER");
        // -1 means no dialogs are answered.
        int answerIndex = answer ? std::atoi(answer) : -1;
        // With TAVREL_TEST_TICKS set, the program emits a "tick" event every 100 ms, whatever page is showing.
        bool ticks = std::getenv("TAVREL_TEST_TICKS") != nullptr;
        // With TAVREL_TEST_UPDATE_ENDPOINT, TAVREL_TEST_UPDATE_PUBKEY and TAVREL_TEST_APP set, the update
        // commands ask that server (plain http allowed) for a program 1.0.0 installed at that folder.
        UpdaterServiceOptions updater;
        if (const char* endpoint = std::getenv("TAVREL_TEST_UPDATE_ENDPOINT")) {
            nlohmann::ordered_json section{{"endpoints", {endpoint}},
                                           {"pubkey", std::getenv("TAVREL_TEST_UPDATE_PUBKEY")},
                                           {"dangerousInsecureTransportProtocol", true}};
            // Without TAVREL_TEST_UPDATE_ENDPOINT, updater keeps its default settings.
            updater.settings = *UpdaterSettings::read(section);
            updater.build = BuildIdentity{*SemanticVersion::parse("1.0.0"), "linux", "x86_64", "app",
                                          std::filesystem::path(std::getenv("TAVREL_TEST_APP")) / "tavrel-desktop"};
        }
        startProgram(createGtkShellBackend(), std::make_unique<AppUrlOverridingStore>(argv[2]),
                     [prefix, body, answerIndex, ticks](const AppHandle& app) {
                         if (answerIndex >= 0)
                             keepAnsweringDialogs(app, answerIndex);
                         if (ticks)
                             std::thread([app] {
                                 for (int n = 0;; ++n) {
                                     // Emits "tick" with a counting number, starting from 0.
                                     app.application().emit("tick", n);
                                     std::this_thread::sleep_for(std::chrono::milliseconds(100));
                                 }
                             }).detach();
                         runScriptWhenLoaded(app, prefix, body);
                     },
                     std::move(updater));
    }
    std::fprintf(stderr, "unknown mode \"%.*s\"\n", static_cast<int>(mode.size()), mode.data());
    return 2;
}
