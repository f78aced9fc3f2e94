#pragma once

#include "../support/Minisign.h"
#include "../support/TestHttpServer.h"
#include "../support/TestProcess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace tavrel::testing {

using namespace std::chrono_literals;

// Runs the program through the test host with a script that runs in one of its pages.
class ScriptedPage : public ::testing::Test {
protected:
    // Starts the program; the script will run in the first loaded page whose address starts with `prefix`.
    void start(const std::string& appUrl, const std::string& prefix, const std::string& script,
               std::map<std::string, std::string> environment = {})
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tavrel-script-XXXXXX").string();
        int descriptor = mkstemp(pattern.data());
        close(descriptor);
        writeFile(pattern, script);
        scriptFile = pattern;
        program = std::make_unique<TestProcess>(TAVREL_SHELL_TEST_HOST,
                                                std::vector<std::string>{"run-script", appUrl, prefix, pattern},
                                                std::move(environment));
    }

    void TearDown() override
    {
        if (!scriptFile.empty())
            std::filesystem::remove(scriptFile);
    }

    // Runs the script as above and returns its result.
    nlohmann::json runIn(const std::string& appUrl, const std::string& prefix, const std::string& script,
                         std::map<std::string, std::string> environment = {})
    {
        start(appUrl, prefix, script, std::move(environment));
        bool done = program->waitForOutput("result: ", 60s) || program->waitForOutput("script failed", 1s);
        EXPECT_TRUE(done) << program->standardOutput() << program->standardError();
        std::string output = program->standardOutput();
        auto start = output.find("result: ");
        if (start == std::string::npos) {
            ADD_FAILURE() << output;
            return nullptr;
        }
        return nlohmann::json::parse(output.substr(start + 8, output.find('\n', start) - start - 8));
    }

    // The boot page stays on screen (the app address refuses connections), so scripts run in a local page.
    static std::string offlineAppUrl()
    {
        return "http://127.0.0.1:" + std::to_string(TestHttpServer::refusingPort()) + "/app";
    }
    nlohmann::json runInLocalPage(const std::string& script, std::map<std::string, std::string> environment = {})
    {
        return runIn(offlineAppUrl(), "tavrel://localhost", script, std::move(environment));
    }

    std::unique_ptr<TestProcess> program;
    std::string scriptFile;
};

} // namespace tavrel::testing
