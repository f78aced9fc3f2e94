#pragma once

#include "shell/WindowIcon.h"

#include <gtk/gtk.h>

#include <string>

namespace tavrel::gtk {

struct ProductInfo {
    std::string name;
    std::string version;
    WindowIcon icon;
};

// The standard application menu: "Tavrel", "File", "Edit", "View", "Window" and "Help", with their actions
// and accelerators. The items act on the active window and its web view.
void installStandardMenu(GtkApplication* application, const ProductInfo& product);

// Where the menu's editing items find the web view of a window.
void attachWebView(GtkWindow* window, GtkWidget* webView);

} // namespace tavrel::gtk
