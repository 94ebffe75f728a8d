// Headless harness for game tests: a fresh Director with a memory store, recorded sound, the built
// asset folder and scripted random numbers; helpers to open screens, tick, tap and find nodes.
//
//   GameHarness h;                       // 480 x 320 window, "scale" = 50
//   h.run(HelloWorld::createScene());
//   h.tap({240, 210});                   // touch began + ended, then one tick
//   EXPECT_EQ(h.screenName(), "Archery");
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/assets.h"
#include "engine/audio/sound_player.h"
#include "engine/core/director.h"
#include "engine/core/label.h"
#include "engine/core/menu.h"
#include "engine/core/node.h"
#include "engine/core/random.h"
#include "engine/core/sprite.h"
#include "engine/store/key_value_store.h"

#ifndef FLETCHWAY_ASSET_DIR
#define FLETCHWAY_ASSET_DIR "assets"
#endif

class GameHarness {
  public:
    explicit GameHarness(engine::Size window = {480, 320}) {
        auto& d = engine::Director::get();
        d.reset();
        d.setFrameSize({window.width * 2, window.height * 2});
        d.setDesignResolution(window);
        auto store = std::make_unique<engine::MemoryStore>();
        store_ = store.get();
        store_->setInt("scale", 50);
        d.setStore(std::move(store));
        auto sound = std::make_unique<engine::RecordingSoundPlayer>();
        sound_ = sound.get();
        d.setSoundPlayer(std::move(sound));
        d.setAssets(std::make_unique<engine::Assets>(FLETCHWAY_ASSET_DIR));
        engine::resetRandomSource();
    }
    ~GameHarness() {
        engine::Director::get().reset();
        engine::resetRandomSource();
    }

    engine::Director& director() { return engine::Director::get(); }
    engine::KeyValueStore& store() { return *store_; }
    engine::Size win() const { return engine::Director::get().getWinSize(); }

    // Runs the scene now (the first scene) or replaces the running one and applies the change.
    void run(std::unique_ptr<engine::Scene> scene) {
        auto& d = director();
        if (!d.getRunningScene()) {
            d.runWithScene(std::move(scene));
        } else {
            d.replaceScene(std::move(scene));
            d.tick();
        }
    }
    engine::Scene* scene() const { return engine::Director::get().getRunningScene(); }
    engine::Layer* layer() const { return scene() ? scene()->getScreenLayer() : nullptr; }
    std::string screenName() const { return layer() ? layer()->typeName() : std::string(); }

    void tick(int n = 1) {
        for (int i = 0; i < n; ++i) director().tick();
    }
    // Whole ticks for `seconds` (rounded to the nearest tick).
    void wait(double seconds) { tick(static_cast<int>(seconds * 60.0 + 0.5)); }

    void tap(engine::Vec2 p) {
        director().touchBegan(p);
        director().touchEnded(p);
        director().tick();
    }
    void down(engine::Vec2 p) {
        director().touchBegan(p);
        director().tick();
    }
    void up(engine::Vec2 p) {
        director().touchEnded(p);
        director().tick();
    }
    void key(int code) {
        director().keyReleased(code);
        director().tick();
    }
    // A key press (what a keyboard's key going down delivers), then one tick.
    void press(int code) {
        director().keyPressed(code);
        director().tick();
    }

    // Effects played since the previous call.
    std::vector<std::string> sounds() { return sound_->takePlayed(); }
    const std::vector<std::string>& preloaded() const { return sound_->preloaded(); }
    void scriptRandom(std::vector<int> values) { engine::setScriptedRandom(std::move(values)); }

    // --- finding nodes (depth first, draw order) ---
    static void visit(engine::Node* n, const std::function<void(engine::Node*)>& f) {
        if (!n) return;
        f(n);
        for (engine::Node* c : n->getChildren()) visit(c, f);
    }
    std::vector<engine::Node*> all(const std::function<bool(engine::Node*)>& pred) const {
        std::vector<engine::Node*> out;
        visit(scene(), [&](engine::Node* n) {
            if (pred(n)) out.push_back(n);
        });
        return out;
    }
    engine::Node* first(const std::function<bool(engine::Node*)>& pred) const {
        auto v = all(pred);
        return v.empty() ? nullptr : v.front();
    }
    static std::string textOf(const engine::Node* n) {
        if (auto* b = dynamic_cast<const engine::BitmapLabel*>(n)) return b->getString();
        if (auto* t = dynamic_cast<const engine::TtfLabel*>(n)) return t->getString();
        return {};
    }
    // The first label showing exactly `text`.
    engine::Node* label(const std::string& text) const {
        return first([&](engine::Node* n) { return textOf(n) == text; });
    }
    // All labels, texts in draw order.
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (auto* n : all([](engine::Node* n) { return !textOf(n).empty(); })) out.push_back(textOf(n));
        return out;
    }
    std::vector<engine::Button*> buttons() const {
        std::vector<engine::Button*> out;
        for (auto* n : all([](engine::Node* n) { return dynamic_cast<engine::Button*>(n) != nullptr; }))
            out.push_back(static_cast<engine::Button*>(n));
        return out;
    }
    engine::Button* buttonWithImage(const std::string& normalImage) const {
        for (auto* b : buttons())
            if (b->getNormalImage() == normalImage) return b;
        return nullptr;
    }
    // Centre of a node in window coordinates.
    static engine::Vec2 centre(const engine::Node* n) {
        engine::Rect r = n->getWorldBoundingBox();
        return {r.getMidX(), r.getMidY()};
    }
    void tapNode(const engine::Node* n) { tap(centre(n)); }

  private:
    engine::MemoryStore* store_ = nullptr;
    engine::RecordingSoundPlayer* sound_ = nullptr;
};
