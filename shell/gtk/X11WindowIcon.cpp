/*
 * Puts an icon's pixels on a window's X11 surface as the _NET_WM_ICON property once the window is
 * realized, because only then does the surface exist. setX11WindowIcon rejects pixel buffers whose
 * size doesn't match width*height*4 and otherwise connects publishIcon, which skips surfaces that
 * aren't X11.
 */
#include "shell/gtk/X11WindowIcon.h"

#include <X11/Xatom.h>
#include <gdk/x11/gdkx.h>

#include <vector>

namespace tavrel::gtk {
namespace {

void publishIcon(GtkWidget* widget, gpointer data)
{
    const auto& icon = *static_cast<const WindowIcon*>(data);
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(widget));
    if (!surface || !GDK_IS_X11_SURFACE(surface))
        return;
    // _NET_WM_ICON is width, height, then one ARGB value per pixel, each as a C long.
    std::vector<unsigned long> property{static_cast<unsigned long>(icon.width), static_cast<unsigned long>(icon.height)};
    // Repacks RGBA bytes into ARGB values, e.g. r=0x10, g=0x20, b=0x30, a=0xFF gives 0xFF102030.
    for (std::size_t i = 0; i + 3 < icon.rgba.size(); i += 4) {
        unsigned long r = icon.rgba[i], g = icon.rgba[i + 1], b = icon.rgba[i + 2], a = icon.rgba[i + 3];
        property.push_back((a << 24) | (r << 16) | (g << 8) | b);
    }
    GdkDisplay* display = gdk_surface_get_display(surface);
    Display* xdisplay = gdk_x11_display_get_xdisplay(display);
    XChangeProperty(xdisplay, gdk_x11_surface_get_xid(surface), gdk_x11_get_xatom_by_name_for_display(display, "_NET_WM_ICON"),
                    XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(property.data()),
                    static_cast<int>(property.size()));
}

} // namespace

void setX11WindowIcon(GtkWindow* window, const WindowIcon& icon)
{
    if (icon.rgba.size() != static_cast<std::size_t>(icon.width * icon.height * 4))
        return;
    g_signal_connect(window, "realize", G_CALLBACK(publishIcon), const_cast<WindowIcon*>(&icon));
}

} // namespace tavrel::gtk
