// The plain driver that stands in for libFuzzer when the build has no fuzzing engine: it
// runs every seed of the target's corpus folder, then a fixed number of deterministic
// mutations of them.
//   <target> <corpus folder> <runs>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TFuzzMutator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// The input being run, kept where a signal handler may read it.
const std::string* gCurrent = nullptr;

// Leaves the input that broke the target in the working folder, then dies of the signal.
void SaveInputAndDie(int signal) {
    const int fd = ::open("fuzz-crash-input", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0 && gCurrent != nullptr) {
        [[maybe_unused]] const ssize_t written = ::write(fd, gCurrent->data(), gCurrent->size());
        ::close(fd);
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void RunOne(const std::string& input) {
    gCurrent = &input;
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    gCurrent = nullptr;
}

std::vector<std::string> ReadSeeds(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files.push_back(entry.path());
        }
    }
    // Directory order differs between file systems; the runs must not.
    std::sort(files.begin(), files.end());
    std::vector<std::string> seeds;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return seeds;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <corpus folder> <runs>\n", argv[0]);
        return 2;
    }
    for (const int signal : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
        std::signal(signal, SaveInputAndDie);
    }
    const std::vector<std::string> seeds = ReadSeeds(argv[1]);
    const uint64_t runs = std::strtoull(argv[2], nullptr, 10);
    for (const std::string& seed : seeds) {
        RunOne(seed);
    }
    TFuzzMutator mutator(seeds);
    for (uint64_t run = 0; run < runs; ++run) {
        RunOne(mutator.Mutant(run));
    }
    std::printf("%zu seeds and %llu mutations ran\n", seeds.size(),
                static_cast<unsigned long long>(runs));
    return 0;
}
