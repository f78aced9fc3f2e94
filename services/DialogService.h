#pragma once

#include "services/MessageDialog.h"
#include "shell/ServiceDefinition.h"

#include <functional>

namespace tavrel {

class AppHandle;

// The "dialog" service as the program registers it with the shell, with the page script that replaces the
// page's alert and confirm.
ServiceDefinition dialogService();

// A message dialog with the product name as its heading and the other defaults.
MessageDialog messageDialog(const AppHandle& app, std::string message);

// Shows the dialog and returns at once; `answered` runs on a thread of its own with true for consent.
void askInBackground(const AppHandle& app, MessageDialog dialog, std::function<void(bool consent)> answered);

extern const char* const alertAndConfirmScript;

} // namespace tavrel
