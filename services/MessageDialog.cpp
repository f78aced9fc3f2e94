/*
 * Decodes the wire form of a dialog's buttons, and maps a pressed button back to the result text
 * the caller sees and to whether that result means consent.
 */
#include "services/MessageDialog.h"

#include "base/JsonDescription.h"

#include <algorithm>
#include <cctype>

namespace tavrel {
namespace {

// Shared by the failures of ButtonSet::fromJson, so each of those messages names all seven forms.
const char* const expectedForms =
    "expected one of `Ok`, `OkCancel`, `YesNo`, `YesNoCancel`, `OkCustom`, `OkCancelCustom`, `YesNoCancelCustom`";

Result<std::vector<std::string>> texts(const nlohmann::json& value, std::size_t count)
{
    // The array must hold exactly `count` items, so OkCancelCustom given three texts fails.
    if (!value.is_array() || value.size() != count)
        return failure("invalid type: " + describeJsonValue(value) + ", expected an array of " + std::to_string(count)
                       + " texts");
    std::vector<std::string> result;
    for (const auto& item : value) {
        if (!item.is_string())
            return failure("invalid type: " + describeJsonValue(item) + ", expected a string");
        result.push_back(item.get<std::string>());
    }
    return result;
}

} // namespace

Result<ButtonSet> ButtonSet::fromJson(const nlohmann::json& value)
{
    if (value.is_string()) {
        std::string form = value.get<std::string>();
        if (form == "Ok")
            return ok();
        if (form == "OkCancel")
            return ButtonSet{{"OK", "Cancel"}, {"Ok", "Cancel"}};
        if (form == "YesNo")
            return ButtonSet{{"Yes", "No"}, {"Yes", "No"}};
        if (form == "YesNoCancel")
            return ButtonSet{{"Yes", "No", "Cancel"}, {"Yes", "No", "Cancel"}};
        return failure("unknown variant `" + form + "`, " + expectedForms);
    }
    // Any other shape, including an object with two members, is refused here.
    if (!value.is_object() || value.size() != 1)
        return failure("invalid type: " + describeJsonValue(value) + ", " + expectedForms);
    auto only = value.begin();
    const std::string form = only.key();
    const nlohmann::json& member = only.value();
    if (form == "OkCustom") {
        if (!member.is_string())
            return failure("invalid type: " + describeJsonValue(member) + ", expected a string");
        // The single text serves as both label and result, and setting custom makes it count as
        // consent.
        return ButtonSet{{member.get<std::string>()}, {member.get<std::string>()}, true};
    }
    if (form == "OkCancelCustom" || form == "YesNoCancelCustom") {
        auto labels = TRY(texts(member, form == "OkCancelCustom" ? 2 : 3));
        return ButtonSet{labels, labels, true};
    }
    return failure("unknown variant `" + form + "`, " + expectedForms);
}

std::string MessageDialog::resultFor(int buttonIndex) const
{
    // A negative or out-of-range index, as a closed dialog may give, answers "Cancel".
    if (buttonIndex < 0 || static_cast<std::size_t>(buttonIndex) >= buttons.results.size())
        return "Cancel";
    return buttons.results[static_cast<std::size_t>(buttonIndex)];
}

bool MessageDialog::isConsent(const std::string& result) const
{
    if (result == "Ok" || result == "Yes")
        return true;
    // For example, a custom set {"Save", "Discard"} counts "Save" as consent and "Discard" as
    // refusal.
    return buttons.custom && !buttons.labels.empty() && result == buttons.labels.front();
}

DialogKind dialogKindFromText(std::string text)
{
    // Each byte goes through unsigned char so std::tolower gets a valid argument.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    if (text == "error")
        return DialogKind::Error;
    if (text == "warning")
        return DialogKind::Warning;
    return DialogKind::Info;
}

} // namespace tavrel
