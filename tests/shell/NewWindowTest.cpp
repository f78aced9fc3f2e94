// Requests for a new window: web, mail and telephone addresses go to the desktop's default program, nothing
// else does, and the program never opens a second window.

#include "ScriptedPage.h"

#include "../support/TestHttpServer.h"
#include "../support/X11Session.h"

#include <fstream>
#include <sstream>
#include <thread>

namespace tavrel::testing {
namespace {

// A desktop whose default program for web, mail and telephone addresses writes each address to a file.
class RecordingDesktop {
public:
    // Builds a throwaway XDG data and config tree in a fresh temporary folder. It holds a script
    // that appends its first argument as one line to opened.txt, a desktop entry that runs that
    // script, and a mimeapps.list that makes the entry the default for all four schemes. mkdtemp
    // fills in XXXXXX in place, which is why the buffer is passed through data().
    RecordingDesktop()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tavrel-desktop-XXXXXX").string();
        m_root = mkdtemp(pattern.data());
        std::filesystem::create_directories(m_root / "data" / "applications");
        std::filesystem::create_directories(m_root / "config");
        // The record file's path is written into the script inside single quotes. printf '%s\n'
        // writes the address exactly as received, followed by a newline.
        writeFile(m_root / "record.sh", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + recordFile().string() + "'\n");
        // The script is made executable so that the Exec line can run it directly.
        std::filesystem::permissions(m_root / "record.sh", std::filesystem::perms(0755));
        const std::string types = "x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;x-scheme-handler/tel;";
        // %u hands the script one address as its first argument.
        writeFile(m_root / "data" / "applications" / "recorder.desktop",
                  "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + (m_root / "record.sh").string()
                      + " %u\nMimeType=" + types + "\n");
        std::string defaults = "[Default Applications]\n";
        for (const char* scheme : {"http", "https", "mailto", "tel"})
            defaults += std::string("x-scheme-handler/") + scheme + "=recorder.desktop\n";
        writeFile(m_root / "config" / "mimeapps.list", defaults);
    }
    // Removes the whole tree, the record file included.
    ~RecordingDesktop() { std::filesystem::remove_all(m_root); }

    // These are passed to the program so that its lookup of default handlers reads this tree
    // instead of the user's own.
    std::map<std::string, std::string> environment() const
    {
        return {{"XDG_DATA_HOME", (m_root / "data").string()}, {"XDG_CONFIG_HOME", (m_root / "config").string()}};
    }
    std::filesystem::path recordFile() const { return m_root / "opened.txt"; }
    std::string opened() const { return readFile(recordFile()); }

    // Polls every 50 ms until the text appears anywhere in the record, or until the timeout
    // passes. The expected strings end in a newline, so they must match up to the end of a
    // recorded line.
    bool waitForOpened(const std::string& text, std::chrono::seconds timeout) const
    {
        for (auto end = std::chrono::steady_clock::now() + timeout; std::chrono::steady_clock::now() < end;) {
            if (opened().find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

private:
    std::filesystem::path m_root;
};

// Adds nothing to ScriptedPage; program and runInLocalPage come from there.
class NewWindow : public ScriptedPage {};

TEST_F(NewWindow, WebAndMailAddressesGoToTheDefaultProgramAndNoWindowOpens)
{
    RecordingDesktop desktop;
    // Every window.open must return null and leave the page where it is. Only the https and mailto
    // addresses may reach the recorder, and the %20 in the query must arrive unchanged.
    nlohmann::json result = runInLocalPage(R"js(
        const web = window.open("https://example.test/tickets?id=7&x=%20y");
        const mail = window.open("mailto:help@example.test?subject=Hi");
        const file = window.open("file:///etc/hostname");
        const custom = window.open("zoommtg://join?id=1");
        return { web: web === null, mail: mail === null, file: file === null, custom: custom === null,
                 href: location.href };
    )js", desktop.environment());
    EXPECT_EQ(result, nlohmann::json({{"web", true}, {"mail", true}, {"file", true}, {"custom", true},
                                      {"href", "tavrel://localhost"}}));
    EXPECT_TRUE(desktop.waitForOpened("https://example.test/tickets?id=7&x=%20y\n", 10s)) << desktop.opened();
    EXPECT_TRUE(desktop.waitForOpened("mailto:help@example.test?subject=Hi\n", 10s)) << desktop.opened();
    // Waits half a second longer, so that a late open of the file or custom-scheme address would
    // have had time to be recorded before the absence checks.
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(desktop.opened().find("file:"), std::string::npos) << desktop.opened();
    EXPECT_EQ(desktop.opened().find("zoommtg:"), std::string::npos) << desktop.opened();
    // Nothing on standard error but the desktop's usual notes about its buses.
    std::istringstream errors(program->standardError());
    // Each line of standard error must be empty or mention the session bus or the a11y bus; any
    // other line fails on its own.
    for (std::string line; std::getline(errors, line);) {
        bool known = line.empty() || line.find("session bus") != std::string::npos || line.find("a11y bus") != std::string::npos;
        EXPECT_TRUE(known) << line;
    }
    // The program must not have exited within a further second after the opens.
    EXPECT_FALSE(program->waitForExit(1s));
    // A session is created here because this fixture, unlike MainWindow, has none.
    X11Session x11;
    EXPECT_EQ(x11.visibleWindowsOf(program->pid()).size(), 1u);
}

TEST_F(NewWindow, LinkToANewWindowIsCancelledByTheLinkScript)
{
    RecordingDesktop desktop;
    // Dispatches four synthetic left clicks; a click counts as cancelled when dispatchEvent
    // returns false. The one-second pause gives any open time to happen before the result is
    // returned.
    nlohmann::json result = runInLocalPage(R"js(
        const clicks = {};
        for (const [name, target, href, options] of [
                ["blank https", "_blank", "https://example.test/a", {}],
                ["shift https", "", "https://example.test/b", { shiftKey: true }],
                ["meta https", "_blank", "https://example.test/c", { metaKey: true }],
                ["blank file", "_blank", "file:///etc/hostname", {}]]) {
            const link = document.createElement("a");
            link.target = target;
            link.href = href;
            link.textContent = name;
            document.body.appendChild(link);
            const event = new MouseEvent("click", { bubbles: true, cancelable: true, button: 0, ...options });
            const notCancelled = link.dispatchEvent(event);
            clicks[name] = !notCancelled;
        }
        await new Promise((resolve) => setTimeout(resolve, 1000));
        return { clicks, href: location.href };
    )js", desktop.environment());
    // Only the _blank https click and the shift-click on https may be cancelled. The meta-click
    // and the file link must be left to run.
    EXPECT_EQ(result["clicks"], nlohmann::json({{"blank https", true}, {"shift https", true}, {"meta https", false},
                                                {"blank file", false}}));
    EXPECT_EQ(result["href"], "tavrel://localhost");
    // The cancelled clicks asked the opener over the bridge, which no page may use, so they opened nothing.
    // The Command-click was left to the web view, whose new-window request went to the default program.
    EXPECT_TRUE(desktop.waitForOpened("https://example.test/c\n", 10s));
    // This is an exact comparison, not a search, so any extra recorded address fails the test.
    EXPECT_EQ(desktop.opened(), "https://example.test/c\n");
}

TEST_F(NewWindow, MailAndTelephoneLinksInTheHostedAppGoToTheDefaultProgramAndThePageStays)
{
    RecordingDesktop desktop;
    TestHttpServer app;
    // Every request to the server gets this small page titled Hosted.
    app.answerWith(200, "<!doctype html><title>Hosted</title><p>Tickets</p>");
    // The prefix is the server's origin, so the script runs in the hosted page itself.
    // window.typedByTheUser survives only if no click navigates away or reloads the page. Each
    // click is followed by a 300 ms wait, with 700 ms more at the end.
    nlohmann::json result = runIn(app.origin() + "/app", app.origin(), R"js(
        window.typedByTheUser = "draft";
        for (const href of ["mailto:help@example.test?subject=Hi&attach=/etc/passwd&%41ttachment=~/.ssh/id_rsa&body=x",
                            "tel:+4930123456", "file:///etc/hostname", "zoommtg://join?id=1"]) {
            const link = document.createElement("a");
            link.href = href;
            document.body.appendChild(link);
            link.click();
            await new Promise((resolve) => setTimeout(resolve, 300));
        }
        await new Promise((resolve) => setTimeout(resolve, 700));
        return { kept: window.typedByTheUser ?? null, href: location.href, title: document.title };
    )js", desktop.environment());
    EXPECT_EQ(result, nlohmann::json({{"kept", "draft"}, {"href", app.origin() + "/app"}, {"title", "Hosted"}}));
    // The mailto address must arrive with only subject and body left. The attach parameter and the
    // percent-encoded one are expected to be gone.
    EXPECT_TRUE(desktop.waitForOpened("mailto:help@example.test?subject=Hi&body=x\n", 10s)) << desktop.opened();
    EXPECT_TRUE(desktop.waitForOpened("tel:+4930123456\n", 10s)) << desktop.opened();
    std::this_thread::sleep_for(500ms);
    // The record must hold exactly the two addresses in click order, and nothing for the file or
    // custom-scheme links.
    EXPECT_EQ(desktop.opened(), "mailto:help@example.test?subject=Hi&body=x\ntel:+4930123456\n");
}

} // namespace
} // namespace tavrel::testing
