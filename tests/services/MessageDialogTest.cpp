/*
 * Checks message-dialog buttons. ButtonSet::fromJson reads either a bare variant name or a one-key
 * object carrying custom labels. resultFor maps a pressed button index to its result text,
 * isConsent tells whether that result agrees, and dialogKindFromText reads the dialog kind.
 */
#include "services/MessageDialog.h"

#include <gtest/gtest.h>

namespace tavrel {
namespace {

TEST(MessageDialog, ButtonSetsAndTheirResults)
{
    struct Case {
        const char* wire;
        std::vector<std::string> labels;
        std::vector<std::string> results; // by button, then for any other response
    };
    // results holds one entry per label, then the answer for index -1, which is Cancel in every
    // set. The built-in sets show the label OK but report Ok.
    const Case cases[] = {
        {R"("Ok")", {"OK"}, {"Ok", "Cancel"}},
        {R"("OkCancel")", {"OK", "Cancel"}, {"Ok", "Cancel", "Cancel"}},
        {R"("YesNo")", {"Yes", "No"}, {"Yes", "No", "Cancel"}},
        {R"("YesNoCancel")", {"Yes", "No", "Cancel"}, {"Yes", "No", "Cancel", "Cancel"}},
        {R"({"OkCustom": "Go"})", {"Go"}, {"Go", "Cancel"}},
        {R"({"OkCancelCustom": ["Install", "Later"]})", {"Install", "Later"}, {"Install", "Later", "Cancel"}},
        {R"({"YesNoCancelCustom": ["A", "B", "C"]})", {"A", "B", "C"}, {"A", "B", "C", "Cancel"}},
    };
    for (const auto& c : cases) {
        auto set = ButtonSet::fromJson(nlohmann::json::parse(c.wire));
        ASSERT_TRUE(set) << c.wire << ": " << set.error().text();
        EXPECT_EQ(set->labels, c.labels) << c.wire;
        MessageDialog dialog;
        dialog.buttons = *set;
        for (std::size_t i = 0; i < c.results.size(); ++i) {
            int index = i < c.labels.size() ? static_cast<int>(i) : -1;
            EXPECT_EQ(dialog.resultFor(index), c.results[i]) << c.wire << " button " << index;
        }
    }
    // Refused inputs: an unknown variant, a custom list of the wrong length, an unknown key, a
    // bare number and a non-string label. The error text lists every accepted variant in order.
    for (const char* wire : {R"("Maybe")", R"({"OkCancelCustom": ["One"]})", R"({"Other": "x"})", "7", R"({"OkCustom": 1})"})
        EXPECT_FALSE(ButtonSet::fromJson(nlohmann::json::parse(wire))) << wire;
    EXPECT_EQ(ButtonSet::fromJson(nlohmann::json::parse(R"("Maybe")")).error().text(),
              "unknown variant `Maybe`, expected one of `Ok`, `OkCancel`, `YesNo`, `YesNoCancel`, `OkCustom`, "
              "`OkCancelCustom`, `YesNoCancelCustom`");
}

TEST(MessageDialog, ConsentIsOkYesOrTheFirstCustomText)
{
    MessageDialog ask;
    ask.buttons = ButtonSet::okCancelCustom("Install", "Later");
    EXPECT_TRUE(ask.isConsent(ask.resultFor(0)));
    EXPECT_FALSE(ask.isConsent(ask.resultFor(1)));
    EXPECT_FALSE(ask.isConsent(ask.resultFor(-1)));
    MessageDialog yesNo;
    yesNo.buttons = *ButtonSet::fromJson("YesNo");
    EXPECT_TRUE(yesNo.isConsent(yesNo.resultFor(0)));
    EXPECT_FALSE(yesNo.isConsent(yesNo.resultFor(1)));
    // ERROR and Warning match regardless of case, and notice reads as Info.
    EXPECT_EQ(dialogKindFromText("ERROR"), DialogKind::Error);
    EXPECT_EQ(dialogKindFromText("Warning"), DialogKind::Warning);
    EXPECT_EQ(dialogKindFromText("notice"), DialogKind::Info);
}

} // namespace
} // namespace tavrel
