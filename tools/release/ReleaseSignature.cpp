/*
 * Makes and reads minisign signature files. signRelease builds the trusted comment with
 * trustedComment and hashes the file with digestOfFile. It signs that digest with the secret key,
 * then signs the resulting signature together with the comment. signedVersionOf reads the
 * "version:" field back out of such a file. Both sides use splitFields to break the tab-separated
 * comment apart.
 */
#include "tools/release/ReleaseSignature.h"

#include "base/SemanticVersion.h"
#include "tools/release/Base64.h"

#include <sodium.h>

#include <array>
#include <fstream>
#include <vector>

namespace tavrel::release {
namespace {

Result<std::array<std::uint8_t, 64>> digestOfFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return failure("cannot read " + path.string());
    crypto_generichash_state state;
    // With no key and a 64-byte output, this is plain BLAKE2b-512, the digest minisign signs for
    // prehashed signatures.
    crypto_generichash_init(&state, nullptr, 0, 64);
    std::vector<char> block(1 << 16);
    // A final partial block makes read fail at end of file while gcount is still above zero, so
    // the body runs once more for it and then breaks.
    while (file.read(block.data(), static_cast<std::streamsize>(block.size())) || file.gcount() > 0) {
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(block.data()),
                                  static_cast<unsigned long long>(file.gcount()));
        if (!file)
            break;
    }
    // bad() marks a real read error, unlike the end-of-file and fail bits the loop stops on.
    if (file.bad())
        return failure("cannot read " + path.string());
    std::array<std::uint8_t, 64> digest{};
    crypto_generichash_final(&state, digest.data(), digest.size());
    return digest;
}

std::vector<std::string> splitFields(const std::string& text)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    // Every tab ends a field: "a\tb" gives two fields, "a\t" gives "a" and an empty field, and an
    // empty text gives one empty field.
    for (std::size_t tab; (tab = text.find('\t', start)) != std::string::npos; start = tab + 1)
        fields.push_back(text.substr(start, tab - start));
    fields.push_back(text.substr(start));
    return fields;
}

} // namespace

Result<std::string> trustedComment(const SignatureRequest& request)
{
    std::string version = request.version;
    if (!version.empty() && version.front() == 'v')
        version.erase(0, 1);
    auto parsed = SemanticVersion::parse(version);
    if (!parsed)
        return failure("the release version \"" + request.version + "\" is not a semantic version: " + parsed.error().text());
    if (request.extraComment.find_first_of("\r\n") != std::string::npos)
        return failure("the trusted comment may not hold a line break");
    // Refusing a second "version:" field means signedVersionOf, which takes the first such field,
    // always finds the one written here.
    if (!request.extraComment.empty())
        for (const auto& field : splitFields(request.extraComment))
            if (field.rfind("version:", 0) == 0)
                return failure("the trusted comment names the version already; give it with --version alone");
    std::string name = request.file.filename().string();
    if (name.find_first_of("\t\r\n") != std::string::npos)
        return failure("the file name holds a tab or a line break, which a trusted comment cannot carry");
    std::string comment = "timestamp:" + std::to_string(request.timestamp) + "\tfile:" + name + "\tversion:"
                        + parsed->toString();
    if (!request.extraComment.empty())
        comment += "\t" + request.extraComment;
    return comment;
}

Result<std::string> signRelease(const KeyPair& keys, const SignatureRequest& request)
{
    std::string comment = TRY(trustedComment(request));
    auto digest = TRY(digestOfFile(request.file));

    // "ED" marks a signature over the BLAKE2b digest in minisign's format; the key id follows it,
    // then the 64-byte signature.
    std::vector<std::uint8_t> signatureLine{'E', 'D'};
    signatureLine.insert(signatureLine.end(), keys.keyId.begin(), keys.keyId.end());
    std::array<std::uint8_t, 64> signature{};
    crypto_sign_detached(signature.data(), nullptr, digest.data(), digest.size(), keys.secretKey.data());
    signatureLine.insert(signatureLine.end(), signature.begin(), signature.end());

    // The global signature binds the trusted comment to the file's signature.
    std::vector<std::uint8_t> global(signature.begin(), signature.end());
    global.insert(global.end(), comment.begin(), comment.end());
    std::array<std::uint8_t, 64> globalSignature{};
    crypto_sign_detached(globalSignature.data(), nullptr, global.data(), global.size(), keys.secretKey.data());

    // Four lines: the untrusted comment, the signature line, the trusted comment and the global
    // signature.
    return "untrusted comment: signature from tavrel-release secret key\n" + toBase64(signatureLine) + "\n"
         + "trusted comment: " + comment + "\n" + toBase64(globalSignature) + "\n";
}

Result<std::string> signedVersionOf(const std::string& signatureFile)
{
    static constexpr std::string_view prefix = "trusted comment: ";
    std::size_t at = signatureFile.find(std::string("\n") + std::string(prefix));
    if (signatureFile.rfind("untrusted comment:", 0) != 0 || at == std::string::npos)
        return failure("not a minisign signature file: it has no \"trusted comment:\" line");
    at += 1 + prefix.size();
    // When no newline follows, find gives npos and substr takes the rest of the text.
    std::string comment = signatureFile.substr(at, signatureFile.find('\n', at) - at);
    if (!comment.empty() && comment.back() == '\r')
        comment.pop_back();
    for (const auto& field : splitFields(comment))
        if (field.rfind("version:", 0) == 0)
            return field.substr(8);
    return failure("the signature's trusted comment names no version (sign with --version)");
}

} // namespace tavrel::release
