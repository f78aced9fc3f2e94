// Update servers that misbehave, on purpose or by accident: answers that never end, that stall, that step
// down from https to http, and stored archives labelled as compressed. Each must end in an ordinary error
// (or, for the label, in a verified download), never in a hang, a crash or an unverified manifest.

#include "update/UpdateChecker.h"
#include "update/UpdateDownload.h"

#include "../support/ArchiveBuilder.h"
#include "../support/Minisign.h"
#include "../support/TestHttpServer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>

namespace tavrel::testing {
namespace {

using namespace std::chrono_literals;

// The default platform key matches checkerFor's words, linux and x86_64, and version 1.1.0 is
// above the checker's 1.0.0, so this manifest counts as an update.
std::string manifest(const std::string& platformKey = "linux-x86_64", const std::string& url = "https://dl.example/a.tar.gz")
{
    return nlohmann::json{{"version", "1.1.0"},
                          {"platforms", {{platformKey, {{"url", url}, {"signature", "c2lnbmF0dXJl"}}}}}}
        .dump();
}

// Gzip of `size` zero bytes, made by the gzip tool: a few kilobytes that unpack to as much as asked.
std::string gzipOfZeros(std::size_t size)
{
    // Runs head into gzip through a shell pipe, so the small compressed result never exists in
    // memory in its unpacked form.
    std::string command = "head -c " + std::to_string(size) + " /dev/zero | gzip -c";
    FILE* pipe = popen(command.c_str(), "r");
    std::string compressed;
    char block[4096];
    // Reads until fread returns 0 at the end of the pipe's output.
    while (std::size_t got = std::fread(block, 1, sizeof block, pipe))
        compressed.append(block, got);
    pclose(pipe);
    return compressed;
}

// insecureTransport defaults to true because TestHttpServer serves plain http unless it is given a
// certificate.
UpdateChecker checkerFor(const std::string& endpoint, bool insecureTransport = true)
{
    UpdateChecker checker;
    checker.currentVersion = *SemanticVersion::parse("1.0.0");
    checker.osWord = "linux";
    checker.archWord = "x86_64";
    checker.installerWord = "app";
    checker.appLocation = "/nowhere/tavrel-desktop";
    checker.endpoints = {endpoint};
    checker.transport.insecureTransport = insecureTransport;
    return checker;
}

// Folds the three outcomes into one string, so a test can compare against "an update" and still
// see the error text when it fails.
std::string errorOf(const UpdateResult<std::optional<AvailableUpdate>>& outcome)
{
    return outcome ? (*outcome ? "an update" : "no update") : outcome.error().text();
}

TEST(HostileServer, AManifestThatUnpacksWithoutEndIsCutOffAtTheLimit)
{
    TestHttpServer server;
    std::string bomb = gzipOfZeros(64 * 1024 * 1024);
    server.setHandler([&](const TestHttpServer::Request&) -> TestHttpServer::Reply {
        // Marked as gzip, the 64 MiB of zeros would be unpacked by the client, and checking must
        // stop once the unpacked bytes pass the 4194304-byte limit, reporting a Transport error.
        return {200, bomb, {{"Content-Type", "application/json"}, {"Content-Encoding", "gzip"}}};
    });
    auto outcome = checkForUpdate(checkerFor(server.origin() + "/latest.json"));
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().kind(), UpdaterError::Kind::Transport);
    EXPECT_NE(outcome.error().text().find("larger than the limit of 4194304 bytes"), std::string::npos)
        << outcome.error().text();
}

TEST(HostileServer, AnArchiveLargerThanTheLimitIsRefusedByItsLengthAndByItsBytes)
{
    TestHttpServer server;
    AvailableUpdate update;
    update.version = "1.1.0";
    update.downloadUrl = server.origin() + "/a.tar.gz";
    update.transport.maximumArchiveBytes = 1024 * 1024;

    // It says so in advance (and would then send its body slowly): refused on the length alone.
    server.setTrickle(16, 1s);
    server.setHandler([](const TestHttpServer::Request&) -> TestHttpServer::Reply {
        return {200, std::string(64, 'x'), {{"Content-Length", "1099511627776"}}};
    });
    auto announced = downloadUpdate(update, nullptr, nullptr);
    ASSERT_FALSE(announced);
    EXPECT_NE(announced.error().text().find("larger than the limit of 1048576 bytes"), std::string::npos)
        << announced.error().text();

    // It says nothing of its length: refused once the bytes pass the limit.
    server.setTrickle(0, 0ms);
    server.setHandler([](const TestHttpServer::Request&) -> TestHttpServer::Reply {
        // An empty Content-Length gives no usable length, so the 2 MiB body, twice the limit, has
        // to be refused by counting bytes as they arrive.
        return {200, std::string(2 * 1024 * 1024, 'x'), {{"Content-Length", ""}}};
    });
    auto unannounced = downloadUpdate(update, nullptr, nullptr);
    ASSERT_FALSE(unannounced);
    EXPECT_NE(unannounced.error().text().find("larger than the limit"), std::string::npos) << unannounced.error().text();
}

TEST(HostileServer, AStalledServerEndsTheCheckButASlowOneFinishes)
{
    TestHttpServer server;
    server.answerWith(200, manifest(), "application/json");
    UpdateChecker checker = checkerFor(server.origin() + "/latest.json");
    checker.transport.stallTime = 2s;

    // The held request never gets an answer; after stallTime of 2s the check must give up on its
    // own, and release() then lets the held connection go before the next part.
    server.setBehaviour(TestHttpServer::Behaviour::Hold);
    auto stalled = checkForUpdate(checker);
    ASSERT_FALSE(stalled);
    EXPECT_NE(stalled.error().text().find("the server stopped sending"), std::string::npos) << stalled.error().text();
    server.release();

    // About 5 KiB a second for several stall periods: slow, but alive.
    server.setBehaviour(TestHttpServer::Behaviour::Answer);
    std::string padded = manifest();
    // Inserted before the closing brace, so the JSON stays valid; at 1024 bytes every 200ms the
    // roughly 24 KiB take about five seconds, longer than the 2s stall time, while no gap between
    // pieces reaches it.
    padded.insert(padded.size() - 1, ", \"padding\": \"" + std::string(24 * 1024, 'p') + "\"");
    server.answerWith(200, padded, "application/json");
    server.setTrickle(1024, 200ms);
    EXPECT_EQ(errorOf(checkForUpdate(checker)), "an update");
}

TEST(HostileServer, RedirectsMayNotStepDownToPlainHttpUnlessInsecureTransportIsAllowed)
{
    TestCertificateAuthority authority;
    TestHttpServer secure(authority.issue("secure", "IP:127.0.0.1"));
    TestHttpServer plain;
    plain.answerWith(200, manifest("linux-x86_64", plain.origin() + "/a.tar.gz"), "application/json");
    // Every request to the https server is redirected to the same path on the plain http server.
    secure.setHandler([&](const TestHttpServer::Request& request) -> TestHttpServer::Reply {
        return {302, "", {{"Location", plain.origin() + request.target}}};
    });
    std::string ca = readFile(authority.certificate());

    // Given the test authority, the https leg itself succeeds, so the refusal can only come from
    // the step down to http, before any request reaches the plain server.
    UpdateChecker checker = checkerFor(secure.origin() + "/latest.json", false);
    checker.transport.certificateAuthorities = ca;
    auto refused = checkForUpdate(checker);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), UpdaterError::Kind::Transport);
    EXPECT_EQ(plain.requests().size(), 0u);

    AvailableUpdate update;
    update.version = "1.1.0";
    update.downloadUrl = secure.origin() + "/a.tar.gz";
    // The download uses the same transport settings and must refuse the same redirect.
    update.transport = checker.transport;
    auto download = downloadUpdate(update, nullptr, nullptr);
    ASSERT_FALSE(download);
    EXPECT_EQ(download.error().kind(), UpdaterError::Kind::Transport);
    EXPECT_EQ(plain.requests().size(), 0u);

    // Once insecure transport is allowed, the redirect is followed and the plain server's manifest
    // is read.
    checker.transport.insecureTransport = true;
    EXPECT_EQ(errorOf(checkForUpdate(checker)), "an update");
}

TEST(HostileServer, AnArchiveLabelledAsCompressedIsVerifiedAsStored)
{
    Minisign tool;
    auto archive = ArchiveBuilder::appRelease("1.1.0").build();
    TestHttpServer server;
    server.setHandler([&](const TestHttpServer::Request&) -> TestHttpServer::Reply {
        // A stored tar sent with a gzip Content-Encoding label: the download must return the bytes
        // as sent, which are the bytes that were signed.
        return {200, std::string(archive.begin(), archive.end()),
                {{"Content-Type", "application/x-tar"}, {"Content-Encoding", "gzip"}}};
    });
    AvailableUpdate update;
    update.version = "1.1.0";
    update.pubkey = tool.publicKeyText();
    // Signed over the exact archive bytes, with a trusted comment naming the version the update
    // announces.
    update.signature = tool.sign(archive, "version:1.1.0");
    update.downloadUrl = server.origin() + "/tavrel-desktop.tar.gz";

    auto downloaded = downloadUpdate(update, nullptr, nullptr);
    ASSERT_TRUE(downloaded) << downloaded.error().text();
    EXPECT_EQ(*downloaded, archive);
    // The request carried no accept-encoding header, so the client never asked for compressed
    // content.
    EXPECT_EQ(server.requests().at(0).headers.count("accept-encoding"), 0u);
}

} // namespace
} // namespace tavrel::testing
