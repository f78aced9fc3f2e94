#pragma once

#include "shell/ShellBackend.h"

#include <gtk/gtk.h>

namespace tavrel::gtk {

// Shows the desktop's file chooser for the request, over the parent window when there is one.
void showFilePanel(GtkWindow* parent, FilePanelRequest request,
                   std::function<void(FilePanelAnswer)> answered);

} // namespace tavrel::gtk
