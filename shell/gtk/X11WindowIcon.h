#pragma once

#include "shell/WindowIcon.h"

#include <gtk/gtk.h>

namespace tavrel::gtk {

// GTK 4 takes window icons only by theme name; on X11 the pixels can still be handed to the window manager
// directly, which is what the compiled-in default icon is for. Does nothing on other displays.
void setX11WindowIcon(GtkWindow* window, const WindowIcon& icon);

} // namespace tavrel::gtk
