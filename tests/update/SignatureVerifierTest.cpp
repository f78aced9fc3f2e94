// Signatures made by Debian's minisign tool, accepted or refused as releases need.

#include "update/SignatureVerifier.h"

#include "../support/Minisign.h"

#include <gtest/gtest.h>

namespace tavrel {
namespace {

using testing::Minisign;

// A fixed 4096-byte archive whose byte i is (i * 31 + 7) mod 256, so every run signs and checks
// the same content. For example, byte 0 is 7 and byte 1 is 38.
const std::vector<std::uint8_t> archive = [] {
    std::vector<std::uint8_t> bytes(4096);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 31 + 7);
    return bytes;
}();

// Reduces a result to "ok" or to its error text, so one string comparison covers both accepted and
// refused cases.
std::string outcome(const UpdateResult<void>& result)
{
    return result ? "ok" : result.error().text();
}

// The exact text expected when the trusted comment names 1.2.0 but the announced version is 1.3.0.
const std::string mismatch12and13 = "The update was signed for version 1.2.0 but the update endpoint announced version "
                                    "1.3.0. The endpoint response may have been tampered with to force installing a "
                                    "different release.";
// The exact text expected when requireSignedVersion is set and the trusted comment carries no
// version field.
const std::string missingVersion = "The update signature does not specify the version it was signed for, which "
                                   "`requireSignedVersion` requires. Re-sign and re-publish this release, or disable "
                                   "`requireSignedVersion`.";

TEST(SignatureVerifier, AcceptsWhatTheReleaseToolSignsForTheAnnouncedVersion)
{
    Minisign tool;
    struct Case {
        std::string trustedComment;
        bool legacy;
        std::string announced;
        bool requireSignedVersion;
        std::string expected;
    };
    // Trusted-comment fields are tab-separated in any order. A leading v on the signed version
    // still matches 1.2.0. Build metadata makes 1.2.0+build.7 differ from 1.2.0. A non-semantic
    // version such as nightly matches when the text is equal. A comment without a version passes
    // unless requireSignedVersion is set, for both the legacy and the current signature form.
    const Case cases[] = {
        {"version:1.2.0", false, "1.2.0", false, "ok"},
        {"version:1.2.0", true, "1.2.0", true, "ok"},
        {"file:Tavrel.app.tar.gz\tversion:1.2.0", false, "1.2.0", true, "ok"},
        {"file:Tavrel.app.tar.gz\tversion:1.2.0", false, "1.3.0", false, mismatch12and13},
        {"version:v1.2.0", false, "1.2.0", true, "ok"},
        {"version:1.2.0+build.7", false, "1.2.0", false,
         "The update was signed for version 1.2.0+build.7 but the update endpoint announced version 1.2.0. The endpoint "
         "response may have been tampered with to force installing a different release."},
        {"version:nightly\tfile:x", false, "nightly", false, "ok"},
        {"timestamp:1700000000\tfile:Tavrel.app.tar.gz", false, "1.2.0", false, "ok"},
        {"timestamp:1700000000\tfile:Tavrel.app.tar.gz", true, "1.2.0", true, missingVersion},
    };
    for (const auto& c : cases) {
        std::string signature = tool.sign(archive, c.trustedComment, c.legacy);
        // The request fields are, in order: public key text, signature, announced version and
        // requireSignedVersion.
        auto result = verifyUpdateSignature({tool.publicKeyText(), signature, c.announced, c.requireSignedVersion}, archive);
        EXPECT_EQ(outcome(result), c.expected) << c.trustedComment << (c.legacy ? " (legacy)" : "");
    }
}

// Replaces one line of a base64-encoded minisign file.
std::string withLine(const std::string& fileBase64, std::size_t index, const std::string& line)
{
    // The signature file is base64 of newline-separated lines. Index 1 is the signature line and
    // index 2 the trusted comment line, as the tamper cases use them.
    std::string text = Minisign::unbase64(fileBase64);
    std::vector<std::string> lines;
    // The loop stops only because the decoded file ends in a newline: on a last line without one,
    // end would stay npos, and end + 1 wraps to 0.
    for (std::size_t start = 0, end; start < text.size(); start = end + 1) {
        end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
    }
    lines[index] = line;
    std::string joined;
    for (const auto& l : lines)
        joined += l + "\n";
    return Minisign::base64(joined);
}

TEST(SignatureVerifier, RefusesTamperedInput)
{
    Minisign tool, otherTool;
    const std::string key = tool.publicKeyText();
    // Takes the second line of the decoded signature file, which is itself base64. Decoding it
    // again gives the raw signature blob.
    const std::string signature = tool.sign(archive, "version:1.2.0");
    std::vector<std::uint8_t> flipped = archive;
    flipped[100] ^= 0x01;
    std::string line2 = Minisign::unbase64(signature);
    line2 = line2.substr(line2.find('\n') + 1);
    line2 = line2.substr(0, line2.find('\n'));
    std::string wrongTag = Minisign::unbase64(line2);
    // Changing byte 1 of the blob gives a tag the verifier reports as an unsupported algorithm.
    wrongTag[1] = 'X';

    struct Case {
        std::string name;
        std::string key;
        std::string signature;
        std::vector<std::uint8_t> bytes;
        UpdaterError::Kind kind;
        std::string text; // empty: any text of that kind
    };
    // Each case damages one input. A different key, a flipped archive bit, an edited trusted
    // comment, an altered tag and truncated data must all fail as SignatureCheck. Bad base64 and
    // non-UTF-8 key text fail earlier, with their own kinds.
    const Case cases[] = {
        {"another key", otherTool.publicKeyText(), signature, archive, UpdaterError::Kind::SignatureCheck,
         "The signature was created with a different key than the one provided"},
        {"one flipped archive byte", key, signature, flipped, UpdaterError::Kind::SignatureCheck,
         "The signature verification failed"},
        {"an edited trusted comment", key, withLine(signature, 2, "trusted comment: version:9.9.9"), archive,
         UpdaterError::Kind::SignatureCheck, "The signature verification failed"},
        {"another algorithm", key, withLine(signature, 1, Minisign::base64(wrongTag)), archive,
         UpdaterError::Kind::SignatureCheck, "This signature algorithm is not supported by this implementation"},
        {"a cut signature line", key, withLine(signature, 1, line2.substr(0, 40)), archive,
         UpdaterError::Kind::SignatureCheck, "Invalid encoding in minisign data"},
        {"a key of one line", Minisign::base64("untrusted comment: key\n"), signature, archive,
         UpdaterError::Kind::SignatureCheck, "Invalid encoding in minisign data"},
        {"bad base64", key, "not*base64!", archive, UpdaterError::Kind::Base64Text, ""},
        {"a key text that is not UTF-8", Minisign::base64("\xFF\xFE\n\xC3\n"), signature, archive,
         UpdaterError::Kind::SignatureText, ""},
    };
    for (const auto& c : cases) {
        auto result = verifyUpdateSignature({c.key, c.signature, "1.2.0", false}, c.bytes);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error().kind(), c.kind) << c.name << ": " << result.error().text();
        // An empty expected text checks only the kind, for the Base64Text and SignatureText cases.
        if (!c.text.empty()) {
            EXPECT_EQ(result.error().text(), c.text) << c.name;
        }
    }
}

} // namespace
} // namespace tavrel
