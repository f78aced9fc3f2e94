#include "shell/ShellBackend.h"

#include <gtest/gtest.h>

#include <fnmatch.h>

namespace tavrel {
namespace {

// File panels filter by these patterns: an extension matches whatever its case, and its text is literal.
TEST(ExtensionPattern, MatchesTheExtensionInAnyCaseAndLiterally)
{
    struct Case {
        std::string extension, name;
        bool matches;
    } cases[] = {
        {"pdf", "ticket.pdf", true},   {"pdf", "TICKET.PDF", true},  {"PDF", "ticket.Pdf", true},
        {"pdf", "ticket.pdfx", false}, {"pdf", "pdf", false},        {"tar.gz", "a.TAR.GZ", true},
        {"c++", "main.c++", true},     {"c++", "main.cxx", false},   {"[1]", "x.[1]", true},
        {"[1]", "x.1", false},         {"*", "x.anything", false},   {"*", "x.*", true},
        {"a?", "x.ab", false},         {"a?", "x.A?", true},
    };
    for (const auto& c : cases) {
        std::string pattern = extensionPattern(c.extension);
        EXPECT_EQ(fnmatch(pattern.c_str(), c.name.c_str(), 0) == 0, c.matches)
            << c.extension << " / " << c.name << " as " << pattern;
    }
}

} // namespace
} // namespace tavrel
