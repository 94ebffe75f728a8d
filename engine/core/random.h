// The engine's one source of random numbers. random() returns std::rand() (never seeded) unless a
// test has installed another source, e.g. a scripted sequence.
#pragma once

#include <functional>
#include <vector>

namespace engine {

int random();
void setRandomSource(std::function<int()> source);
void resetRandomSource();
// Installs a source that returns `values` in order, then repeats the last one.
void setScriptedRandom(std::vector<int> values);

}  // namespace engine
