#include "app/GameApp.h"

#include "app/HelloWorld.h"
#include "engine/audio/sound_player.h"
#include "engine/core/director.h"
#include "engine/store/key_value_store.h"
#include "scores/SaveKeys.h"

std::unique_ptr<GameApp>& GameApp::slot() {
    static std::unique_ptr<GameApp> app;
    return app;
}

GameApp& GameApp::setInstance(std::unique_ptr<GameApp> app) {
    slot() = std::move(app);  // destroys the previous instance, if any
    if (!slot()) slot() = std::make_unique<GameApp>();
    return *slot();
}

GameApp& GameApp::instance() {
    if (!slot()) slot() = std::make_unique<GameApp>();
    return *slot();
}

bool GameApp::hasInstance() {
    return slot() != nullptr;
}

bool GameApp::applicationDidFinishLaunching() {
    auto& director = engine::Director::get();
    // The shell has already made the render view and handed it to the director.
    director.setDisplayStats(false);
    director.setAnimationInterval(0.016666668f);
    // The engine's notices and pause screen are written in the game's own lettering.
    director.overlay().setFont("Absc50.fnt");

    const engine::Size frame = director.getFrameSize();
    const float fw = frame.width;
    const float fh = frame.height;
    // Both ratios are computed in single precision: a frame whose height-to-width ratio only
    // comes near 0.75 must not take the 4:3 layout. The width-to-height ratio is compared with
    // 1.6 as a single-precision value too, so that a frame of exactly 16:10 (whose ratio rounds
    // to 1.6f, a hair above the double 1.6) stays in the ordinary case.
    const float wideRatio = fw / fh;
    if (static_cast<double>(wideRatio) <= static_cast<double>(1.6f))
        director.setDesignResolution({480, 320}, engine::FitPolicy::ShowAll);
    else
        director.setDesignResolution({568, 320}, engine::FitPolicy::ShowAll);

    director.store().setInt(SaveKeys::kScale, 50);
    director.store().flush();

    const float tallRatio = fh / fw;
    if (tallRatio == 0.75f) director.setDesignResolution({512, 384}, engine::FitPolicy::ShowAll);

    director.sound().preloadEffect("clicked.wav");
    director.sound().preloadEffect("gun.wav");

    director.runWithScene(HelloWorld::createScene());
    return true;
}

void GameApp::applicationDidEnterBackground() {
    engine::Director::get().pause();
}

void GameApp::applicationWillEnterForeground() {
    engine::Director::get().resume();
}
