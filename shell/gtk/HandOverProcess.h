#pragma once

typedef struct _WebKitWebView WebKitWebView;

namespace tavrel::gtk {

// Lets the first page from outside the program's own scheme (the hosted app the boot page hands over to) load
// in the web process that showed the program's page, instead of a new one started for it. From the moment an
// outside page is committed in any view on, every cross-site navigation gets a process of its own again, so an
// outside page's process never shows one of the program's own pages.
void shareProcessWithFirstOutsidePage(WebKitWebView* webView);

} // namespace tavrel::gtk
