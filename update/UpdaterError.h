/*
 * Defines the updater's single error value, a kind plus the text shown to callers, with named
 * constructors for the fixed messages and the expected-based result type that updater functions
 * return. updaterFailure wraps a kind and text straight into the failure side, so a function
 * returning any UpdateResult can return it directly.
 */
#pragma once

#include <tl/expected.hpp>

#include <string>
#include <utility>

namespace tavrel {

// The one error type of the updater. Its text is what callers, and pages, see.
class UpdaterError {
public:
    // The kind lets code tell failures apart without matching the text; some kinds, such as Shell,
    // get free text from their callers rather than one fixed message.
    enum class Kind {
        NoEndpoints,
        FileSystem,
        ManifestShape,
        NoValidRelease,
        NoAppLocation,
        BadUrl,
        Transport,
        PlatformKeyMissing,
        NoFallbackPlatform,
        DownloadRefused,
        SignatureCheck,
        Base64Text,
        SignatureText,
        TempDirDevice,
        RestoreFailed,
        HeaderName,
        HeaderValue,
        DateFormat,
        InsecureEndpoint,
        SignedVersionMismatch,
        SignedVersionMissing,
        Shell,
    };

    UpdaterError(Kind kind, std::string text) : m_kind(kind), m_text(std::move(text)) {}

    static UpdaterError noEndpoints() { return {Kind::NoEndpoints, "Updater does not have any endpoints set."}; }
    static UpdaterError noValidRelease()
    {
        return {Kind::NoValidRelease, "Could not fetch a valid release JSON from the remote"};
    }
    static UpdaterError noAppLocation()
    {
        return {Kind::NoAppLocation, "Failed to determine updater package extract path."};
    }
    static UpdaterError insecureEndpoint()
    {
        return {Kind::InsecureEndpoint, "The configured updater endpoint must use a secure protocol like `https`."};
    }
    static UpdaterError platformKeyMissing(const std::string& key)
    {
        return {Kind::PlatformKeyMissing, "the platform `" + key + "` was not found in the response `platforms` object"};
    }
    // `keys` is the list of keys tried, already written as ["a", "b"].
    static UpdaterError noFallbackPlatform(const std::string& keys)
    {
        return {Kind::NoFallbackPlatform,
                "None of the fallback platforms `" + keys + "` were found in the response `platforms` object"};
    }

    Kind kind() const { return m_kind; }
    const std::string& text() const { return m_text; }

private:
    Kind m_kind;
    std::string m_text;
};

// Success holds T, or nothing when T is void; failure holds an UpdaterError.
template<typename T>
using UpdateResult = tl::expected<T, UpdaterError>;

// Returns the unexpected wrapper rather than the error itself, so that `return
// updaterFailure(...)` converts to an UpdateResult of any value type.
inline tl::unexpected<UpdaterError> updaterFailure(UpdaterError::Kind kind, std::string text)
{
    return tl::unexpected<UpdaterError>(UpdaterError(kind, std::move(text)));
}

} // namespace tavrel
