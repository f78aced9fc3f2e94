// Any public key, signature and archive: verified or refused, never a crash. The input is the three texts
// separated by NUL bytes, the way the seeds are written.

#include "update/SignatureVerifier.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t first = input.find('\0');
    std::size_t second = first == std::string_view::npos ? first : input.find('\0', first + 1);
    if (second == std::string_view::npos)
        return 0;
    tavrel::SignatureCheckRequest request{std::string(input.substr(0, first)),
                                          std::string(input.substr(first + 1, second - first - 1)), "1.2.0",
                                          (size & 1) != 0};
    auto archive = input.substr(second + 1);
    (void)tavrel::verifyUpdateSignature(
        request, std::span(reinterpret_cast<const std::uint8_t*>(archive.data()), archive.size()));
    return 0;
}
