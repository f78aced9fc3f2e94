#pragma once

#include <string>
#include <vector>

namespace tavrel {

// What the command line asks for. The program takes only --version and --help; every other argument is
// left alone (and passed on unchanged when the program relaunches itself).
enum class CommandLineRequest { RunProgram, PrintVersion, PrintHelp, AdministratorInstall };

// Reads the arguments after the program path. The first of --version and --help wins. The updater's
// administrator step is asked for only by its option as the first argument.
CommandLineRequest readCommandLine(const std::vector<std::string>& arguments);

// "tavrel-desktop 1.2.0"
std::string versionText(std::string_view version);

std::string usageText();

} // namespace tavrel
