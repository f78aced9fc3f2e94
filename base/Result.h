#pragma once

#include "base/Error.h"

#include <tl/expected.hpp>

#include <string>
#include <type_traits>
#include <utility>

namespace tavrel {

template<typename T = void, typename E = Error>
using Result = tl::expected<T, E>;

// Builds the failure side of a Result: `return failure("the window cannot be created");`
inline tl::unexpected<Error> failure(std::string text)
{
    return tl::unexpected<Error>(Error(std::move(text)));
}

namespace detail {

template<typename T, typename E>
auto takeValue(tl::expected<T, E>&& result)
{
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

} // namespace detail

} // namespace tavrel

// Evaluates an expression that yields a Result. On failure the enclosing function returns that error at
// once; on success the expression takes the success value (nothing for Result<void>). Works for any
// tl::expected error type, so modules with their own error type can use it too.
#define TRY(expression)                                                                  \
    ({                                                                                   \
        auto _try_result = (expression);                                                 \
        if (!_try_result)                                                                \
            return tl::unexpected(std::move(_try_result).error());                       \
        ::tavrel::detail::takeValue(std::move(_try_result));                             \
    })
