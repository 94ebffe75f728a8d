// A save writer for the kill trials: opens a FileStore on PATH and saves states 1, 2, 3, ... as
// fast as it can, printing "committed N" once flush N has returned. State N holds "counter" = N
// and a "payload" whose length and text follow from N, so a checker can tell a complete state
// from a torn one. With --open-only it opens the store (which removes stale temporaries) and
// prints the counter it read.
//
//   store_writer PATH [--first N] [--open-only]
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "engine/store/key_value_store.h"

namespace {

// Also written by tests/soak/soak.py (payload_for): the two must agree.
std::string payloadFor(long n) {
    const std::size_t length = 50 + static_cast<std::size_t>((n * 7919) % 4000);
    std::string out;
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i) out += static_cast<char>('a' + (n + static_cast<long>(i)) % 26);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: store_writer PATH [--first N] [--open-only]\n");
        return 2;
    }
    long first = 1;
    bool openOnly = false;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--open-only")
            openOnly = true;
        else if (arg == "--first" && i + 1 < argc)
            first = std::atol(argv[++i]);
    }
    try {
        engine::FileStore store(argv[1]);
        if (openOnly) {
            std::printf("counter %d\n", store.getInt("counter"));
            return 0;
        }
        for (long n = first;; ++n) {
            store.setInt("counter", static_cast<int>(n));
            store.setString("payload", payloadFor(n));
            store.flush();
            if (!store.lastError().empty()) {
                std::fprintf(stderr, "store_writer: %s\n", store.lastError().c_str());
                return 1;
            }
            std::printf("committed %ld\n", n);
            std::fflush(stdout);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "store_writer: %s\n", e.what());
        return 1;
    }
}
