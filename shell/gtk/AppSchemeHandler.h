#pragma once

namespace tavrel {
class AssetStore;
}

namespace tavrel::gtk {

// Serves the program's own URL scheme from the asset store to every web view of the default web context.
void registerAppScheme(const AssetStore& assets);

} // namespace tavrel::gtk
