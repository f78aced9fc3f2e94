/*
 * Produces the JavaScript text the shell injects into web views. The page script creates
 * window.__tavrelBridge in the main world. Its invoke() sends each call, tagged with the run's
 * key, as a "tavrel:invoke" DOM event. The relay script listens in the isolated world, forwards
 * the call to the native handler and sends the answer back as a "tavrel:reply" event. The channel
 * delivery script sends "tavrel:channel" events that the page routes to channel callbacks by id.
 */
#include "shell/BridgeScripts.h"

#include <nlohmann/json.hpp>

namespace tavrel {

std::string pageBridgeScript(const std::string& invokeKey)
{
    // The key goes through nlohmann::json dump so it becomes a quoted, escaped JS string literal.
    // A second run of the script leaves the first bridge in place. Replies are matched by id;
    // unknown or repeated ids are ignored, because each entry is deleted before it settles.
    // Channel messages wait by index until the next expected one arrives: with indexes 1 then 0,
    // message 1 is held, then 0 and 1 are delivered in order. A callback error is rethrown
    // asynchronously so later messages still arrive. The non-writable, non-configurable property
    // stops page scripts from replacing the bridge.
    return "(() => {\n  const key = " + nlohmann::json(invokeKey).dump() + ";\n" + R"js(  if (window.__tavrelBridge) return;
  const pending = new Map();
  let nextId = 1;
  document.addEventListener("tavrel:reply", (event) => {
    let reply;
    try { reply = JSON.parse(event.detail); } catch { return; }
    const entry = reply && pending.get(reply.id);
    if (!entry) return;
    pending.delete(reply.id);
    if (reply.ok) entry.resolve(reply.value); else entry.reject(reply.error);
  });
  // Channels: callbacks a command can send ordered messages to. Ids start at random, so that a message for
  // an earlier page's channel can never reach this page's.
  const channels = new Map();
  let nextChannel = crypto.getRandomValues(new Uint32Array(1))[0] * 1024;
  document.addEventListener("tavrel:channel", (event) => {
    let message;
    try { message = JSON.parse(event.detail); } catch { return; }
    const channel = message && channels.get(message.id);
    if (!channel) return;
    channel.waiting.set(message.index, message.payload);
    while (channel.waiting.has(channel.next)) {
      const payload = channel.waiting.get(channel.next);
      channel.waiting.delete(channel.next);
      channel.next++;
      try { channel.onmessage(payload); } catch (error) { setTimeout(() => { throw error; }); }
    }
  });
  const bridge = Object.freeze({
    channel(onmessage) {
      const id = nextChannel++;
      channels.set(id, { onmessage, next: 0, waiting: new Map() });
      return Object.freeze({ toJSON: () => ({ __channel: id }), close: () => channels.delete(id) });
    },
    invoke(command, args = {}) {
      return new Promise((resolve, reject) => {
        const id = nextId++;
        pending.set(id, { resolve, reject });
        document.dispatchEvent(new CustomEvent("tavrel:invoke", { detail: JSON.stringify({ id, key, command, args }) }));
      });
    },
  });
  Object.defineProperty(window, "__tavrelBridge", { value: bridge, enumerable: false, configurable: false, writable: false });
})();
)js";
}

std::string channelDeliveryScript(std::uint64_t channelId, std::uint64_t index, const std::string& payloadJson)
{
    // payloadJson is spliced in raw, so it must already be valid JSON text.
    std::string message = "{\"id\":" + std::to_string(channelId) + ",\"index\":" + std::to_string(index)
        + ",\"payload\":" + payloadJson + "}";
    // The whole message is JSON-encoded once more into a JS string literal, because the page
    // handler runs JSON.parse on event.detail.
    return "document.dispatchEvent(new CustomEvent(\"tavrel:channel\", { detail: " + nlohmann::json(message).dump()
        + " }));";
}

std::string bridgeRelayScript()
{
    // The relay does nothing where no "tavrel" message handler is visible. Replies that are null
    // or undefined are never answered, so the page's promise stays pending. Rejections reach the
    // page as text: the error's message when it has one, otherwise the error converted to a
    // string.
    return R"js((() => {
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.tavrel;
  if (!handler) return;
  const answer = (message) =>
    document.dispatchEvent(new CustomEvent("tavrel:reply", { detail: JSON.stringify(message) }));
  document.addEventListener("tavrel:invoke", (event) => {
    let call;
    try { call = JSON.parse(event.detail); } catch { return; }
    if (!call || typeof call !== "object") return;
    const id = call.id;
    // The stamp is this document's own address; nothing the page sent can change it.
    handler.postMessage({ key: String(call.key), command: String(call.command),
                          args: call.args === undefined ? {} : call.args, href: location.href })
      .then((reply) => {
        if (reply === undefined || reply === null) return; // dropped: never answered
        answer({ id, ok: true, value: reply.value === undefined ? null : reply.value });
      }, (error) => answer({ id, ok: false, error: String(error && error.message !== undefined ? error.message : error) }));
  });
})();
)js";
}

} // namespace tavrel
