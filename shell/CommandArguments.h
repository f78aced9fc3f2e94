/*
 * Decodes a command call's JSON arguments into typed values, one key at a time. Both required and
 * optional look the key up with find and hand any value found to decode, which picks its check at
 * compile time from the requested type. Every failure is returned as an error rather than thrown.
 * Channel references take their web view label and document from this object, so only the
 * CommandCall constructor gives them a real document; the other constructor leaves it at 0.
 */
#pragma once

#include "base/JsonDescription.h"
#include "base/Result.h"
#include "shell/ServiceDefinition.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tavrel {

// Reads a command's arguments by key. A missing or null optional member takes its default; a value of the
// wrong type rejects the call with "invalid args `<key>` for command `<command>`: " and the reason.
class CommandArguments {
public:
    // Only a reference to `arguments` is kept, not a copy, so that JSON (or the CommandCall's)
    // must outlive this object.
    CommandArguments(const nlohmann::json& arguments, std::string command, std::string webviewLabel = {})
        : m_arguments(arguments), m_command(std::move(command)), m_webviewLabel(std::move(webviewLabel))
    {
    }

    // The arguments of a call, which knows the web view that channels belong to.
    explicit CommandArguments(const CommandCall& call)
        : CommandArguments(call.arguments, call.command, call.webviewLabel)
    {
        m_document = call.document;
    }

    // Whether the call gave the member a value (null counts as none).
    bool has(std::string_view key) const
    {
        const nlohmann::json* value = find(key);
        return value && !value->is_null();
    }

    template<typename T>
    Result<T> required(std::string_view key) const
    {
        const nlohmann::json* value = find(key);
        // A key that is present but null is not missing: it reaches decode and fails its type
        // check, except when T is nlohmann::json, which returns the null.
        if (!value)
            return failure(prefix(key) + "command " + m_command + " missing required key " + std::string(key));
        return decode<T>(key, *value);
    }

    template<typename T>
    Result<T> optional(std::string_view key, T fallback) const
    {
        const nlohmann::json* value = find(key);
        if (!value || value->is_null())
            return fallback;
        return decode<T>(key, *value);
    }

private:
    const nlohmann::json* find(std::string_view key) const
    {
        // Arguments that are not an object (null, an array) have no members, so every key counts
        // as missing.
        if (!m_arguments.is_object())
            return nullptr;
        auto found = m_arguments.find(key);
        return found == m_arguments.end() ? nullptr : &*found;
    }

    std::string prefix(std::string_view key) const
    {
        return "invalid args `" + std::string(key) + "` for command `" + m_command + "`: ";
    }

    tl::unexpected<Error> typeError(std::string_view key, const nlohmann::json& value, std::string_view expected) const
    {
        return failure(prefix(key) + "invalid type: " + describeJsonValue(value) + ", expected " + std::string(expected));
    }

    template<typename T>
    Result<T> decode(std::string_view key, const nlohmann::json& value) const
    {
        if constexpr (std::is_same_v<T, bool>) {
            if (!value.is_boolean())
                return typeError(key, value, "a boolean");
            return value.get<bool>();
        } else if constexpr (std::is_integral_v<T>) {
            if (!value.is_number_integer())
                return typeError(key, value, integerName<T>());
            // Checked before get<T>() so that a value out of range is rejected instead of being
            // narrowed. For T = int32_t, 3000000000 arrives unsigned and exceeds 2147483647,
            // giving "invalid value: integer `3000000000`, expected i32". For T = uint32_t, -1
            // arrives signed and is below 0.
            if (value.is_number_unsigned() ? value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<T>::max())
                                           : value.get<std::int64_t>() < std::int64_t(std::numeric_limits<T>::min())
                                                 || value.get<std::int64_t>() > std::int64_t(std::numeric_limits<T>::max()))
                return failure(prefix(key) + "invalid value: integer `" + value.dump() + "`, expected "
                               + std::string(integerName<T>()));
            return value.get<T>();
        } else if constexpr (std::is_floating_point_v<T>) {
            // Integers are accepted here too, so 3 reads as 3.0.
            if (!value.is_number())
                return typeError(key, value, "a number");
            return value.get<T>();
        } else if constexpr (std::is_same_v<T, std::string>) {
            if (!value.is_string())
                return typeError(key, value, "a string");
            return value.get<std::string>();
        } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
            if (!value.is_array())
                return typeError(key, value, "a sequence");
            std::vector<std::string> items;
            // The first item that is not a string rejects the whole call, and the error describes
            // that item rather than the array.
            for (const auto& item : value) {
                if (!item.is_string())
                    return typeError(key, item, "a string");
                items.push_back(item.get<std::string>());
            }
            return items;
        } else if constexpr (std::is_same_v<T, ChannelRef>) {
            // A channel is an object whose "__channel" member is an unsigned integer. A negative
            // or fractional id fails the check.
            auto id = value.is_object() ? value.find("__channel") : value.end();
            if (!value.is_object() || id == value.end() || !id->is_number_unsigned())
                return typeError(key, value, "a channel");
            return ChannelRef{m_webviewLabel, id->template get<std::uint64_t>(), m_document};
        } else {
            // Any other requested type must be nlohmann::json, which passes the value through
            // unchecked.
            static_assert(std::is_same_v<T, nlohmann::json>, "no decoder for this argument type");
            return value;
        }
    }

    template<typename T>
    static constexpr std::string_view integerName()
    {
        // These names appear only in error messages; integral types not listed here, such as
        // int16_t, are reported as "an integer".
        if constexpr (std::is_same_v<T, std::int32_t>)
            return "i32";
        else if constexpr (std::is_same_v<T, std::uint32_t>)
            return "u32";
        else if constexpr (std::is_same_v<T, std::int64_t>)
            return "i64";
        else if constexpr (std::is_same_v<T, std::uint64_t>)
            return "u64";
        else
            return "an integer";
    }

    const nlohmann::json& m_arguments;
    std::string m_command;
    std::string m_webviewLabel;
    std::uint64_t m_document = 0;
};

} // namespace tavrel
