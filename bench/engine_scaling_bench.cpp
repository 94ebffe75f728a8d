// How the engine core scales with the size of the scene: 100, 1,000, 10,000 and 50,000 sprites.
//
// The scene: a screen layer with two timers, ten group nodes under it (z -1, 0, 1) and the sprites
// spread over the groups. Every sprite runs a back-and-forth move for ever, every other one also
// a rotation (1.5 actions a sprite), and every sprite has a timer that fires once a second.
//
// Measured per operation, in a scene of each size:
//   Tick            one tick of the whole scene (and, as per_sprite, that time per sprite)
//   BuildDrawList   one draw-list build
//   Remove          removing one sprite from its group (detaches it, stops its actions and timer)
//   RemoveBatch     removing 1 % of the sprites (at most 100) and the tick that destroys them
//   StopActions     stopping all actions of one sprite
//   Schedule        scheduling one more timer on one sprite
//   Touch           one tap (touch began + ended, delivered by a tick) in the same tree without
//                   actions or timers, so the tick costs little besides delivering the touch
// The single-operation figures are averaged over batches of up to 100 operations on different
// sprites; the scene is restored between batches outside the measured time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "engine/assets/assets.h"
#include "engine/assets/texture.h"
#include "engine/core/action.h"
#include "engine/core/director.h"
#include "engine/core/draw_list.h"
#include "engine/core/menu.h"
#include "engine/core/sprite.h"

#ifndef FLETCHWAY_ASSET_DIR
#define FLETCHWAY_ASSET_DIR "assets"
#endif

using namespace engine;

namespace {

constexpr int kGroups = 10;

class BenchSprite : public Sprite {
  public:
    explicit BenchSprite(std::shared_ptr<const Texture> t) {
        setTextureAndRect(std::move(t), {0, 0, 16, 16}, "bench.png");
    }
    int tocks = 0;
    int extras = 0;
    void Tock(float) { ++tocks; }
    void Extra(float) { ++extras; }
};

class BenchLayer : public Layer {
  public:
    int perTick = 0;
    int periodic = 0;
    int touches = 0;
    void Step(float) { ++perTick; }
    void Every(float) { ++periodic; }
};

// The scene under measurement, rebuilt only when the size or the kind changes (building 50,000
// timed sprites takes long enough to matter when a benchmark is entered several times).
struct Fixture {
    int size = -1;
    bool animated = false;
    std::shared_ptr<const Texture> texture;
    std::vector<Node*> groups;
    std::vector<BenchSprite*> sprites;
    std::size_t next = 0;  // the next sprite an operation picks, cycling through the scene

    BenchSprite* makeSprite(int i) {
        auto s = std::make_unique<BenchSprite>(texture);
        s->setPosition(static_cast<float>(i % 48) * 10.0f, static_cast<float>((i / 48) % 32) * 10.0f);
        s->setScale(0.5f + static_cast<float>(i % 3) * 0.25f);
        BenchSprite* raw = groups[static_cast<std::size_t>(i % kGroups)]->addChild(std::move(s), i % 5);
        if (animated) animate(raw, i);
        return raw;
    }
    static void animate(BenchSprite* s, int i) {
        s->runAction(repeatForever(sequence(moveBy(1.0f, {10, 0}), moveBy(1.0f, {-10, 0}))));
        if (i % 2 == 0) s->runAction(repeatForever(rotateBy(2.0f, 360)));
        s->schedule(&BenchSprite::Tock, 1.0f);
    }

    void build(int sprites, bool withActions) {
        if (size == sprites && animated == withActions) return;
        Director& d = Director::get();
        d.reset();
        d.setAssets(std::make_unique<Assets>(FLETCHWAY_ASSET_DIR));
        size = sprites;
        animated = withActions;
        texture = std::make_shared<Texture>("bench.png", 16, 16, std::vector<std::uint8_t>(16 * 16 * 4, 255));
        groups.clear();
        this->sprites.clear();
        next = 0;
        auto scene = std::make_unique<Scene>();
        auto* layer = scene->addChild(std::make_unique<BenchLayer>());
        layer->schedule(&BenchLayer::Step);
        layer->schedule(&BenchLayer::Every, 0.5f);
        layer->setTouchHandlers({[layer](Vec2) { return ++layer->touches > 0; }, nullptr, nullptr});
        for (int g = 0; g < kGroups; ++g)
            groups.push_back(layer->addChild(std::make_unique<Node>(), g % 3 - 1));
        for (int i = 0; i < sprites; ++i) this->sprites.push_back(makeSprite(i));
        // A menu on top, so a touch looks for buttons as in a screen; the tap misses it.
        auto menu = std::make_unique<Menu>();
        menu->addButton(Button::create("butcont.png", "butcontpressed.png", nullptr))->setPosition(440, 290);
        layer->addChild(std::move(menu), 100);
        d.runWithScene(std::move(scene));
        d.tick();
    }

    // Indices of `count` different sprites spread over the scene.
    std::vector<std::size_t> pick(std::size_t count) {
        std::vector<std::size_t> out;
        for (std::size_t k = 0; k < count; ++k) {
            out.push_back(next);
            next = (next + 7919) % sprites.size();  // a prime step visits every sprite
        }
        return out;
    }
};

Fixture g_fixture;

std::size_t batchFor(int sprites) {
    return static_cast<std::size_t>(std::clamp(sprites / 100, 1, 100));
}

using Clock = std::chrono::steady_clock;
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_Tick(benchmark::State& state) {
    g_fixture.build(static_cast<int>(state.range(0)), true);
    Director& d = Director::get();
    for (auto _ : state) d.tick();
    // Time of one tick divided by the sprites: what the scaling target compares across sizes.
    state.counters["per_sprite"] =
        benchmark::Counter(static_cast<double>(state.range(0)),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_BuildDrawList(benchmark::State& state) {
    g_fixture.build(static_cast<int>(state.range(0)), true);
    Director& d = Director::get();
    DrawList out;
    for (auto _ : state) {
        d.buildDrawList(out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["quads"] = static_cast<double>(out.size());
}

void BM_Remove(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    g_fixture.build(n, true);
    Director& d = Director::get();
    const std::size_t batch = batchFor(n);
    for (auto _ : state) {
        const std::vector<std::size_t> chosen = g_fixture.pick(batch);
        const auto start = Clock::now();
        for (std::size_t i : chosen) g_fixture.sprites[i]->removeFromParent();
        state.SetIterationTime(secondsSince(start) / static_cast<double>(batch));
        d.tick();  // destroys them
        for (std::size_t i : chosen) g_fixture.sprites[i] = g_fixture.makeSprite(static_cast<int>(i));
    }
}

void BM_RemoveBatch(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    g_fixture.build(n, true);
    Director& d = Director::get();
    const std::size_t batch = batchFor(n);
    for (auto _ : state) {
        const std::vector<std::size_t> chosen = g_fixture.pick(batch);
        const auto start = Clock::now();
        for (std::size_t i : chosen) g_fixture.sprites[i]->removeFromParent();
        d.tick();
        state.SetIterationTime(secondsSince(start));
        for (std::size_t i : chosen) g_fixture.sprites[i] = g_fixture.makeSprite(static_cast<int>(i));
    }
    state.counters["removed"] = static_cast<double>(batch);
}

void BM_StopActions(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    g_fixture.build(n, true);
    const std::size_t batch = batchFor(n);
    for (auto _ : state) {
        const std::vector<std::size_t> chosen = g_fixture.pick(batch);
        const auto start = Clock::now();
        for (std::size_t i : chosen) g_fixture.sprites[i]->stopAllActions();
        state.SetIterationTime(secondsSince(start) / static_cast<double>(batch));
        for (std::size_t i : chosen) {
            BenchSprite* s = g_fixture.sprites[i];
            s->runAction(repeatForever(sequence(moveBy(1.0f, {10, 0}), moveBy(1.0f, {-10, 0}))));
            if (i % 2 == 0) s->runAction(repeatForever(rotateBy(2.0f, 360)));
        }
    }
}

void BM_Schedule(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    g_fixture.build(n, true);
    const std::size_t batch = batchFor(n);
    for (auto _ : state) {
        const std::vector<std::size_t> chosen = g_fixture.pick(batch);
        const auto start = Clock::now();
        for (std::size_t i : chosen) g_fixture.sprites[i]->schedule(&BenchSprite::Extra, 0.5f);
        state.SetIterationTime(secondsSince(start) / static_cast<double>(batch));
        for (std::size_t i : chosen) g_fixture.sprites[i]->unschedule(&BenchSprite::Extra);
    }
}

void BM_Touch(benchmark::State& state) {
    g_fixture.build(static_cast<int>(state.range(0)), false);
    Director& d = Director::get();
    for (auto _ : state) {
        d.touchBegan({20, 20});
        d.touchEnded({20, 20});
        d.tick();
    }
}

}  // namespace

// Registered size by size, so that each scene is built once per size and kind.
int main(int argc, char** argv) {
    for (int n : {100, 1000, 10000, 50000}) {
        // Operations on single sprites run a fixed number of batches: the scene is restored
        // between batches outside the measured time, and at 50,000 sprites that costs far more
        // than the operations, so letting the library pick the count would take very long.
        const auto add = [n](const char* name, void (*fn)(benchmark::State&), int batches) {
            auto* b = benchmark::RegisterBenchmark(name, fn)->Arg(n)->Unit(benchmark::kMicrosecond);
            if (batches > 0) b->UseManualTime()->Iterations(batches);
        };
        add("Tick", BM_Tick, 0);
        add("BuildDrawList", BM_BuildDrawList, 0);
        add("Remove", BM_Remove, 200);
        add("RemoveBatch", BM_RemoveBatch, 50);
        add("StopActions", BM_StopActions, 200);
        add("Schedule", BM_Schedule, 200);
        add("Touch", BM_Touch, 0);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Director::get().reset();
    return 0;
}
