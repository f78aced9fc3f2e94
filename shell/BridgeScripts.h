#pragma once

#include <cstdint>
#include <string>

namespace tavrel {

// The name of the isolated script world that carries bridge messages, invisible to the page's own scripts.
inline constexpr const char* bridgeWorldName = "tavrel-bridge";
// The message handler the relay posts to, registered in that world only.
inline constexpr const char* bridgeHandlerName = "tavrel";

// Main world: the page's one bridge object, window.__tavrelBridge, with invoke(command, args) -> Promise. It
// hands each call to the relay as a DOM event that carries the run's key.
std::string pageBridgeScript(const std::string& invokeKey);

// Isolated world, top frame only: passes calls to the native handler, stamped with the sending document's
// address, and hands the answers back to the page.
std::string bridgeRelayScript();

// Isolated world: hands one channel message to the page.
std::string channelDeliveryScript(std::uint64_t channelId, std::uint64_t index, const std::string& payloadJson);

} // namespace tavrel
