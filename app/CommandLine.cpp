/*
 * Sorts the command line into a request and supplies the version and help texts.
 */
#include "app/CommandLine.h"

#include "update/PrivilegedReplacement.h"

namespace tavrel {

CommandLineRequest readCommandLine(const std::vector<std::string>& arguments)
{
    // Counts only as the very first argument; elsewhere the option is left alone like any other
    // argument.
    if (!arguments.empty() && arguments[0] == administratorInstallOption)
        return CommandLineRequest::AdministratorInstall;
    // Checked in order. ["--help", "--version"] gives PrintHelp, and ["--", "--version"] gives
    // RunProgram.
    for (const auto& argument : arguments) {
        // Whatever follows "--" belongs to someone else, as in every other program.
        if (argument == "--")
            break;
        if (argument == "--version")
            return CommandLineRequest::PrintVersion;
        if (argument == "--help" || argument == "-h")
            return CommandLineRequest::PrintHelp;
    }
    return CommandLineRequest::RunProgram;
}

std::string versionText(std::string_view version)
{
    return "tavrel-desktop " + std::string(version) + "\n";
}

std::string usageText()
{
    return "Usage: tavrel-desktop [--help | --version]\n"
           "\n"
           "Opens Tavrel in a window of its own. At every start it looks for a newer release and, if you agree,\n"
           "installs it and opens again.\n"
           "\n"
           "  --help     show this help and exit\n"
           "  --version  show the version and exit\n";
}

} // namespace tavrel
