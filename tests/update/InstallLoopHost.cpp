// Installs two releases in turn, for ever, so that a test can kill it at any moment of an installation.
//
//   install-loop-host [--once] [--move] <app folder> <first archive> <second archive>
//
// --move takes away the atomic exchange, as on a file system without it, and makes renames slow; --once installs the second
// archive once and ends (for tracing one installation).

#include "update/UpdateInstaller.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

int main(int argc, char** argv)
{
    bool once = false, move = false;
    int first = 1;
    for (; first < argc && std::strncmp(argv[first], "--", 2) == 0; ++first) {
        once |= std::strcmp(argv[first], "--once") == 0;
        move |= std::strcmp(argv[first], "--move") == 0;
    }
    if (argc - first != 3) {
        std::fprintf(stderr, "usage: %s [--once] [--move] <app> <archive> <archive>\n", argv[0]);
        return 2;
    }
    std::vector<std::vector<std::uint8_t>> archives;
    for (int i = first + 1; i < argc; ++i) {
        std::ifstream file(argv[i], std::ios::binary);
        archives.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    tavrel::InstallerSystem system = tavrel::InstallerSystem::real(nullptr);
    if (move) {
        system.exchange = [](const auto&, const auto&) { return std::make_error_code(std::errc::invalid_argument); };
        // A slow file system: each rename takes a while, so that kills land between the two as well.
        system.rename = [rename = system.rename](const auto& from, const auto& to) {
            auto error = rename(from, to);
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
            return error;
        };
    }
    for (std::size_t round = once ? 1 : 0;; ++round) {
        auto installed = tavrel::installArchive(argv[first], archives[round % 2], system);
        if (!installed) {
            std::fprintf(stderr, "installation failed: %s\n", installed.error().text().c_str());
            return 1;
        }
        if (once)
            return 0;
    }
}
