/*
 * Holds, as a JavaScript string, the page script that sends qualifying link clicks to the opener
 * command over the page bridge.
 */
#include "services/LinkClickScript.h"

namespace tavrel {

// The anchor is found through the composed path, so links inside shadow trees count; a failed call
// is ignored because the navigation was already cancelled.
const char* const linkClickScript = R"js((() => {
  const schemes = ["http:", "https:", "mailto:", "tel:"];
  window.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event.composedPath().find((node) => node instanceof Node && node.nodeName.toUpperCase() === "A");
    if (!link || !link.href) return;
    if (link.target !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try { url = new URL(link.href); } catch { return; }
    if (!schemes.includes(url.protocol)) return;
    event.preventDefault();
    const bridge = window.__tavrelBridge;
    if (bridge) bridge.invoke("plugin:opener|open_url", { url: url.href }).catch(() => {});
  });
})();)js";

} // namespace tavrel
