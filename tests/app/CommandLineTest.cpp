/*
 * Checks how readCommandLine sorts arguments into a request and the exact text of versionText.
 * Case by case, it shows that the first of --help, -h or --version wins, that options are matched
 * by exact spelling and never after "--", and that administrator install is recognised only as the
 * first argument.
 */
#include "app/CommandLine.h"

#include <gtest/gtest.h>

namespace tavrel {
namespace {

TEST(CommandLine, AnswersVersionAndHelpAndLeavesEverythingElseToTheProgram)
{
    using Request = CommandLineRequest;
    struct Case {
        std::vector<std::string> arguments;
        Request request;
    } cases[] = {
        {{}, Request::RunProgram},
        {{"--version"}, Request::PrintVersion},
        {{"--help"}, Request::PrintHelp},
        {{"-h"}, Request::PrintHelp},
        {{"--x", "two words", "--version"}, Request::PrintVersion},
        {{"--help", "--version"}, Request::PrintHelp},
        // Unknown arguments are kept for a relaunch, and what follows "--" is nobody's option.
        {{"--unknown", "file.txt"}, Request::RunProgram},
        {{"--", "--version"}, Request::RunProgram},
        {{"-version", "--Version", "version"}, Request::RunProgram},
        {{"--install-update-as-administrator", "a", "b", "1.2.0"}, Request::AdministratorInstall},
        {{"--x", "--install-update-as-administrator"}, Request::RunProgram},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readCommandLine(c.arguments), c.request) << testing::PrintToString(c.arguments);
    // The version line is the package name, a space, the version and a newline.
    EXPECT_EQ(versionText("1.2.0-beta.1"), "tavrel-desktop 1.2.0-beta.1\n");
}

} // namespace
} // namespace tavrel
