/*
 * Gets a key password from the TAVREL_RELEASE_PASSWORD variable or else from the controlling
 * terminal /dev/tty. askPassword opens the terminal once and calls readFromTerminal once or twice.
 * readFromTerminal turns echo off around a byte-by-byte read and turns it back on afterwards.
 * While echo is off, the terminal and its earlier settings sit in the two file-scope variables,
 * and handlers for SIGINT, SIGTERM, SIGHUP and SIGQUIT are installed so that an interrupt brings
 * echo back before the process stops.
 */
#include "tools/release/Password.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace tavrel::release {
namespace {

// The terminal's settings while echo is off, so that an interrupt at the prompt can give echo back.
int hiddenTerminal = -1;
termios shownSettings{};

// Restores echo, then re-raises the signal with its default action so the process ends as that
// signal would have ended it.
void restoreEchoAndStop(int signal)
{
    if (hiddenTerminal >= 0)
        tcsetattr(hiddenTerminal, TCSAFLUSH, &shownSettings);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

Result<std::string> readFromTerminal(int terminal, const char* prompt)
{
    (void)!write(terminal, prompt, std::char_traits<char>::length(prompt));
    termios saved{};
    // tcgetattr fails when the descriptor is no terminal; the password is then read with no echo
    // change and no handlers.
    bool hidden = tcgetattr(terminal, &saved) == 0;
    if (hidden) {
        shownSettings = saved;
        hiddenTerminal = terminal;
        for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            std::signal(signal, restoreEchoAndStop);
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(terminal, TCSAFLUSH, &quiet);
    }
    std::string password;
    char c = 0;
    ssize_t got = 0;
    // Stops at a newline, a carriage return, end of input or a read error; end of input returns
    // what was read so far, and only an error fails.
    while ((got = read(terminal, &c, 1)) == 1 && c != '\n' && c != '\r')
        password += c;
    if (hidden) {
        tcsetattr(terminal, TCSAFLUSH, &saved);
        hiddenTerminal = -1;
        for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            std::signal(signal, SIG_DFL);
    }
    (void)!write(terminal, "\n", 1);
    if (got < 0)
        return failure("cannot read the password from the terminal");
    return password;
}

} // namespace

Result<std::string> askPassword(bool confirm)
{
    // The variable wins even when `confirm` is set, and no second entry is asked.
    if (const char* given = std::getenv("TAVREL_RELEASE_PASSWORD"))
        return std::string(given);
    int terminal = open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (terminal < 0)
        return failure("no password: set TAVREL_RELEASE_PASSWORD or run the tool from a terminal");
    auto password = readFromTerminal(terminal, "Password: ");
    if (password && confirm) {
        auto again = readFromTerminal(terminal, "Password (one more time): ");
        if (!again)
            password = again;
        else if (*again != *password)
            password = failure("the two passwords differ");
    }
    close(terminal);
    return password;
}

} // namespace tavrel::release
