#include "shell/gtk/HandOverProcess.h"

#include "shell/AppUrl.h"

#include <webkit/webkit.h>

#include <string_view>
#include <utility>
#include <vector>

namespace tavrel::gtk {
namespace {

// WebKit starts a web process for each cross-site navigation, the one out of the boot page included; on the
// way to the hosted app that start (a sandbox, a new engine, a new compositor) is most of the wait. The
// process the boot page ran in can take the app instead, for these reasons:
//  - What the boot page leaves behind in it is public: the boot page's own files and nothing else. It holds
//    no secret and no login, and nothing in the process carries a native grant (grants go by the origin of
//    the document the view shows, decided natively), so the app gains nothing by following it there.
//  - The bridge does not rely on processes to tell pages apart. A message is admitted only when the origin
//    that the isolated-world relay stamped on it equals that of the document the view shows, and the access
//    policy then decides by that origin; the hosted app's origin is refused every command wherever it runs.
//  - The direction that matters stays closed for main-frame documents: once any outside page has been
//    committed, processes swap on cross-site navigations again, for every view from then on, so none of the
//    program's own pages loads afterwards into a process that ran outside content. That holds because the
//    boot page replaces itself (location.replace) and so leaves no history entry that going back could
//    return to in the app's process. What does not change: the program's pages in frames inside an outside
//    page run in that page's process, as they always did, and WebKit tells sites apart by host alone, so an
//    app on the host "localhost" never got a process apart from the own scheme's pages anyway.
constexpr const char* processSwapFeature = "ProcessSwapOnCrossSiteNavigation";

WebKitFeature* findFeature(WebKitFeatureList* features, std::string_view identifier)
{
    for (gsize index = 0; index < webkit_feature_list_get_length(features); ++index) {
        WebKitFeature* feature = webkit_feature_list_get(features, index);
        if (identifier == webkit_feature_get_identifier(feature))
            return feature;
    }
    return nullptr;
}

void setProcessSwap(WebKitWebView* webView, bool enabled)
{
    WebKitFeatureList* features = webkit_settings_get_all_features();
    if (WebKitFeature* feature = findFeature(features, processSwapFeature))
        webkit_settings_set_feature_enabled(webkit_web_view_get_settings(webView), feature, enabled);
    webkit_feature_list_unref(features);
}

// WebKit may keep this feature for all views together, so once an outside page has been shown in any view it
// is turned on in every view and stays on, in new ones too. Only touched on the main thread.
bool outsidePageShown = false;
std::vector<WebKitWebView*> viewsSharingTheirProcess;

bool isOwnPage(const char* uri)
{
    std::string_view address = uri ? uri : "";
    return address.starts_with(appScheme) && address.substr(appScheme.size()).starts_with(':');
}

void onLoadChanged(WebKitWebView* webView, WebKitLoadEvent event, gpointer);

void onViewDestroyed(GtkWidget* webView, gpointer)
{
    std::erase(viewsSharingTheirProcess, WEBKIT_WEB_VIEW(webView));
}

void onLoadChanged(WebKitWebView* webView, WebKitLoadEvent event, gpointer)
{
    if (event != WEBKIT_LOAD_COMMITTED || isOwnPage(webkit_web_view_get_uri(webView)))
        return;
    outsidePageShown = true;
    for (WebKitWebView* view : std::exchange(viewsSharingTheirProcess, {})) {
        setProcessSwap(view, true);
        g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(onLoadChanged), nullptr);
        g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(onViewDestroyed), nullptr);
    }
}

} // namespace

void shareProcessWithFirstOutsidePage(WebKitWebView* webView)
{
    if (outsidePageShown)
        return;
    setProcessSwap(webView, false);
    viewsSharingTheirProcess.push_back(webView);
    g_signal_connect(webView, "load-changed", G_CALLBACK(onLoadChanged), nullptr);
    g_signal_connect(webView, "destroy", G_CALLBACK(onViewDestroyed), nullptr);
}

} // namespace tavrel::gtk
