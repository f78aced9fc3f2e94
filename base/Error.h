#pragma once

#include <string>
#include <utility>

namespace tavrel {

// The error value of every fallible operation. Its text is what the caller (and in the end the user or the
// page) sees, so it is written as a complete message rather than a code.
class Error {
public:
    explicit Error(std::string text) : m_text(std::move(text)) {}

    const std::string& text() const { return m_text; }

    // Adds context in front of the message: "reading the manifest: " + original text.
    Error prefixed(std::string_view context) const
    {
        return Error(std::string(context) + m_text);
    }

    friend bool operator==(const Error&, const Error&) = default;

private:
    std::string m_text;
};

} // namespace tavrel
