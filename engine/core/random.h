// The engine's one source of random numbers. random() returns the numbers of a never-seeded glibc
// std::rand() (0 to 2^31 - 1) on every platform, unless a test has installed another source, e.g.
// a scripted sequence.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace engine {

// The numbers of a never-seeded glibc rand(): an additive generator, each word the sum of the words
// 31 and 3 places back, seeded from 1 through 16807 * x mod (2^31 - 1) and run 310 words in before
// the first number. Written out here so that every platform (the browser's C library has another
// rand()) plays the same game, and a recorded run replays anywhere.
class DefaultRandom {
  public:
    DefaultRandom();
    int next();

  private:
    static constexpr std::size_t kWords = 34;
    std::uint32_t nextWord();
    std::array<std::uint32_t, kWords> words_{};
    std::size_t at_ = 0;
};

int random();
void setRandomSource(std::function<int()> source);
void resetRandomSource();
// Installs a source that returns `values` in order, then repeats the last one.
void setScriptedRandom(std::vector<int> values);

}  // namespace engine
