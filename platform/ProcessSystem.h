#pragma once

// Inside the platform library only: what each system's process file gives the shared POSIX one, and the
// helpers they share.

#include "base/Result.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tavrel::platform {

// Given by each system.
Result<std::filesystem::path> runningExecutable();
// The arguments as the system keeps them, for a process that did not record its own (empty where the system
// does not tell).
std::vector<std::string> argumentsFromSystem();

// Shared: starts a program without waiting for it. It gets only the standard streams, inherited or (quiet)
// connected to nothing, where the system lets descriptors be closed at the start (glibc). False when it
// could not be started.
bool startDetached(const std::vector<std::string>& command, bool quiet);

} // namespace tavrel::platform
