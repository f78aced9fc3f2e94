/*
 * Checks UpdaterSettings::read against JSON updater sections. The first test shows that every flag
 * can be given in either kebab-case or camelCase, that flags default to false, and that a missing
 * endpoints list is allowed. The second test lists sections that must be refused, each with the
 * start of the expected error text: a missing pubkey, a non-https endpoint while insecure
 * transport is off, an unparsable URL and values of the wrong JSON type.
 */
#include "update/UpdaterSettings.h"

#include <gtest/gtest.h>

namespace tavrel {
namespace {

using Json = nlohmann::ordered_json;

TEST(UpdaterSettings, ReadsBothKeyFormsAndDefaults)
{
    // Only endpoints and pubkey are given, so all five flags must come out false.
    auto defaults = UpdaterSettings::read(Json{{"endpoints", {"https://updates.example/latest.json"}}, {"pubkey", "KEY"}});
    ASSERT_TRUE(defaults) << defaults.error().text();
    EXPECT_EQ(defaults->endpoints, (std::vector<std::string>{"https://updates.example/latest.json"}));
    EXPECT_EQ(defaults->pubkey, "KEY");
    EXPECT_FALSE(defaults->allowDowngrades || defaults->requireSignedVersion || defaults->dangerousAcceptInvalidCerts
                 || defaults->dangerousAcceptInvalidHostnames || defaults->dangerousInsecureTransportProtocol);

    // Every flag here uses its kebab-case spelling. The http endpoint is accepted only because
    // insecure transport is turned on, and the unrelated "windows" subsection must not make the
    // read fail.
    auto kebab = UpdaterSettings::read(Json{{"endpoints", {"http://127.0.0.1:1/m"}},
                                            {"pubkey", "KEY"},
                                            {"dangerous-insecure-transport-protocol", true},
                                            {"dangerous-accept-invalid-certs", true},
                                            {"dangerous-accept-invalid-hostnames", true},
                                            {"require-signed-version", true},
                                            {"allow-downgrades", true},
                                            {"windows", {{"installMode", "passive"}}}});
    ASSERT_TRUE(kebab) << kebab.error().text();
    EXPECT_TRUE(kebab->dangerousInsecureTransportProtocol && kebab->dangerousAcceptInvalidCerts
                && kebab->dangerousAcceptInvalidHostnames && kebab->requireSignedVersion && kebab->allowDowngrades);

    // The camelCase spellings set the same fields. With no endpoints key the list comes back empty
    // instead of being reported as missing.
    auto camel = UpdaterSettings::read(Json{{"pubkey", "KEY"}, {"allowDowngrades", true}, {"requireSignedVersion", true}});
    ASSERT_TRUE(camel) << camel.error().text();
    EXPECT_TRUE(camel->allowDowngrades && camel->requireSignedVersion);
    EXPECT_TRUE(camel->endpoints.empty());
}

TEST(UpdaterSettings, RefusesWhatCannotBeUsed)
{
    // An empty message marks a section that must be accepted. Otherwise the read must fail and its
    // error text must begin with this prefix.
    struct Case {
        Json section;
        std::string_view message; // the start of the message
    };
    // A single non-https endpoint fails the whole list even when another entry is https. An
    // explicit false for insecure transport behaves like leaving it out, and endpoints given as a
    // bare string rather than an array is a type error.
    const Case cases[] = {
        {Json{{"endpoints", {"https://a.example/m"}}}, "missing field `pubkey`"},
        {Json{{"endpoints", {"http://a.example/m"}}, {"pubkey", "KEY"}},
         "The configured updater endpoint must use a secure protocol like `https`."},
        {Json{{"endpoints", {"https://a.example/m", "ftp://a.example/m"}}, {"pubkey", "KEY"}},
         "The configured updater endpoint must use a secure protocol like `https`."},
        {Json{{"endpoints", {"https://a.example/m"}}, {"pubkey", "KEY"}, {"dangerousInsecureTransportProtocol", false}},
         ""},
        {Json{{"endpoints", {"not a url"}}, {"pubkey", "KEY"}}, "invalid value: \"not a url\""},
        {Json{{"endpoints", "https://a.example/m"}, {"pubkey", "KEY"}}, "invalid type: string"},
        {Json{{"endpoints", {42}}, {"pubkey", "KEY"}}, "invalid type: integer `42`"},
        {Json{{"pubkey", 7}}, "invalid type: integer `7`"},
        {Json{{"pubkey", "KEY"}, {"allowDowngrades", "yes"}}, "invalid type: string \"yes\""},
    };
    for (const auto& c : cases) {
        auto settings = UpdaterSettings::read(c.section);
        if (c.message.empty()) {
            EXPECT_TRUE(settings) << c.section.dump();
            continue;
        }
        // ASSERT ends the test at the first section that is wrongly accepted, so error() below is
        // only read from a failed result.
        ASSERT_FALSE(settings) << c.section.dump();
        EXPECT_TRUE(settings.error().text().starts_with(c.message)) << settings.error().text();
    }
    // With insecure transport allowed, plain http is fine.
    EXPECT_TRUE(UpdaterSettings::read(Json{{"endpoints", {"http://a.example/m"}},
                                          {"pubkey", "KEY"},
                                          {"dangerousInsecureTransportProtocol", true}}));
}

} // namespace
} // namespace tavrel
