// The driver of the fuzz targets in the test build (gcc, AddressSanitizer and
// UndefinedBehaviorSanitizer), where libFuzzer is not available: the same
// LLVMFuzzerTestOneInput as the libFuzzer build, fed first with every file of the seed corpus and
// of the kept fault inputs, then, for a bounded time, with random mutations of those files.
// There is no coverage feedback here, so the mutation loop is a smoke run; scripts/fuzz.sh runs
// the same targets under libFuzzer for the long run.
//
//   <target> [-seconds=N] [-seed=N] [-timeout=S] [-max_len=N] [-dict=FILE] FILE_OR_FOLDER...
//
// An input that crashes the process (sanitizer report, uncaught exception, abort) or runs
// longer than -timeout seconds is written to "fuzz-fault-<target>-<seed>-<n>" in the current
// folder before the process ends, and the run fails.
#include <sanitizer/common_interface_defs.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

namespace {

using Bytes = std::vector<uint8_t>;

// The input being run, for the fault handlers (which may only use async-signal-safe calls).
const Bytes *current = nullptr;
char faultPath[512] = "";
unsigned timeoutSeconds = 10;

void writeAll(int fd, const void *data, size_t size) {
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n <= 0)
            return;
        p += n;
        size -= size_t(n);
    }
}

void say(const char *text) {
    writeAll(2, text, std::strlen(text));
}

void keepFaultInput() {
    if (!current)
        return;
    const Bytes *input = current;
    current = nullptr;
    const int fd = ::open(faultPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        writeAll(fd, input->data(), input->size());
        ::close(fd);
    }
    say("fuzz: the failing input is kept in ");
    say(faultPath);
    say("\n");
}

void onTimeout(int) {
    say("fuzz: an input ran longer than the time limit (a hang)\n");
    keepFaultInput();
    ::_exit(70);
}

void onSignal(int sig) {
    keepFaultInput();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void onTerminate() {
    say("fuzz: an exception left the target\n");
    try {
        if (auto e = std::current_exception())
            std::rethrow_exception(e);
    } catch (const std::exception &e) {
        say(e.what());
        say("\n");
    } catch (...) {
    }
    keepFaultInput();
    std::abort();
}

Bytes readFile(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Tokens of a libFuzzer dictionary: lines of the form  name="text"  or  "text", with \\, \" and
// \xNN escapes.
std::vector<Bytes> readDictionary(const std::string &path) {
    std::vector<Bytes> tokens;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const size_t open = line.find('"');
        const size_t close = line.rfind('"');
        if (line.empty() || line[0] == '#' || open == std::string::npos || close <= open)
            continue;
        Bytes token;
        for (size_t i = open + 1; i < close; ++i) {
            if (line[i] == '\\' && i + 1 < close) {
                if (line[i + 1] == 'x' && i + 3 < close) {
                    token.push_back(uint8_t(std::stoi(line.substr(i + 2, 2), nullptr, 16)));
                    i += 3;
                } else {
                    token.push_back(uint8_t(line[++i]));
                }
            } else {
                token.push_back(uint8_t(line[i]));
            }
        }
        if (!token.empty())
            tokens.push_back(token);
    }
    return tokens;
}

class Mutator {
public:
    Mutator(uint64_t seed, const std::vector<Bytes> &corpus, const std::vector<Bytes> &dictionary,
            size_t maxLen)
        : rng_(seed), corpus_(corpus), dictionary_(dictionary), maxLen_(maxLen) {}

    Bytes next() {
        Bytes b = corpus_.empty() ? Bytes() : corpus_[pick(corpus_.size())];
        const int rounds = 1 + int(pick(6));
        for (int r = 0; r < rounds; ++r)
            mutate(b);
        if (b.size() > maxLen_)
            b.resize(maxLen_);
        return b;
    }

private:
    size_t pick(size_t n) { return n == 0 ? 0 : size_t(rng_() % n); }

    void mutate(Bytes &b) {
        static const uint8_t interesting[] = {0,    1,    0x7F, 0x80, 0xFF, '\n', '\r', '"',
                                              '\'', '[',  ']',  '(',  ')',  ';',  ',',  '\t',
                                              '=',  '<',  '>',  '/',  '\\', '9',  '-',  0x81,
                                              0x82, 0xE0, 0xEF, 0xFC, 0x40, 0xBB, 0xBF, '^'};
        switch (pick(11)) {
        case 0: // flip a bit
            if (!b.empty())
                b[pick(b.size())] ^= uint8_t(1u << pick(8));
            break;
        case 1: // set a byte
            if (!b.empty())
                b[pick(b.size())] = uint8_t(rng_());
            break;
        case 2: // an interesting byte
            if (!b.empty())
                b[pick(b.size())] = interesting[pick(sizeof interesting)];
            break;
        case 3: // insert bytes
            b.insert(b.begin() + std::ptrdiff_t(pick(b.size() + 1)), 1 + pick(4),
                     interesting[pick(sizeof interesting)]);
            break;
        case 4: { // erase a stretch
            if (b.empty())
                break;
            const size_t at = pick(b.size());
            const size_t n = 1 + pick(std::min<size_t>(b.size() - at, 32));
            b.erase(b.begin() + std::ptrdiff_t(at), b.begin() + std::ptrdiff_t(at + n));
            break;
        }
        case 5: { // copy a stretch of the input elsewhere into it
            if (b.empty())
                break;
            const size_t from = pick(b.size());
            const size_t n = 1 + pick(std::min<size_t>(b.size() - from, 64));
            const Bytes part(b.begin() + std::ptrdiff_t(from),
                             b.begin() + std::ptrdiff_t(from + n));
            b.insert(b.begin() + std::ptrdiff_t(pick(b.size() + 1)), part.begin(), part.end());
            break;
        }
        case 6: { // splice with another corpus entry
            if (corpus_.empty())
                break;
            const Bytes &other = corpus_[pick(corpus_.size())];
            if (other.empty())
                break;
            const size_t from = pick(other.size());
            const size_t n = 1 + pick(std::min<size_t>(other.size() - from, 256));
            b.insert(b.begin() + std::ptrdiff_t(pick(b.size() + 1)),
                     other.begin() + std::ptrdiff_t(from),
                     other.begin() + std::ptrdiff_t(from + n));
            break;
        }
        case 7: // truncate
            if (!b.empty())
                b.resize(pick(b.size()));
            break;
        case 8: { // a dictionary token
            if (dictionary_.empty())
                break;
            const Bytes &t = dictionary_[pick(dictionary_.size())];
            b.insert(b.begin() + std::ptrdiff_t(pick(b.size() + 1)), t.begin(), t.end());
            break;
        }
        case 9: { // a digit run becomes a large or odd number
            static const char *numbers[] = {"0",
                                            "-1",
                                            "2147483647",
                                            "-2147483648",
                                            "9223372036854775807",
                                            "-9223372036854775808",
                                            "1e308",
                                            "99999999999999999999",
                                            "1.5",
                                            "-0"};
            const char *n = numbers[pick(std::size(numbers))];
            b.insert(b.begin() + std::ptrdiff_t(pick(b.size() + 1)), n, n + std::strlen(n));
            break;
        }
        default: { // repeat a stretch many times (nesting, long lines)
            if (b.empty())
                break;
            const size_t from = pick(b.size());
            const size_t n = 1 + pick(std::min<size_t>(b.size() - from, 4));
            const Bytes part(b.begin() + std::ptrdiff_t(from),
                             b.begin() + std::ptrdiff_t(from + n));
            const size_t times = 16 + pick(512);
            for (size_t t = 0; t < times && b.size() + n <= maxLen_; ++t)
                b.insert(b.begin() + std::ptrdiff_t(from), part.begin(), part.end());
            break;
        }
        }
    }

    std::mt19937_64 rng_;
    const std::vector<Bytes> &corpus_;
    const std::vector<Bytes> &dictionary_;
    size_t maxLen_;
};

void run(const Bytes &input) {
    current = &input;
    ::alarm(timeoutSeconds);
    LLVMFuzzerTestOneInput(input.data(), input.size());
    ::alarm(0);
    current = nullptr;
}

} // namespace

int main(int argc, char **argv) {
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);

    double seconds = 0;
    uint64_t seed = uint64_t(std::chrono::system_clock::now().time_since_epoch().count());
    size_t maxLen = 4096;
    std::string dictionaryFile;
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("-seconds=", 0) == 0)
            seconds = std::stod(a.substr(9));
        else if (a.rfind("-seed=", 0) == 0)
            seed = std::stoull(a.substr(6));
        else if (a.rfind("-timeout=", 0) == 0)
            timeoutSeconds = unsigned(std::stoul(a.substr(9)));
        else if (a.rfind("-max_len=", 0) == 0)
            maxLen = std::stoul(a.substr(9));
        else if (a.rfind("-dict=", 0) == 0)
            dictionaryFile = a.substr(6);
        else
            inputs.emplace_back(a);
    }
    const std::string target = std::filesystem::path(argv[0]).filename().string();

    std::signal(SIGALRM, onTimeout);
    // Segmentation faults, stack overflows and the like reach the sanitizer's own handler,
    // which calls the death callback; abort() (Q_ASSERT, qFatal) comes here.
    std::signal(SIGABRT, onSignal);
    std::set_terminate(onTerminate);
    __sanitizer_set_death_callback(keepFaultInput);

    // Every file of the corpus and of the kept fault inputs, in a fixed order.
    std::vector<std::filesystem::path> files;
    for (const auto &p : inputs) {
        if (std::filesystem::is_directory(p)) {
            for (const auto &e : std::filesystem::recursive_directory_iterator(p))
                if (e.is_regular_file())
                    files.push_back(e.path());
        } else if (std::filesystem::is_regular_file(p)) {
            files.push_back(p);
        } else {
            // An empty folder of kept fault inputs is not in the checkout.
            std::fprintf(stderr, "fuzz: no such file or folder (skipped): %s\n", p.c_str());
        }
    }
    std::sort(files.begin(), files.end());
    std::vector<Bytes> corpus;
    for (const auto &f : files) {
        corpus.push_back(readFile(f));
        std::snprintf(faultPath, sizeof faultPath, "fuzz-fault-%s-replay", target.c_str());
        std::fprintf(stderr, "fuzz: %s\n", f.c_str());
        run(corpus.back());
    }
    std::fprintf(stderr, "fuzz: %s: %zu files replayed\n", target.c_str(), corpus.size());

    const std::vector<Bytes> dictionary =
        dictionaryFile.empty() ? std::vector<Bytes>() : readDictionary(dictionaryFile);
    Mutator mutator(seed, corpus, dictionary, maxLen);
    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    uint64_t executions = 0;
    while (elapsed() < seconds) {
        const Bytes input = mutator.next();
        std::snprintf(faultPath, sizeof faultPath, "fuzz-fault-%s-%llu-%llu", target.c_str(),
                      static_cast<unsigned long long>(seed),
                      static_cast<unsigned long long>(executions));
        run(input);
        ++executions;
    }
    std::fprintf(stderr, "fuzz: %s: %llu mutated inputs in %.1f s, seed %llu\n", target.c_str(),
                 static_cast<unsigned long long>(executions), elapsed(),
                 static_cast<unsigned long long>(seed));
    return 0;
}
