#include "engine/core/random.h"

#include <cstdlib>
#include <memory>
#include <utility>

namespace engine {

namespace {
std::function<int()>& source() {
    static std::function<int()> s;
    return s;
}
}  // namespace

int random() {
    auto& s = source();
    return s ? s() : std::rand();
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
