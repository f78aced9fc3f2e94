#include "tools/release/Password.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace tavrel::release {
namespace {

Result<std::string> readFromTerminal(int terminal, const char* prompt)
{
    (void)!write(terminal, prompt, std::char_traits<char>::length(prompt));
    termios saved{};
    bool hidden = tcgetattr(terminal, &saved) == 0;
    if (hidden) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(terminal, TCSAFLUSH, &quiet);
    }
    std::string password;
    char c = 0;
    ssize_t got = 0;
    while ((got = read(terminal, &c, 1)) == 1 && c != '\n' && c != '\r')
        password += c;
    if (hidden)
        tcsetattr(terminal, TCSAFLUSH, &saved);
    (void)!write(terminal, "\n", 1);
    if (got < 0)
        return failure("cannot read the password from the terminal");
    return password;
}

} // namespace

Result<std::string> askPassword(bool confirm)
{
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
