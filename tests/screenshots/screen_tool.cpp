// Screenshots of screens that no button of the runner's reach opens directly: the quit dialog
// (nothing in the game opens it) and the championship's results and final ceremony (reached only
// after a medal in all five events); and the high-score screen opened on a store that already
// holds scores. The tool launches the game as the shells do, opens the named
// screen with a given store, runs some ticks and writes a screenshot through the offscreen context.
//
//   screen_tool SCREEN ASSETS_DIR OUT.png [STORE.json] [TICKS] [WxH]
//
// WxH is the frame in pixels (default 960x640), from which the game picks its design size.
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "app/GameApp.h"
#include "engine/assets/assets.h"
#include "engine/audio/sound_player.h"
#include "engine/core/director.h"
#include "engine/platform/headless/offscreen.h"
#include "engine/store/key_value_store.h"
#include "screens/Final.h"
#include "screens/HighScores.h"
#include "screens/QuitLayer.h"
#include "screens/Results.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::cerr << "usage: screen_tool SCREEN ASSETS_DIR OUT.png [STORE.json] [TICKS] [WxH]\n";
        return 2;
    }
    const std::map<std::string, std::function<std::unique_ptr<engine::Scene>()>> screens = {
        {"QuitLayer", &QuitLayer::createScene},
        {"Results", &Results::createScene},
        {"Final", &Final::createScene},
        {"HighScores", &HighScores::createScene},
    };
    const auto found = screens.find(argv[1]);
    if (found == screens.end()) {
        std::cerr << "screen_tool: unknown screen " << argv[1] << "\n";
        return 2;
    }
    int frameW = 960, frameH = 640;
    if (argc > 6 && std::sscanf(argv[6], "%dx%d", &frameW, &frameH) != 2) {
        std::cerr << "screen_tool: bad frame size " << argv[6] << "\n";
        return 2;
    }
    try {
        auto& director = engine::Director::get();
        director.setFrameSize({static_cast<float>(frameW), static_cast<float>(frameH)});
        director.setAssets(std::make_unique<engine::Assets>(argv[2]));
        director.setSoundPlayer(std::make_unique<engine::RecordingSoundPlayer>());
        auto store = std::make_unique<engine::MemoryStore>();
        if (argc > 4 && std::string(argv[4]) != "-") {
            std::ifstream in(argv[4]);
            if (!in) {
                std::cerr << "screen_tool: cannot read " << argv[4] << "\n";
                return 1;
            }
            std::stringstream text;
            text << in.rdbuf();
            store->loadJson(text.str());
        }
        director.setStore(std::move(store));
        GameApp::setInstance(std::make_unique<GameApp>());
        if (!GameApp::instance().applicationDidFinishLaunching()) return 1;
        director.replaceScene(found->second());
        director.tick();
        const int ticks = argc > 5 ? std::stoi(argv[5]) : 0;
        for (int i = 0; i < ticks; ++i) director.tick();

        std::string error;
        auto context = engine::OffscreenContext::create(frameW, frameH, error);
        if (!context || !context->screenshot(argv[3], error)) {
            std::cerr << "screen_tool: " << error << "\n";
            return 1;
        }
        director.reset();
    } catch (const std::exception& e) {
        std::cerr << "screen_tool: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
