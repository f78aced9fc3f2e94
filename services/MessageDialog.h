#pragma once

#include "base/Result.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace tavrel {

enum class DialogKind { Info, Warning, Error };

// The buttons of a message dialog and the result each one gives; the first is the default button.
struct ButtonSet {
    std::vector<std::string> labels;
    std::vector<std::string> results;
    // Custom sets answer with their own texts; the first text counts as consent.
    bool custom = false;

    static ButtonSet ok() { return {{"OK"}, {"Ok"}}; }
    static ButtonSet okCancelCustom(std::string ok, std::string cancel)
    {
        return {{ok, cancel}, {ok, cancel}, true};
    }
    // Reads the wire form: "Ok", "OkCancel", "YesNo", "YesNoCancel", or an object with one member
    // "OkCustom", "OkCancelCustom" or "YesNoCancelCustom".
    static Result<ButtonSet> fromJson(const nlohmann::json& value);
};

struct MessageDialog {
    std::string message;
    std::string title;
    DialogKind kind = DialogKind::Info;
    ButtonSet buttons = ButtonSet::ok();
    // The window the dialog belongs to; none makes it modal for the application.
    std::optional<std::string> parentLabel;

    // The result of the button at the index; any other response (the dialog closed) gives "Cancel".
    std::string resultFor(int buttonIndex) const;
    // Whether a result means yes: "Ok", "Yes", or the first text of a custom set.
    bool isConsent(const std::string& result) const;
};

// "error" and "warning" in any case; every other text is info.
DialogKind dialogKindFromText(std::string text);

} // namespace tavrel
