// Cost of one tick and of one draw-list build for a scene of 1,000 sprites, each running
// actions, with two scheduled callbacks on the screen layer. Targets: a tick under 0.2 ms, a
// draw-list build under 0.3 ms. Also the cost of writing the numbers of a dump (positions, boxes,
// scales as a screen has them) the way the dump writes them, and the printf-built way the browser
// build uses, for comparison.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/assets/texture.h"
#include "engine/base/number_text.h"
#include "engine/core/action.h"
#include "engine/core/director.h"
#include "engine/core/draw_list.h"
#include "engine/core/sprite.h"

using namespace engine;

namespace {

class BenchSprite : public Sprite {
  public:
    explicit BenchSprite(std::shared_ptr<const Texture> t) {
        setTextureAndRect(std::move(t), {0, 0, 16, 16}, "bench.png");
    }
};

class BenchLayer : public Layer {
  public:
    int perTick = 0;
    int periodic = 0;
    void Step(float) { ++perTick; }
    void Every(float) { ++periodic; }
};

// Builds the scene into a fresh Director and runs it.
void buildScene(int sprites) {
    Director& d = Director::get();
    d.reset();
    // One texture is shared by all the sprites: 16 x 16 opaque white pixels, 4 bytes each.
    auto texture =
        std::make_shared<Texture>("bench.png", 16, 16, std::vector<std::uint8_t>(16 * 16 * 4, 255));
    auto scene = std::make_unique<Scene>();
    auto* layer = scene->addChild(std::make_unique<BenchLayer>());
    layer->schedule(&BenchLayer::Step);
    layer->schedule(&BenchLayer::Every, 0.5f);
    const int groups = 10;
    std::vector<Node*> parents;
    // g % 3 - 1 cycles through z -1, 0 and 1, so four groups land at -1 and three each at 0 and 1.
    for (int g = 0; g < groups; ++g) parents.push_back(layer->addChild(std::make_unique<Node>(), g % 3 - 1));
    for (int i = 0; i < sprites; ++i) {
        auto s = std::make_unique<BenchSprite>(texture);
        // 48 sprites a row: sprite 999 is in column 39 of row 20, at (390, 300).
        s->setPosition(static_cast<float>(i % 48) * 10.0f, static_cast<float>(i / 48) * 15.0f);
        s->setScale(0.5f + static_cast<float>(i % 3) * 0.25f);
        // The group takes ownership, so the returned pointer is used from here on. As 10 is a
        // multiple of 5, siblings share one z: group 3 holds only sprites with i % 5 == 3.
        Sprite* raw = parents[static_cast<std::size_t>(i % groups)]->addChild(std::move(s), i % 5);
        // The two moves cancel out, so sprites don't drift however many ticks are measured.
        raw->runAction(repeatForever(sequence(moveBy(1.0f, {10, 0}), moveBy(1.0f, {-10, 0}))));
        if (i % 2 == 0) raw->runAction(repeatForever(rotateBy(2.0f, 360)));
    }
    d.runWithScene(std::move(scene));
    // Keeps the first tick of the new scene out of the measured loops.
    d.tick();
}

void BM_Tick(benchmark::State& state) {
    buildScene(static_cast<int>(state.range(0)));
    Director& d = Director::get();
    for (auto _ : state) d.tick();
    // One move per sprite plus a rotation on every even one: 1,500 for 1,000 sprites.
    state.counters["actions"] = static_cast<double>(state.range(0)) * 1.5;
    d.reset();
}
BENCHMARK(BM_Tick)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_BuildDrawList(benchmark::State& state) {
    buildScene(static_cast<int>(state.range(0)));
    Director& d = Director::get();
    DrawList out;
    for (auto _ : state) {
        // No tick runs between builds, so each one walks the scene in the same state.
        d.buildDrawList(out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["quads"] = static_cast<double>(out.size());
    d.reset();
}
BENCHMARK(BM_BuildDrawList)->Arg(1000)->Unit(benchmark::kMicrosecond);

// A thousand numbers such as a dump holds: whole and half points, thirds, scales and angles.
std::vector<float> dumpLikeNumbers() {
    std::vector<float> v;
    for (int i = 0; i < 1000; ++i) {
        const float f = static_cast<float>(i);
        switch (i % 4) {
            case 0:
                v.push_back(f * 0.5f);
                break;
            case 1:
                v.push_back(f / 3.0f);
                break;
            case 2:
                v.push_back(0.25f + 0.001f * f);
                break;
            default:
                v.push_back(-f * 1.75f);
                break;
        }
    }
    return v;
}

void BM_DumpNumbers(benchmark::State& state) {
    const std::vector<float> numbers = dumpLikeNumbers();
    for (auto _ : state)
        for (float f : numbers) benchmark::DoNotOptimize(shortestDecimal(f));
}
BENCHMARK(BM_DumpNumbers)->Unit(benchmark::kMicrosecond);

void BM_DumpNumbersByPrintf(benchmark::State& state) {
    const std::vector<float> numbers = dumpLikeNumbers();
    for (auto _ : state)
        for (float f : numbers)
            benchmark::DoNotOptimize(std::strtod(detail::shortestTextByPrintf(f).c_str(), nullptr));
}
BENCHMARK(BM_DumpNumbersByPrintf)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
