/*
 * Checks the argument vector built for /usr/bin/open. The address follows --, so one starting with
 * a dash is never read as an option, and a named application adds -a while inAppBrowser adds
 * nothing.
 */
#include "platform/SystemOpener.h"

#include <gtest/gtest.h>

namespace tavrel::platform {
namespace {

TEST(SystemOpener, MacCommandPassesTheAddressAfterTheEndOfOptions)
{
    using Command = std::vector<std::string>;
    EXPECT_EQ(macOpenCommand("mailto:a@example.test", std::nullopt), (Command{"/usr/bin/open", "--", "mailto:a@example.test"}));
    EXPECT_EQ(macOpenCommand("https://example.test/", "inAppBrowser"), (Command{"/usr/bin/open", "--", "https://example.test/"}));
    EXPECT_EQ(macOpenCommand("-n", "Safari"), (Command{"/usr/bin/open", "-a", "Safari", "--", "-n"}));
}

} // namespace
} // namespace tavrel::platform
