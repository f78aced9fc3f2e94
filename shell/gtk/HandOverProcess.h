#pragma once

typedef struct _WebKitWebView WebKitWebView;

namespace tavrel::gtk {

// Lets the first page from outside the program's own scheme (the hosted app the boot page hands over to) load
// in the web process that showed the program's page, instead of a new one started for it. From the moment that
// page is committed on, every cross-site navigation gets a process of its own again, so the outside page's
// process never shows one of the program's own pages.
void shareProcessWithFirstOutsidePage(WebKitWebView* webView);

} // namespace tavrel::gtk
