#pragma once

#include <webkit/webkit.h>

#include <string>

namespace tavrel {
class Application;
}

namespace tavrel::gtk {

// A content manager with the page's bridge object, the relay in its isolated world, and the page scripts of
// the shell's command groups and the program's services, in registration order, for the top frame of every
// page.
WebKitUserContentManager* createBridgedContentManager(const Application& application);

// Receives the bridge messages of one web view and answers them.
void connectBridge(Application& application, WebKitUserContentManager* manager, WebKitWebView* view,
                   const std::string& windowLabel);

} // namespace tavrel::gtk
