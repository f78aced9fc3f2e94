#pragma once

#include "base/Result.h"
#include "tools/release/MinisignKeys.h"

#include <filesystem>
#include <string>

namespace tavrel::release {

// The four-line minisign signature file of a release archive. The signature covers the BLAKE2b-512 digest
// of the file (minisign's default, "prehashed"); the trusted comment is signed with it and reads
// "timestamp:<seconds>\tfile:<name>\tversion:<version>", followed by any extra tab-separated fields.
struct SignatureRequest {
    std::filesystem::path file;
    std::string version;          // a semantic version; written canonically, without a leading "v"
    std::string extraComment;     // further trusted fields, or empty
    std::int64_t timestamp = 0;   // seconds since 1970
};

Result<std::string> signRelease(const KeyPair& keys, const SignatureRequest& request);

// The trusted comment alone, checked: the version parses, and the extra fields hold no line break and no
// second "version:" field.
Result<std::string> trustedComment(const SignatureRequest& request);

// The "version:" field of a signature file's trusted comment, or an error when the file has none.
Result<std::string> signedVersionOf(const std::string& signatureFile);

} // namespace tavrel::release
