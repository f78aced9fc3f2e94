/*
 * Checks three pure helpers for relaunching from an application bundle. bundleOf finds the .app
 * folder around an executable, bundleRelaunchCommand builds the argument vector for /usr/bin/open,
 * and bundleExecutableName reads the executable name from Info.plist text.
 */
#include "platform/BundleRelaunch.h"

#include <gtest/gtest.h>

namespace tavrel::platform {
namespace {

TEST(BundleRelaunch, FindsTheBundleAroundTheExecutable)
{
    EXPECT_EQ(bundleOf("/Applications/Tavrel.app/Contents/MacOS/tavrel-desktop"), "/Applications/Tavrel.app");
    EXPECT_EQ(bundleOf("Tavrel.app/Contents/MacOS/tavrel-desktop"), "Tavrel.app");
    // Only an executable directly inside Contents/MacOS under a folder named like an .app counts.
    // A bare Contents root, the Resources folder or a lone name gives nullopt.
    for (const char* outside : {"/usr/bin/tavrel-desktop", "/Contents/MacOS/tavrel-desktop", "Contents/MacOS/x",
                                "/Applications/Tavrel.app/Contents/Resources/tavrel-desktop", "tavrel-desktop"})
        EXPECT_EQ(bundleOf(outside), std::nullopt) << outside;
}

TEST(BundleRelaunch, OpensANewInstanceWithTheArgumentsAfterArgs)
{
    using Command = std::vector<std::string>;
    // -n asks open for a new instance, and --args ends the list even when there are no arguments.
    EXPECT_EQ(bundleRelaunchCommand("/Applications/Tavrel.app", {}),
              (Command{"/usr/bin/open", "-n", "/Applications/Tavrel.app", "--args"}));
    // Each argument stays one argument, whatever it holds: no shell is involved.
    EXPECT_EQ(bundleRelaunchCommand("/Applications/My Tavrel.app", {"--x", "two words", "-n"}),
              (Command{"/usr/bin/open", "-n", "/Applications/My Tavrel.app", "--args", "--x", "two words", "-n"}));
}

TEST(BundleRelaunch, ReadsTheExecutableNameFromTheInfoPlist)
{
    const std::string plist = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>CFBundleName</key><string>Tavrel</string>
  <key>CFBundleExecutable</key>
  <string>tavrel-desktop</string>
</dict></plist>)";
    EXPECT_EQ(bundleExecutableName(plist), "tavrel-desktop");
    // The key must be followed by a string value, and a name containing ../ segments is refused.
    EXPECT_EQ(bundleExecutableName("<dict><key>CFBundleExecutable</key><true/></dict>"), std::nullopt);
    EXPECT_EQ(bundleExecutableName("<dict><key>CFBundleExecutable</key><string>../../bin/sh</string></dict>"), std::nullopt);
    EXPECT_EQ(bundleExecutableName("<dict><key>CFBundleName</key><string>x</string></dict>"), std::nullopt);
}

} // namespace
} // namespace tavrel::platform
