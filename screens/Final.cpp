/*
 * Works out the championship's overall medal and stages the ceremony for it. The constructor
 * collects the roster's keys, decides on the cheer, lays out background and button, and then calls
 * ShowFinal, which computes the medal again and adds the figure and the text. Both steps read the
 * medal through OverallMedal, so sound and picture follow the same rule. The continue button leads
 * to the title scene.
 */
#include "screens/Final.h"

#include <algorithm>

#include "engine/assets/assets.h"
#include "engine/audio/sound_player.h"
#include "engine/core/action.h"
#include "engine/core/director.h"
#include "engine/store/key_value_store.h"
#include "events/framework/Roster.h"
#include "scores/SaveKeys.h"
#include "ui/Numbered.h"

std::unique_ptr<engine::Scene> Final::createScene() {
    auto scene = std::make_unique<engine::Scene>();
    scene->addChild(std::make_unique<Final>());
    return scene;
}

Final::Final() {
    // Must come before the first OverallMedal call: with no keys to look at, that method returns
    // gold and the cheer would play regardless.
    for (const RosterEntry& e : Roster()) eventKeys.push_back(e.key);
    auto& director = engine::Director::get();
    scale = SaveKeys::DesignScale(director.store());
    winSize = director.getWinSize();
    const float w = winSize.width, h = winSize.height, s = scale;

    auto background = engine::Sprite::createFromFile("gamebackfinal.png");
    // A championship with no medal at all is not cheered.
    if (OverallMedal() >= SaveKeys::kBronze) director.sound().playEffect("cheer.wav");
    background->setScale(s);
    background->setBleeds(true);
    background->setPosition(w / 2, h / 2);
    addChild(std::move(background), 0);

    auto button =
        engine::Button::create("butcont.png", "butcontpressed.png", [this](engine::Button* b) { goBack(b); });
    button->setScale(s);
    button->setPosition(0, 0);
    auto menu = std::make_unique<engine::Menu>();
    menu->addButton(std::move(button));
    menu->setPosition(w / 2, h - 70 * s);
    addChild(std::move(menu), 2);

    ShowFinal();
}

// Starts at gold and lets each event pull the result down. Latest medals of 3, 2, 3, 3 and 1 give
// 1, and a single 0 makes the whole result 0.
int Final::OverallMedal() const {
    const auto& store = engine::Director::get().store();
    int medal = SaveKeys::kGold;
    for (const std::string& key : eventKeys)
        medal = std::min(medal, store.getInt(SaveKeys::LatestMedal(key)));
    return medal;
}

void Final::ShowFinal() {
    auto& director = engine::Director::get();
    const float w = winSize.width, h = winSize.height, s = scale;
    overallMedal = OverallMedal();

    // The drop is measured downwards from the window's top edge. In a 480 x 320 window with s =
    // 0.5, gold puts the figure at x = 240 - 10 = 230 and y = 320 - 192 = 128.
    struct Spot {
        const char* text;
        float figureX;
        float drop;
    };
    Spot spot{"No Medal", 0, 0};
    if (overallMedal == SaveKeys::kGold) spot = {"Gold", w / 2 - 20 * s, 384 * s};
    if (overallMedal == SaveKeys::kSilver) spot = {"Silver", w / 2 + 150 * s, 427 * s};
    if (overallMedal == SaveKeys::kBronze) spot = {"Bronze", w / 2 - 150 * s, 448 * s};

    if (overallMedal >= SaveKeys::kBronze) {
        // The sheet is loaded before its frames are asked for by name below.
        director.assets().addSpriteFrames("celebrate.plist");
        const engine::Animation celebration = NumberedFrames("celebrate%d.png", 1, 4, 0.4f);

        auto sprite = engine::Sprite::createFromFrame("celebrate1.png");
        sprite->setScale(s);
        // Anchored at the bottom centre, so the position is where the feet stand, whatever the
        // height of the frame.
        sprite->setAnchorPoint({0.5f, 0.0f});
        sprite->setPosition(spot.figureX, h - spot.drop);
        sprite->runAction(engine::repeatForever(engine::animate(celebration)));
        // The figure shares z order 0 with the background, so it relies on being added after it.
        figure = addChild(std::move(sprite), 0);
    }

    auto text = engine::BitmapLabel::create(spot.text, "AB128.fnt");
    text->setAnchorPoint({0.5f, 0.5f});
    text->setPosition(w / 2, h / 2);
    text->setScale(s);
    // The name grows from scale s to full size in half a second, then fades for two seconds. The
    // faded label is not removed, so medalText still points to a child of this layer.
    text->runAction(engine::sequence(engine::scaleTo(0.5f, 1.0f), engine::fadeOut(2.0f)));
    medalText = addChild(std::move(text), 10001);
}

void Final::goBack(engine::Button*) {
    auto& director = engine::Director::get();
    director.sound().playEffect("clicked.wav");
    director.replaceScene(TitleScene());
}
