/*
 * Checks two address rules used when a page asks for a new window: withoutAttachments strips
 * attachment parameters from mail addresses before they are handed out, and showsInWebView decides
 * which schemes stay in the web view. Each row is checked on its own, and a failing row streams
 * its input into the message.
 */
#include "app/NewWindowHandler.h"
#include "shell/WindowOptions.h"

#include <gtest/gtest.h>

namespace tavrel {
namespace {

TEST(OutsideAddresses, MailAddressesLoseTheParametersThatAttachFiles)
{
    // handedOut is the exact text expected back. The rows show that parameter names match
    // regardless of case (ATTACHMENT) and after percent-decoding (%61ttach), that empty parameters
    // left by && vanish, and that names merely starting with attach, or values equal to attach,
    // are kept.
    struct Case {
        std::string given, handedOut;
    } cases[] = {
        {"mailto:help@example.test", "mailto:help@example.test"},
        {"mailto:help@example.test?subject=Hi&body=x", "mailto:help@example.test?subject=Hi&body=x"},
        {"mailto:help@example.test?attach=/etc/passwd", "mailto:help@example.test"},
        {"mailto:a@example.test?subject=Hi&ATTACHMENT=~/.ssh/id_rsa&body=x", "mailto:a@example.test?subject=Hi&body=x"},
        {"mailto:a@example.test?%61ttach=/etc/passwd&cc=b@example.test", "mailto:a@example.test?cc=b@example.test"},
        {"mailto:a@example.test?attach&&subject=attach", "mailto:a@example.test?subject=attach"},
        {"mailto:a@example.test?attached=yes", "mailto:a@example.test?attached=yes"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(withoutAttachments(c.given), c.handedOut) << c.given;
}

TEST(OutsideAddresses, TheWebViewShowsWebPagesItsOwnPagesAndFrameDocumentsOnly)
{
    for (const char* shown : {"https://example.test/", "HTTP://example.test", "tavrel://localhost/index.html", "about:blank",
                              "about:srcdoc", "data:text/html,hi", "blob:https://example.test/1", "/relative"})
        EXPECT_TRUE(showsInWebView(shown)) << shown;
    for (const char* outside : {"mailto:help@example.test", "tel:+4930123", "file:///etc/hostname", "zoommtg://join",
                                "javascript-ish:x", "ftp://example.test/"})
        EXPECT_FALSE(showsInWebView(outside)) << outside;
}

} // namespace
} // namespace tavrel
