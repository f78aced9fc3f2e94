#pragma once

namespace tavrel {

// What pages may call over the bridge. Deny by default: with no grants, every call is refused.
class AccessPolicy {
public:
    AccessPolicy() = default;
};

} // namespace tavrel
