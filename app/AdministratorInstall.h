#pragma once

#include <string>
#include <vector>

namespace tavrel {

// The program as its own administrator's step for an update, reached only through pkexec:
//   tavrel-desktop --install-update-as-administrator ARCHIVE SIGNATURE VERSION
// It reads the archive once into its own memory, checks its signature against the key compiled into this
// program and that it is a newer version than this one, and installs it over this program's own app folder
// (never another), with the old app's owner. Returns the process's exit status; says why on standard error.
int runAdministratorInstall(const std::vector<std::string>& arguments);

} // namespace tavrel
