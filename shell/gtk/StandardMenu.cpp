/*
 * Builds the application's menu bar and the actions its items trigger, all registered on a
 * GtkApplication. installStandardMenu creates one MenuContext shared by every action, registers
 * each entry of menuActions as an "app." action with an optional accelerator, then builds the
 * submenus out of those action names. At activation, each callback finds the application's active
 * window; editing actions also look up the web view that attachWebView stored on that window under
 * webViewKey. Windows therefore need attachWebView before the editing items can reach them.
 */
#include "shell/gtk/StandardMenu.h"

#include <webkit/webkit.h>

namespace tavrel::gtk {
namespace {

// Object-data key that attachWebView writes and activeWebView reads back; the two must use the
// same string or the editing items find no view.
constexpr const char* webViewKey = "tavrel-web-view";

// One heap object handed as user data to every action callback; logo is null when the product
// icon's pixels don't fit its size.
struct MenuContext {
    GtkApplication* application;
    ProductInfo product;
    GdkTexture* logo;
};

// Returns null unless rgba holds exactly width*height*4 bytes, e.g. a 32x32 icon needs 4096. Rows
// are packed, so the stride is width*4.
GdkTexture* textureOf(const WindowIcon& icon)
{
    if (icon.rgba.size() != static_cast<std::size_t>(icon.width * icon.height * 4))
        return nullptr;
    GBytes* pixels = g_bytes_new_static(icon.rgba.data(), icon.rgba.size());
    GdkTexture* texture = gdk_memory_texture_new(icon.width, icon.height, GDK_MEMORY_R8G8B8A8, pixels, icon.width * 4);
    // The texture keeps its own reference to the bytes, so ours can be dropped at once.
    g_bytes_unref(pixels);
    return texture;
}

GtkWindow* activeWindow(gpointer data)
{
    return gtk_application_get_active_window(static_cast<MenuContext*>(data)->application);
}

// Null when no window is active or when attachWebView was never called for the active one.
WebKitWebView* activeWebView(gpointer data)
{
    GtkWindow* window = activeWindow(data);
    return window ? WEBKIT_WEB_VIEW(g_object_get_data(G_OBJECT(window), webViewKey)) : nullptr;
}

void showAbout(GSimpleAction*, GVariant*, gpointer data)
{
    auto* context = static_cast<MenuContext*>(data);
    gtk_show_about_dialog(activeWindow(data), "program-name", context->product.name.c_str(), "version",
                          context->product.version.c_str(), "logo", context->logo, nullptr);
}

// Shared by the "hide" and "minimize" actions; both minimize the active window.
void hide(GSimpleAction*, GVariant*, gpointer data)
{
    if (GtkWindow* window = activeWindow(data))
        gtk_window_minimize(window);
}

void quit(GSimpleAction*, GVariant*, gpointer data)
{
    g_application_quit(G_APPLICATION(static_cast<MenuContext*>(data)->application));
}

void closeWindow(GSimpleAction*, GVariant*, gpointer data)
{
    if (GtkWindow* window = activeWindow(data))
        gtk_window_close(window);
}

void toggleFullScreen(GSimpleAction*, GVariant*, gpointer data)
{
    if (GtkWindow* window = activeWindow(data))
        gtk_window_is_fullscreen(window) ? gtk_window_unfullscreen(window) : gtk_window_fullscreen(window);
}

void zoom(GSimpleAction*, GVariant*, gpointer data)
{
    if (GtkWindow* window = activeWindow(data))
        gtk_window_is_maximized(window) ? gtk_window_unmaximize(window) : gtk_window_maximize(window);
}

// One callback per editing command: the command string is a template argument, so each
// instantiation sends a fixed command to the active web view and does nothing when there is none.
template<const char* command>
void edit(GSimpleAction*, GVariant*, gpointer data)
{
    if (WebKitWebView* view = activeWebView(data))
        webkit_web_view_execute_editing_command(view, command);
}

// Named arrays give each command string the linkage a template argument needs, which a bare string
// literal from the macro lacks.
constexpr char undoCommand[] = WEBKIT_EDITING_COMMAND_UNDO;
constexpr char redoCommand[] = WEBKIT_EDITING_COMMAND_REDO;
constexpr char cutCommand[] = WEBKIT_EDITING_COMMAND_CUT;
constexpr char copyCommand[] = WEBKIT_EDITING_COMMAND_COPY;
constexpr char pasteCommand[] = WEBKIT_EDITING_COMMAND_PASTE;
constexpr char selectAllCommand[] = WEBKIT_EDITING_COMMAND_SELECT_ALL;

struct MenuAction {
    const char* name;
    void (*activate)(GSimpleAction*, GVariant*, gpointer);
    const char* accelerator;
};

// Registered in this order. Only entries with an accelerator get a shortcut, so "minimize" has
// Ctrl+M while "hide" has none, though both run the same callback.
constexpr MenuAction menuActions[] = {
    {"about", showAbout, nullptr},
    {"hide", hide, nullptr},
    {"quit", quit, "<Control>q"},
    {"close-window", closeWindow, "<Control>w"},
    {"undo", edit<undoCommand>, "<Control>z"},
    {"redo", edit<redoCommand>, "<Shift><Control>z"},
    {"cut", edit<cutCommand>, "<Control>x"},
    {"copy", edit<copyCommand>, "<Control>c"},
    {"paste", edit<pasteCommand>, "<Control>v"},
    {"select-all", edit<selectAllCommand>, "<Control>a"},
    {"toggle-full-screen", toggleFullScreen, "F11"},
    {"minimize", hide, "<Control>m"},
    {"zoom", zoom, nullptr},
};

// A menu of sections, each a list of (label, action) pairs; sections are drawn with separators between.
GMenu* menuOfSections(std::initializer_list<std::initializer_list<std::pair<std::string, const char*>>> sections)
{
    // Each inner list becomes an unlabelled section; the parent keeps its own reference, so the
    // local one is released after appending.
    GMenu* menu = g_menu_new();
    for (const auto& items : sections) {
        GMenu* section = g_menu_new();
        for (const auto& [label, action] : items)
            g_menu_append(section, label.c_str(), action);
        g_menu_append_section(menu, nullptr, G_MENU_MODEL(section));
        g_object_unref(section);
    }
    return menu;
}

// Takes over the caller's reference to menu, so callers pass a freshly created menu and must not
// use it afterwards.
void appendSubmenu(GMenu* bar, const char* title, GMenu* menu)
{
    g_menu_append_submenu(bar, title, G_MENU_MODEL(menu));
    g_object_unref(menu);
}

} // namespace

void installStandardMenu(GtkApplication* application, const ProductInfo& product)
{
    // The menu lives as long as the application; its context is never freed.
    auto* context = new MenuContext{application, product, textureOf(product.icon)};
    // Actions must exist before the menu bar refers to them by "app.<name>".
    for (const auto& action : menuActions) {
        GSimpleAction* simple = g_simple_action_new(action.name, nullptr);
        g_signal_connect(simple, "activate", G_CALLBACK(action.activate), context);
        g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(simple));
        g_object_unref(simple);
        // The accelerator list is null-terminated and keyed by the detailed name, e.g. "quit"
        // becomes "app.quit" with "<Control>q".
        if (action.accelerator) {
            std::string detailed = std::string("app.") + action.name;
            const char* accelerators[] = {action.accelerator, nullptr};
            gtk_application_set_accels_for_action(application, detailed.c_str(), accelerators);
        }
    }

    // The first submenu carries the product name, e.g. a name "X" gives "About X", "Hide X" and
    // "Quit X" in three sections.
    const std::string& name = product.name;
    GMenu* bar = g_menu_new();
    appendSubmenu(bar, name.c_str(),
                  menuOfSections({{{"About " + name, "app.about"}},
                                  {{"Hide " + name, "app.hide"}},
                                  {{"Quit " + name, "app.quit"}}}));
    // "Close Window" also appears under Window below; both items trigger the same action.
    appendSubmenu(bar, "File", menuOfSections({{{"Close Window", "app.close-window"}}}));
    appendSubmenu(bar, "Edit",
                  menuOfSections({{{"Undo", "app.undo"}, {"Redo", "app.redo"}},
                                  {{"Cut", "app.cut"}, {"Copy", "app.copy"}, {"Paste", "app.paste"},
                                   {"Select All", "app.select-all"}}}));
    appendSubmenu(bar, "View", menuOfSections({{{"Toggle Full Screen", "app.toggle-full-screen"}}}));
    appendSubmenu(bar, "Window",
                  menuOfSections({{{"Minimize", "app.minimize"}, {"Zoom", "app.zoom"}},
                                  {{"Close Window", "app.close-window"}}}));
    // Help is an empty menu appended only so the title shows.
    appendSubmenu(bar, "Help", g_menu_new());
    gtk_application_set_menubar(application, G_MENU_MODEL(bar));
    g_object_unref(bar);
}

// Stores the widget as plain object data, with no reference taken and no destroy function.
void attachWebView(GtkWindow* window, GtkWidget* webView)
{
    g_object_set_data(G_OBJECT(window), webViewKey, webView);
}

} // namespace tavrel::gtk
