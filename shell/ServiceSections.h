#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <string_view>

namespace tavrel {

// Per-service configuration: a service's name to the JSON value it reads when it starts. Member order
// inside a section is kept as it was written.
class ServiceSections {
public:
    void insert(std::string serviceName, nlohmann::ordered_json section)
    {
        m_sections.insert_or_assign(std::move(serviceName), std::move(section));
    }

    // The section of the named service, or null when it has none.
    const nlohmann::ordered_json* find(std::string_view serviceName) const
    {
        auto found = m_sections.find(serviceName);
        return found == m_sections.end() ? nullptr : &found->second;
    }

    std::size_t size() const { return m_sections.size(); }

private:
    std::map<std::string, nlohmann::ordered_json, std::less<>> m_sections;
};

} // namespace tavrel
