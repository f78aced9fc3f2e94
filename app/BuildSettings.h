#pragma once

#include <string_view>

// The build-time settings (see README.md). They are defined in a source file that CMake writes for each
// build of the program, so that builds with other settings share every other object.
namespace tavrel::build_settings {

// The program's version, a semantic version.
extern const std::string_view version;
extern const std::string_view updateEndpoint;
// Base64 of the minisign public key file that releases are verified against.
extern const std::string_view updatePublicKey;
// PEM certificates of the authorities the update server must chain to; empty means the system's trust store.
extern const std::string_view updateCertificateAuthorities;

} // namespace tavrel::build_settings
