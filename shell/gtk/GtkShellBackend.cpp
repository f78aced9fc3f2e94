#include "shell/gtk/GtkShellBackend.h"

#include "shell/AppUrl.h"
#include "shell/Application.h"
#include "shell/BridgeScripts.h"
#include "shell/RenderingChoice.h"
#include "shell/gtk/AppSchemeHandler.h"
#include "shell/gtk/CallbackGuard.h"
#include "shell/gtk/FilePanel.h"
#include "shell/gtk/GtkBridge.h"
#include "shell/gtk/HandOverProcess.h"
#include "shell/gtk/StandardMenu.h"
#include "shell/gtk/X11WindowIcon.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <atomic>
#include <cstdio>
#include <map>

namespace tavrel {
namespace {

class GtkShell final : public ShellBackend {
public:
    Result<void> build(Application& application) override;
    void runEventLoop(std::function<void()> onReady) override;
    Result<void> createWindow(WindowOptions options) override;
    bool runOnMainThread(std::function<void()> function) override;
    bool wakeToQuit() override;
    std::optional<WindowState> windowState(std::string_view label) override;
    void deliverToChannel(std::string_view webviewLabel, std::uint64_t channelId, std::uint64_t index,
                          const std::string& payloadJson) override;
    void showMessageDialog(MessageDialogRequest request, std::function<void(int)> answered) override;
    void showFilePanel(FilePanelRequest request,
                       std::function<void(FilePanelAnswer)> answered) override;
    void releaseResources() override;

private:
    static void onActivate(GApplication*, gpointer self);
    static void onStartup(GApplication*, gpointer self);
    struct WindowEntry {
        GtkShell* shell;
        std::string label;
    };
    static void onWindowDestroyed(GtkWidget*, gpointer entry);
    static GtkWidget* onCreateWebView(WebKitWebView*, WebKitNavigationAction* action, gpointer handler);
    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer entry);
    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer handler);
    static void paintBackground(GtkWidget* window, RgbColor colour);
    GtkWidget* createWebView(WindowOptions& options);

    Application* m_application = nullptr;
    GtkApplication* m_gtkApplication = nullptr;
    std::function<void()> m_onReady;
    std::atomic<bool> m_loopRunning = false;
    std::map<std::string, GtkWindow*> m_windows;
    RenderingChoice m_rendering;
};

Result<void> GtkShell::build(Application& application)
{
    m_application = &application;
    const ApplicationContext& context = application.context();
    // Desktops match windows to their desktop entry by this name (the X11 WM_CLASS, the Wayland app id),
    // so it is the identifier that names the entry.
    g_set_prgname(context.config().identifier.c_str());
    // GTK reads its renderer's name from the environment when it makes its first surface. The program starts
    // no thread of its own before this point, so changing the environment here races with nothing. The setting
    // stays for what the program starts on the same machine, which is then right for them too.
    m_rendering = chooseRendering("/dev", g_getenv("GSK_RENDERER"));
    if (m_rendering.windowRenderer)
        g_setenv("GSK_RENDERER", m_rendering.windowRenderer->c_str(), TRUE);
    if (!gtk_init_check())
        return failure("cannot open a display for the window");

    g_set_application_name(context.config().productName.c_str());
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);

    // The program never looks for a running copy of itself, so it claims no name on the session bus.
    m_gtkApplication = gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE);
    g_signal_connect(m_gtkApplication, "startup", G_CALLBACK(onStartup), this);
    g_signal_connect(m_gtkApplication, "activate", G_CALLBACK(onActivate), this);
    gtk::registerAppScheme(application);
    return {};
}

void GtkShell::onStartup(GApplication*, gpointer self)
{
    auto* shell = static_cast<GtkShell*>(self);
    const ApplicationContext& context = shell->m_application->context();
    gtk::installStandardMenu(shell->m_gtkApplication, {context.config().productName, context.config().version,
                                                       context.defaultWindowIcon()});
}

void GtkShell::onActivate(GApplication*, gpointer self)
{
    auto* shell = static_cast<GtkShell*>(self);
    if (auto onReady = std::exchange(shell->m_onReady, nullptr))
        gtk::runGuarded("the setup step", onReady);
}

void GtkShell::runEventLoop(std::function<void()> onReady)
{
    m_onReady = std::move(onReady);
    m_loopRunning = true;
    // The program interprets no command line, so GApplication is given none.
    g_application_run(G_APPLICATION(m_gtkApplication), 0, nullptr);
    m_loopRunning = false;
}

GtkWidget* GtkShell::onCreateWebView(WebKitWebView*, WebKitNavigationAction* action, gpointer data)
{
    auto& handler = *static_cast<NewWindowHandler*>(data);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    if (handler)
        gtk::runGuarded("the new-window handler", [&] { handler(uri ? uri : ""); });
    // Returning no view refuses the request: no window opens and window.open() gives the page null.
    return nullptr;
}

// Once a new document is committed, what the one before registered goes with it.
void GtkShell::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data)
{
    if (event != WEBKIT_LOAD_COMMITTED)
        return;
    auto* entry = static_cast<WindowEntry*>(data);
    gtk::runGuarded("the document change", [&] { entry->shell->m_application->documentReplaced(entry->label); });
}

// A navigation to an address the web view cannot show would replace the page with an error: it is refused,
// and the window's handler decides whether another program gets it.
gboolean GtkShell::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                  gpointer data)
{
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
        return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    if (!uri || showsInWebView(uri))
        return FALSE;
    webkit_policy_decision_ignore(decision);
    auto& handler = *static_cast<OutsideNavigationHandler*>(data);
    if (handler)
        gtk::runGuarded("the outside-navigation handler", [&] { handler(uri); });
    return TRUE;
}

void GtkShell::onWindowDestroyed(GtkWidget*, gpointer data)
{
    auto* entry = static_cast<WindowEntry*>(data);
    entry->shell->m_windows.erase(entry->label);
}

// The window is painted in the page's background colour from the first frame (the web view too, see
// createWebView), so nothing light flashes up before the page has drawn.
void GtkShell::paintBackground(GtkWidget* window, RgbColor colour)
{
    GtkCssProvider* css = gtk_css_provider_new();
    gchar* rule = g_strdup_printf("window.tavrel-window { background-color: #%02x%02x%02x; }", colour.red, colour.green,
                                  colour.blue);
    gtk_css_provider_load_from_data(css, rule, -1);
    g_free(rule);
    gtk_style_context_add_provider_for_display(gtk_widget_get_display(window), GTK_STYLE_PROVIDER(css),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
    gtk_widget_add_css_class(window, "tavrel-window");
}

// A web view with the bridge, the page scripts and the window's new-window handler.
GtkWidget* GtkShell::createWebView(WindowOptions& options)
{
    WebKitUserContentManager* contentManager = gtk::createBridgedContentManager(*m_application);
    GtkWidget* webView = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", contentManager, nullptr));
    gtk::connectBridge(*m_application, contentManager, WEBKIT_WEB_VIEW(webView), options.label);
    g_object_unref(contentManager);
    gtk::shareProcessWithFirstOutsidePage(WEBKIT_WEB_VIEW(webView));
    if (m_rendering.softwareOnly)
        webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(webView)),
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    GdkRGBA background{options.backgroundColor.red / 255.f, options.backgroundColor.green / 255.f,
                       options.backgroundColor.blue / 255.f, 1.f};
    webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(webView), &background);
    g_signal_connect_data(webView, "create", G_CALLBACK(onCreateWebView),
                          new NewWindowHandler(std::move(options.newWindowHandler)),
                          [](gpointer data, GClosure*) { delete static_cast<NewWindowHandler*>(data); },
                          GConnectFlags(0));
    g_signal_connect_data(webView, "decide-policy", G_CALLBACK(onDecidePolicy),
                          new OutsideNavigationHandler(std::move(options.outsideNavigationHandler)),
                          [](gpointer data, GClosure*) { delete static_cast<OutsideNavigationHandler*>(data); },
                          GConnectFlags(0));
    return webView;
}

Result<void> GtkShell::createWindow(WindowOptions options)
{
    if (m_windows.contains(options.label))
        return failure("a window labelled \"" + options.label + "\" already exists");

    GtkWidget* window = gtk_application_window_new(m_gtkApplication);
    gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window), TRUE);
    gtk_window_set_title(GTK_WINDOW(window), options.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), options.innerSize.width, options.innerSize.height);
    if (options.minimumInnerSize.width > 0 || options.minimumInnerSize.height > 0)
        gtk_widget_set_size_request(window, options.minimumInnerSize.width, options.minimumInnerSize.height);

    paintBackground(window, options.backgroundColor);
    GtkWidget* webView = createWebView(options);
    gtk_window_set_child(GTK_WINDOW(window), webView);
    gtk::attachWebView(GTK_WINDOW(window), webView);
    gtk::setX11WindowIcon(GTK_WINDOW(window), m_application->context().defaultWindowIcon());

    std::string label = options.label;
    m_windows.emplace(label, GTK_WINDOW(window));
    g_signal_connect_data(window, "destroy", G_CALLBACK(onWindowDestroyed), new WindowEntry{this, label},
                          [](gpointer data, GClosure*) { delete static_cast<WindowEntry*>(data); }, GConnectFlags(0));
    // Each window holds one web view, labelled like the window.
    g_signal_connect_data(webView, "load-changed", G_CALLBACK(onLoadChanged), new WindowEntry{this, label},
                          [](gpointer data, GClosure*) { delete static_cast<WindowEntry*>(data); }, GConnectFlags(0));

    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(webView), appPageUrl(options.page).c_str());
    gtk_window_present(GTK_WINDOW(window));
    return {};
}

bool GtkShell::runOnMainThread(std::function<void()> function)
{
    if (!m_loopRunning)
        return false;
    // Always queued, even from the main thread, so that callers never re-enter themselves.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            gtk::runGuarded("a main-thread task", *static_cast<std::function<void()>*>(data));
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(function)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    return true;
}

bool GtkShell::wakeToQuit()
{
    GtkApplication* application = m_gtkApplication;
    return runOnMainThread([application] { g_application_quit(G_APPLICATION(application)); });
}

std::optional<WindowState> GtkShell::windowState(std::string_view label)
{
    auto found = m_windows.find(std::string(label));
    if (found == m_windows.end())
        return std::nullopt;
    GtkWindow* window = found->second;
    WindowState state;
    const char* title = gtk_window_get_title(window);
    state.title = title ? title : "";
    state.innerSize = {gtk_widget_get_width(GTK_WIDGET(window)), gtk_widget_get_height(GTK_WIDGET(window))};
    state.scaleFactor = gtk_widget_get_scale_factor(GTK_WIDGET(window));
    state.fullscreen = gtk_window_is_fullscreen(window);
    state.maximized = gtk_window_is_maximized(window);
    return state;
}

void GtkShell::deliverToChannel(std::string_view webviewLabel, std::uint64_t channelId, std::uint64_t index,
                                const std::string& payloadJson)
{
    // Each window holds one web view, labelled like the window.
    auto found = m_windows.find(std::string(webviewLabel));
    if (found == m_windows.end())
        return;
    auto* view = WEBKIT_WEB_VIEW(gtk_window_get_child(found->second));
    std::string script = channelDeliveryScript(channelId, index, payloadJson);
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, bridgeWorldName, nullptr, nullptr, nullptr, nullptr);
}

void GtkShell::showMessageDialog(MessageDialogRequest request, std::function<void(int)> answered)
{
    GtkWindow* parent = nullptr;
    if (request.parentLabel) {
        if (auto found = m_windows.find(*request.parentLabel); found != m_windows.end())
            parent = found->second;
    }
    // A box that belongs to no window still stands over the program's window: desktops place and stack a
    // dialog by the window it is transient for, and GTK warns about dialogs without one.
    if (!parent && m_gtkApplication)
        parent = gtk_application_get_active_window(m_gtkApplication);
    if (!parent && !m_windows.empty())
        parent = m_windows.begin()->second;
    GtkMessageType type = request.style == MessageDialogRequest::Style::Critical ? GTK_MESSAGE_ERROR
        : request.style == MessageDialogRequest::Style::Warning                ? GTK_MESSAGE_WARNING
                                                                               : GTK_MESSAGE_INFO;
    GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s", request.title.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", request.message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), request.title.c_str());
    for (std::size_t i = 0; i < request.buttons.size(); ++i) {
        GtkWidget* button = gtk_dialog_add_button(GTK_DIALOG(dialog), request.buttons[i].c_str(), static_cast<int>(i));
        // A page's label is shown as written: an underscore is not a keyboard mnemonic.
        gtk_button_set_use_underline(GTK_BUTTON(button), FALSE);
    }
    if (!request.buttons.empty())
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), 0);
    if (!parent && m_gtkApplication)
        gtk_window_set_application(GTK_WINDOW(dialog), m_gtkApplication);

    auto* callback = new std::function<void(int)>(std::move(answered));
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(+[](GtkDialog* self, int response, gpointer data) {
            auto& done = *static_cast<std::function<void(int)>*>(data);
            int index = response >= 0 ? response : -1;
            // Answer once: the handler is dropped before the dialog goes.
            if (auto answer = std::exchange(done, nullptr))
                gtk::runGuarded("a message dialog answer", [&] { answer(index); });
            gtk_window_destroy(GTK_WINDOW(self));
        }),
        callback, [](gpointer data, GClosure*) { delete static_cast<std::function<void(int)>*>(data); },
        GConnectFlags(0));
    gtk_window_present(GTK_WINDOW(dialog));
}

void GtkShell::showFilePanel(FilePanelRequest request,
                             std::function<void(FilePanelAnswer)> answered)
{
    GtkWindow* parent = nullptr;
    if (request.parentLabel) {
        if (auto found = m_windows.find(*request.parentLabel); found != m_windows.end())
            parent = found->second;
    }
    gtk::showFilePanel(parent, std::move(request), std::move(answered));
}

void GtkShell::releaseResources()
{
    auto windows = std::exchange(m_windows, {});
    for (auto& [label, window] : windows)
        gtk_window_destroy(window);
    g_clear_object(&m_gtkApplication);
}

} // namespace

std::unique_ptr<ShellBackend> createGtkShellBackend()
{
    return std::make_unique<GtkShell>();
}

} // namespace tavrel
