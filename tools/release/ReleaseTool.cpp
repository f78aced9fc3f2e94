// tavrel-release: makes signed releases of the installed app folder. Its flags follow the minisign tool's
// where the two overlap (-p, -s, -W, -m, -x, -t), and what it writes is read by minisign and by the updater.

#include "base/DateTime.h"
#include "tools/release/MinisignKeys.h"
#include "tools/release/OutputFile.h"
#include "tools/release/Password.h"
#include "tools/release/ReleaseArchive.h"
#include "tools/release/ReleaseManifestWriter.h"
#include "tools/release/ReleaseSignature.h"

#include <sodium.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace tavrel::release {
namespace {

// Printed to standard output on -h or --help, and to standard error when there are no arguments or
// the command is unknown.
constexpr const char* usage =
    "Usage:\n"
    "  tavrel-release keygen -p PUB -s SEC [-W] [-f]\n"
    "      a key pair; the secret key is encrypted with a password unless -W (from the terminal or\n"
    "      TAVREL_RELEASE_PASSWORD); -f replaces existing files\n"
    "  tavrel-release pack APP_FOLDER -o OUT.tar.gz\n"
    "      a reproducible archive of an installed app folder (times from SOURCE_DATE_EPOCH when set)\n"
    "  tavrel-release sign -s SEC -m FILE --version V [-x SIG] [-t COMMENT]\n"
    "      a minisign signature of FILE (default SIG: FILE.minisig) whose trusted comment names the version;\n"
    "      COMMENT adds tab-separated fields to it\n"
    "  tavrel-release manifest --version V -o OUT [--notes TEXT | --notes-file FILE] [--pub-date DATE]\n"
    "                          [--target T] --url URL -x SIG [[--target T] --url URL -x SIG]...\n"
    "      the release manifest; each --url and -x pair is one platform (T, default linux-x86_64)\n";

// Text that held a secret (a password, a key file) is wiped when it goes.
struct Secret {
    std::string text;
    Secret() = default;
    // Copying is deleted, so a Secret cannot be duplicated into a second object whose text would
    // also need wiping.
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    // Zeroes the bytes up to size() before the string releases them.
    ~Secret() { sodium_memzero(text.data(), text.size()); }
};

// Wipes a key pair's secret half on every way out of a command.
class WipeOnExit {
public:
    explicit WipeOnExit(KeyPair& keys) : m_keys(keys) {}
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;
    // Holds a reference, so the key pair must outlive it. Declaring it right after the keys makes
    // it run before their destructor on every return.
    ~WipeOnExit() { sodium_memzero(m_keys.secretKey.data(), m_keys.secretKey.size()); }

private:
    KeyPair& m_keys;
};

// Options of one command: flags that take a value, flags that do not, and the words that are neither.
struct Options {
    // A multimap so that the manifest's repeatable flags keep every value; readOptions refuses a
    // second value for any other flag.
    std::multimap<std::string, std::string> values;
    std::vector<std::string> switches;
    std::vector<std::string> words;
    // The value flags in the order they were given, for the manifest's platform groups.
    std::vector<std::pair<std::string, std::string>> ordered;

    // For the flags asked about here, readOptions admits one value only, so the element found is
    // that value.
    std::optional<std::string> value(const std::string& flag) const
    {
        auto found = values.find(flag);
        return found == values.end() ? std::nullopt : std::optional(found->second);
    }
    bool has(const std::string& flag) const
    {
        return std::find(switches.begin(), switches.end(), flag) != switches.end();
    }
};

// `repeatable` flags may be given more than once (the manifest's platform groups); any other flag given
// twice is a mistake, since only one of its values could count.
Result<Options> readOptions(const std::vector<std::string>& arguments, const std::vector<std::string>& valueFlags,
                            const std::vector<std::string>& switchFlags, const std::vector<std::string>& repeatable = {})
{
    Options options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A value flag takes the next argument whatever it looks like: "-t -x" makes "-x" the
        // comment.
        if (std::find(valueFlags.begin(), valueFlags.end(), argument) != valueFlags.end()) {
            if (i + 1 == arguments.size())
                return failure(argument + " needs a value");
            if (options.values.count(argument) && std::find(repeatable.begin(), repeatable.end(), argument) == repeatable.end())
                return failure(argument + " is given twice");
            options.values.emplace(argument, arguments[i + 1]);
            // The ++i skips the value just consumed, in addition to the loop's own step.
            options.ordered.emplace_back(argument, arguments[++i]);
        } else if (std::find(switchFlags.begin(), switchFlags.end(), argument) != switchFlags.end()) {
            options.switches.push_back(argument);
        } else if (argument.size() > 1 && argument.front() == '-') {
            return failure("unknown option " + argument);
        } else {
            options.words.push_back(argument);
        }
    }
    return options;
}

Result<std::string> required(const Options& options, const std::string& flag)
{
    if (auto value = options.value(flag))
        return *value;
    return failure("missing " + flag);
}

Result<std::string> readWholeFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream contents;
    if (!file || !(contents << file.rdbuf()))
        return failure("cannot read " + path);
    return contents.str();
}

// SOURCE_DATE_EPOCH when it is set (reproducible builds), else now.
Result<std::int64_t> releaseTime()
{
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    // Without the variable, the current clock time is used.
    if (!epoch)
        return static_cast<std::int64_t>(std::time(nullptr));
    char* end = nullptr;
    errno = 0;
    long long value = std::strtoll(epoch, &end, 10);
    // Up to the last second of the year 9999, which every archive and date format here can still write.
    if (*epoch == '\0' || *end != '\0' || errno == ERANGE || value < 0 || value > 253402300799LL)
        return failure(std::string("SOURCE_DATE_EPOCH is not a number of seconds since 1970: ") + epoch);
    return static_cast<std::int64_t>(value);
}

Result<void> noStrayWords(const Options& options)
{
    if (!options.words.empty())
        return failure("unexpected argument " + options.words[0]);
    return {};
}

Result<void> keygen(const std::vector<std::string>& arguments)
{
    Options options = TRY(readOptions(arguments, {"-p", "-s"}, {"-W", "-f"}));
    TRY(noStrayWords(options));
    std::string publicPath = TRY(required(options, "-p"));
    std::string secretPath = TRY(required(options, "-s"));
    // Both paths are made absolute and normal before comparing, so "k" and "./k" count as one
    // file; links are not resolved here.
    if (std::filesystem::absolute(publicPath).lexically_normal() == std::filesystem::absolute(secretPath).lexically_normal())
        return failure("the public and the secret key need two files");
    bool replace = options.has("-f");
    for (const auto& path : {publicPath, secretPath}) {
        std::error_code error;
        // symlink_status treats a link, even a dangling one, as existing instead of following it.
        if (!replace && std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found)
            return failure(path + " exists already (use -f to replace it)");
    }
    Secret password;
    bool withPassword = !options.has("-W");
    if (withPassword) {
        password.text = TRY(askPassword(true));
        if (password.text.empty())
            return failure("the password is empty; use -W for a key without one");
    }
    Secret secret;
    KeyPair keys = KeyPair::generate();
    WipeOnExit wipeKeys(keys);
    // Without -W the password is passed in; with -W nothing is passed.
    secret.text = TRY(secretKeyFile(keys, withPassword ? std::optional(password.text) : std::nullopt));
    // Both files are written out under temporary names before either takes its place, and the public key
    // goes first: whatever fails, an existing secret key is never lost.
    OutputFile secretFile = TRY(OutputFile::create(secretPath, 0600));
    OutputFile publicFile = TRY(OutputFile::create(publicPath, 0644));
    TRY(secretFile.write(secret.text));
    TRY(publicFile.write(publicKeyFile(keys)));
    TRY(publicFile.commit());
    // The public key is already in place at this point, so the error says which file is left
    // without its secret half.
    if (auto committed = secretFile.commit(); !committed)
        return failure(committed.error().text() + "; " + publicPath + " now holds a public key without its secret half");
    std::printf("The secret key was saved as %s: keep it private.\nThe public key (key id %s) was saved as %s.\n"
                "Build the program to trust it with -DTAVREL_UPDATE_PUBKEY=$(base64 -w0 %s)\n",
                secretPath.c_str(), keys.keyIdText().c_str(), publicPath.c_str(), publicPath.c_str());
    return {};
}

Result<void> pack(const std::vector<std::string>& arguments)
{
    Options options = TRY(readOptions(arguments, {"-o"}, {}));
    if (options.words.size() != 1)
        return failure("pack takes one app folder");
    std::string output = TRY(required(options, "-o"));
    // releaseTime is called only when SOURCE_DATE_EPOCH is set. Without the variable, nullopt
    // makes the archive keep each file's own time instead of the current time.
    TRY(packAppFolder(options.words[0], output, std::getenv("SOURCE_DATE_EPOCH") ? std::optional(TRY(releaseTime())) : std::nullopt));
    std::printf("Packed %s into %s\n", options.words[0].c_str(), output.c_str());
    return {};
}

Result<void> sign(const std::vector<std::string>& arguments)
{
    Options options = TRY(readOptions(arguments, {"-s", "-m", "-x", "-t", "--version"}, {}));
    TRY(noStrayWords(options));
    SignatureRequest request;
    request.file = TRY(required(options, "-m"));
    request.version = TRY(required(options, "--version"));
    request.extraComment = options.value("-t").value_or("");
    request.timestamp = TRY(releaseTime());
    // By default the signature goes beside the file with ".minisig" appended, as in
    // app.tar.gz.minisig.
    std::string signaturePath = options.value("-x").value_or(request.file.string() + ".minisig");
    // Everything that can be checked without the key is checked before the password is asked for.
    TRY(trustedComment(request));
    // Uses the same normalised comparison as keygen, so a signature path naming the signed file is
    // refused before anything is written.
    if (std::filesystem::absolute(signaturePath).lexically_normal() == std::filesystem::absolute(request.file).lexically_normal())
        return failure("the signature would replace the file it signs");
    // Only checks that the file opens; the stream closes at once, and the file is read later in
    // signRelease.
    if (!std::ifstream(request.file, std::ios::binary))
        return failure("cannot read " + request.file.string());
    Secret keyFile;
    keyFile.text = TRY(readWholeFile(TRY(required(options, "-s"))));
    // The password prompt is handed over as a callback rather than asked here.
    KeyPair keys = TRY(readSecretKeyFile(keyFile.text, [] { return askPassword(false); }));
    WipeOnExit wipeKeys(keys);
    std::string signature = TRY(signRelease(keys, request));
    TRY(writeOutputFile(signaturePath, signature, 0644));
    // Reading the version back from the finished text prints the canonical form written into the
    // comment, such as 1.2.3 for "v1.2.3".
    std::printf("Signed %s for version %s: %s\n", request.file.c_str(), TRY(signedVersionOf(signature)).c_str(),
                signaturePath.c_str());
    return {};
}

Result<void> manifest(const std::vector<std::string>& arguments)
{
    Options options = TRY(readOptions(arguments, {"--version", "-o", "--notes", "--notes-file", "--pub-date", "--target", "--url", "-x"},
                                      {}, {"--target", "--url", "-x"}));
    if (!options.words.empty())
        return failure("unexpected argument " + options.words[0]);
    ManifestRequest request;
    request.version = TRY(required(options, "--version"));
    std::string output = TRY(required(options, "-o"));
    if (options.value("--notes") && options.value("--notes-file"))
        return failure("give the notes with --notes or with --notes-file, not both");
    request.notes = options.value("--notes").value_or("");
    if (auto file = options.value("--notes-file"))
        request.notes = TRY(readWholeFile(*file));
    if (auto date = options.value("--pub-date"))
        request.publicationDate = *date;
    else
        request.publicationDate = OffsetDateTime{TRY(releaseTime()), 0, 0}.formatRfc3339();

    // Each platform is a --url and an -x, with a --target before them when it is not the default one.
    PlatformEntry entry;
    bool hasUrl = false, hasSignature = false, hasTarget = false;
    // ordered keeps the value flags in command-line order. Flags other than the three platform
    // flags match neither branch and leave the group state unchanged.
    for (const auto& [flag, value] : options.ordered) {
        if (flag == "--target") {
            // A --target must open a group, so "--url A --target T -x S" is refused because the
            // URL already belongs to the open group.
            if (hasUrl || hasSignature || hasTarget)
                return failure("--target " + value + " comes before the last platform's --url and -x are both given");
            entry.target = value;
            hasTarget = true;
        } else if (flag == "--url" || flag == "-x") {
            // Order inside a group is free: "-x S --url A" completes a platform just as "--url A
            // -x S" does.
            bool& seen = flag == "--url" ? hasUrl : hasSignature;
            if (seen)
                return failure("a second " + flag + " before the platform's other half (--url and -x go in pairs)");
            seen = true;
            if (flag == "--url")
                entry.url = value;
            else
                entry.signatureFile = TRY(readWholeFile(value));
        }
        // A complete pair closes the group, and the reset gives the next group the default target
        // again. "--url A -x S1 --target T --url B -x S2" yields linux-x86_64 with A, then T with
        // B.
        if (hasUrl && hasSignature) {
            request.platforms.push_back(entry);
            entry = PlatformEntry{};
            hasUrl = hasSignature = hasTarget = false;
        }
    }
    // A lone half left at the end, or a --target with nothing after it, is refused.
    if (hasUrl || hasSignature || hasTarget)
        return failure("a platform lacks its --url or its -x (each --target needs both after it)");
    std::string text = TRY(releaseManifest(request));
    TRY(writeOutputFile(output, text, 0644));
    std::printf("Wrote the manifest of %s for %zu platform(s) to %s\n", request.version.c_str(),
                request.platforms.size(), output.c_str());
    return {};
}

} // namespace
} // namespace tavrel::release

int main(int argc, char** argv)
{
    using namespace tavrel::release;
    // libsodium must be initialised before any key generation, hashing, signing or random call.
    if (sodium_init() < 0) {
        std::fputs("tavrel-release: cannot start libsodium\n", stderr);
        return 1;
    }
    // File names are written into archives as UTF-8, whatever the caller's locale.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // No arguments is a usage error with exit status 2; an explicit help request exits with 0.
    if (arguments.empty() || arguments[0] == "--help" || arguments[0] == "-h") {
        std::fputs(usage, arguments.empty() ? stderr : stdout);
        return arguments.empty() ? 2 : 0;
    }
    std::string command = arguments[0];
    arguments.erase(arguments.begin());
    // Starts as the unknown-command failure and is replaced only when a command name matches.
    tavrel::Result<void> done = tavrel::failure("unknown command " + command + "\n" + usage);
    if (command == "keygen")
        done = keygen(arguments);
    else if (command == "pack")
        done = pack(arguments);
    else if (command == "sign")
        done = sign(arguments);
    else if (command == "manifest")
        done = manifest(arguments);
    if (!done) {
        // Every failure is printed after the command name and ends the process with status 1.
        std::fprintf(stderr, "tavrel-release %s: %s\n", command.c_str(), done.error().text().c_str());
        return 1;
    }
    return 0;
}
