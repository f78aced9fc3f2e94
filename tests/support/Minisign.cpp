/*
 * Drives the minisign command-line tool for tests. The constructor makes a key pair in a private
 * temporary folder that lives as long as the object; sign writes the bytes to a file there and has
 * the tool sign them. Keys and signatures are returned as base64 of the tool's whole files, and
 * readFile and writeFile are whole-file helpers shared with the tests.
 */
#include "Minisign.h"

#include <fstream>
#include <iterator>
#include <sodium.h>
#include <stdexcept>

namespace tavrel::testing {

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    // A missing file yields an empty string, since the failed stream supplies no characters.
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void writeFile(const std::filesystem::path& path, const std::string& contents)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
}

Minisign::Minisign()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tavrel-minisign-XXXXXX").string();
    m_folder = mkdtemp(pattern.data());
    // -W makes a key with no password, so later signing needs no input; the tool's output is
    // discarded and only its exit status is checked.
    std::string command = "minisign -G -W -p '" + (m_folder / "key.pub").string() + "' -s '"
        + (m_folder / "key.key").string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("minisign could not make a key pair");
}

Minisign::~Minisign()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

std::string Minisign::publicKeyText() const
{
    // Encodes the entire public key file, comment line included.
    return base64(readFile(m_folder / "key.pub"));
}

std::string Minisign::sign(const std::vector<std::uint8_t>& bytes, const std::string& trustedComment, bool legacy) const
{
    // Each call overwrites the same message and signature files, so signing calls on one object
    // must not overlap.
    auto file = m_folder / "archive.tar.gz";
    writeFile(file, std::string(bytes.begin(), bytes.end()));
    std::string quoted;
    for (char c : trustedComment)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    // -l asks for the legacy signature format; stdin from /dev/null keeps the tool from waiting
    // for input.
    std::string command = "minisign -S " + std::string(legacy ? "-l " : "") + "-s '" + (m_folder / "key.key").string()
        + "' -m '" + file.string() + "' -t '" + quoted + "' -x '" + (m_folder / "archive.minisig").string()
        + "' >/dev/null 2>&1 </dev/null";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("minisign could not sign");
    return base64(readFile(m_folder / "archive.minisig"));
}

std::string Minisign::base64(const std::string& bytes)
{
    // The encoded length includes room for the terminating NUL, so the text is cut at the first
    // NUL after encoding.
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.find('\0'));
    return text;
}

std::string Minisign::unbase64(const std::string& text)
{
    // Decoding never yields more bytes than text characters, so text.size() bytes suffice; CR and
    // LF are skipped and length gives the real size.
    std::string bytes(text.size(), '\0');
    std::size_t length = 0;
    sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(), "\r\n",
                      &length, nullptr, sodium_base64_VARIANT_ORIGINAL);
    bytes.resize(length);
    return bytes;
}

} // namespace tavrel::testing
