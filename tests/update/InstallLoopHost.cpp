// Installs two releases in turn, for ever, so that a test can kill it at any moment of an installation.
//
//   install-loop-host <app folder> <first archive> <second archive>

#include "update/UpdateInstaller.h"

#include <cstdio>
#include <fstream>
#include <iterator>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <app> <archive> <archive>\n", argv[0]);
        return 2;
    }
    std::vector<std::vector<std::uint8_t>> archives;
    for (int i = 2; i < 4; ++i) {
        std::ifstream file(argv[i], std::ios::binary);
        archives.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    tavrel::InstallerSystem system = tavrel::InstallerSystem::real(nullptr);
    for (std::size_t round = 0;; ++round) {
        auto installed = tavrel::installArchive(argv[1], archives[round % 2], system);
        if (!installed) {
            std::fprintf(stderr, "installation failed: %s\n", installed.error().text().c_str());
            return 1;
        }
    }
}
