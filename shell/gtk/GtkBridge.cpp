/*
 * Connects a web view's page bridge to the Application. createBridgedContentManager injects the
 * bridge script into the page's world, the relay into an isolated world and each service's page
 * script. It then registers a reply-capable handler that only that isolated world can post to.
 * connectBridge attaches onMessage with per-view data that is freed when the connection goes.
 * onMessage parses each posted message into a BridgeMessage and dispatches it, and replyTo turns
 * the command's outcome into a WebKit reply sent on the main thread.
 */
#include "shell/gtk/GtkBridge.h"

#include "shell/Application.h"
#include "shell/BridgeScripts.h"
#include "shell/gtk/CallbackGuard.h"

namespace tavrel::gtk {
namespace {

// Per-view data for onMessage, owned by the signal connection and deleted by its destroy notify.
// The Application it points to must outlive that connection.
struct BridgeEndpoint {
    Application* application;
    WebKitWebView* view;
    std::string label;
};

void addScript(WebKitUserContentManager* manager, const std::string& source, const char* world)
{
    // A null world puts the script in the page's own world, where page code can reach it; a named
    // world keeps it apart from page scripts.
    WebKitUserScript* script = world
        ? webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                           WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr, nullptr)
        : webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    // The content manager keeps its own reference to the script, so the local one is released.
    webkit_user_script_unref(script);
}

// Answers the page on the main thread, whichever thread the command finished on.
CommandReply replyTo(Application& application, JSCContext* context, WebKitScriptMessageReply* reply)
{
    // The context and reply are referenced because the command may finish after onMessage returns;
    // the main-thread task releases both references once it has answered.
    g_object_ref(context);
    webkit_script_message_reply_ref(reply);
    // Captures the Application by reference, so it must outlive every pending reply.
    return CommandReply([&application, context, reply](std::optional<Result<nlohmann::json>> outcome) {
        application.runOnMainThread([context, reply, outcome = std::move(outcome)] {
            // A value is returned to the page wrapped in an object, for example 42 becomes
            // {"value":42}; an error is returned as its text; nullopt means the call was dropped.
            if (outcome && *outcome) {
                std::string text = nlohmann::json{{"value", **outcome}}.dump();
                JSCValue* value = jsc_value_new_from_json(context, text.c_str());
                webkit_script_message_reply_return_value(reply, value);
                // jsc_value_new_from_json returns a new reference, released once the reply has
                // been given the value.
                g_object_unref(value);
            } else if (outcome) {
                webkit_script_message_reply_return_error_message(reply, outcome->error().text().c_str());
            }
            // A dropped call gets no answer: the relay ignores the empty reply the page's promise receives.
            webkit_script_message_reply_unref(reply);
            g_object_unref(context);
        });
    });
}

// Always returns TRUE, telling WebKit the handler owns the reply, even when the message is ignored
// below.
gboolean onMessage(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data)
{
    auto* endpoint = static_cast<BridgeEndpoint*>(data);
    runGuarded("the bridge", [&] {
        char* json = jsc_value_to_json(message, 0);
        // Parsing with exceptions off yields a discarded value on malformed input, and an empty
        // string when serialisation fails. Neither is an object, so both return silently.
        auto parsed = nlohmann::json::parse(json ? json : "", nullptr, false);
        g_free(json);
        if (!parsed.is_object())
            return;
        // A missing or non-string field becomes an empty string, so {"command": 5} gives an empty
        // command instead of an error.
        auto text = [&](const char* key) {
            auto found = parsed.find(key);
            return found != parsed.end() && found->is_string() ? found->get<std::string>() : std::string();
        };
        // The view's address is read natively and passed beside the page-supplied href. When it is
        // null, an empty string is passed.
        const char* viewUri = webkit_web_view_get_uri(endpoint->view);
        // Missing args become an empty object. The window label fills both label fields because
        // each window holds one web view labelled like the window.
        BridgeMessage bridgeMessage{text("key"),
                                    text("command"),
                                    parsed.contains("args") ? parsed["args"] : nlohmann::json::object(),
                                    text("href"),
                                    viewUri ? viewUri : "",
                                    endpoint->label,
                                    endpoint->label};
        // The reply callback is built before dispatch, so the command may answer at once or later
        // from another thread.
        endpoint->application->bridge().dispatch(
            std::move(bridgeMessage), replyTo(*endpoint->application, jsc_value_get_context(message), reply));
    });
    return TRUE;
}

} // namespace

WebKitUserContentManager* createBridgedContentManager(const Application& application)
{
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    // Scripts are added in this order, all at document start and for the top frame only, so child
    // frames receive none of them.
    addScript(manager, pageBridgeScript(application.bridge().invokeKey()), nullptr);
    addScript(manager, bridgeRelayScript(), bridgeWorldName);
    for (const auto& service : application.services()) {
        if (service.pageScript)
            addScript(manager, *service.pageScript, nullptr);
    }
    // Only the isolated world can post: the page's own scripts and other frames cannot reach the handler.
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, bridgeHandlerName, bridgeWorldName);
    // The caller receives this reference; createWebView hands the manager to the view and then
    // drops its own.
    return manager;
}

void connectBridge(Application& application, WebKitUserContentManager* manager, WebKitWebView* view,
                   const std::string& windowLabel)
{
    // The detail suffix limits the connection to messages posted to bridgeHandlerName.
    std::string signal = std::string("script-message-with-reply-received::") + bridgeHandlerName;
    // Each call allocates a new endpoint, deleted by the destroy notify when the handler is
    // disconnected or the manager is finalized.
    g_signal_connect_data(manager, signal.c_str(), G_CALLBACK(onMessage), new BridgeEndpoint{&application, view, windowLabel},
                          [](gpointer data, GClosure*) { delete static_cast<BridgeEndpoint*>(data); }, GConnectFlags(0));
}

} // namespace tavrel::gtk
