/*
 * A plain record of the program's identity and version, with no behaviour of its own.
 */
#pragma once

#include "base/SemanticVersion.h"

#include <string>

namespace tavrel {

struct PackageIdentity {
    std::string name;
    SemanticVersion version;
    std::string authors;
    std::string description;
    std::string packageName;
};

} // namespace tavrel
