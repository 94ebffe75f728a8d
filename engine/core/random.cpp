/*
 * Hands out random integers through one shared slot: a function stored there supplies the number,
 * otherwise a generator kept inside random() does. The generator is a ring of 34 words that the
 * constructor fills and each draw advances by one. Installing or resetting a source leaves the
 * generator's position alone, so its sequence resumes where it stopped.
 */
#include "engine/core/random.h"

#include <memory>
#include <utility>

namespace engine {

namespace {
std::function<int()>& source() {
    static std::function<int()> s;
    return s;
}
}  // namespace

DefaultRandom::DefaultRandom() {
    words_[0] = 1;
    for (std::size_t i = 1; i < 31; ++i)
        words_[i] = static_cast<std::uint32_t>((16807ULL * words_[i - 1]) % 2147483647ULL);
    for (std::size_t i = 31; i < kWords; ++i) words_[i] = words_[i - 31];
    for (int i = 0; i < 310; ++i) (void)nextWord();
}

int DefaultRandom::next() {
    // Dropping the lowest bit leaves 31 bits, so the result is never negative.
    return static_cast<int>(nextWord() >> 1);
}

std::uint32_t DefaultRandom::nextWord() {
    // words_[at_] is the word 34 back, the one the new word replaces.
    const std::uint32_t w = words_[(at_ + kWords - 31) % kWords] + words_[(at_ + kWords - 3) % kWords];
    words_[at_] = w;
    at_ = (at_ + 1) % kWords;
    return w;
}

int random() {
    auto& s = source();
    static DefaultRandom fallback;
    return s ? s() : fallback.next();
}

void setRandomSource(std::function<int()> s) {
    source() = std::move(s);
}

void resetRandomSource() {
    source() = nullptr;
}

void setScriptedRandom(std::vector<int> values) {
    // An empty script yields 0 for every call.
    auto state = std::make_shared<std::pair<std::vector<int>, std::size_t>>(std::move(values), 0);
    source() = [state]() {
        auto& [v, i] = *state;
        if (v.empty()) return 0;
        const int out = v[i];
        if (i + 1 < v.size()) ++i;
        return out;
    };
}

}  // namespace engine
