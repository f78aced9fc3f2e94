#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace tavrel {

// A native object handed to a page by number (a downloaded update, for example).
class Resource {
public:
    virtual ~Resource() = default;
};

// The resources one web view holds, under numeric ids that are never reused during the run.
class ResourceTable {
public:
    std::uint32_t add(std::shared_ptr<Resource> resource)
    {
        std::lock_guard lock(m_mutex);
        std::uint32_t id = m_nextId++;
        m_resources.emplace(id, std::move(resource));
        return id;
    }

    template<typename T>
    std::shared_ptr<T> get(std::uint32_t id) const
    {
        std::lock_guard lock(m_mutex);
        auto found = m_resources.find(id);
        return found == m_resources.end() ? nullptr : std::dynamic_pointer_cast<T>(found->second);
    }

    // Drops the resource; false when the id names none.
    bool close(std::uint32_t id)
    {
        std::lock_guard lock(m_mutex);
        return m_resources.erase(id) == 1;
    }

    static std::string invalidIdText(std::uint64_t id) { return "The resource id " + std::to_string(id) + " is invalid."; }

private:
    mutable std::mutex m_mutex;
    std::uint32_t m_nextId = 1;
    std::map<std::uint32_t, std::shared_ptr<Resource>> m_resources;
};

} // namespace tavrel
