/*
 * Lists each roster event beside its latest medal. The constructor copies keys and names from the
 * roster, lays out the background and the continue button, and calls ShowResults last, because
 * that method depends on the lists, the window size and the scale. ShowResults reads one medal per
 * key and adds one row for it.
 */
#include "screens/Results.h"

#include "engine/audio/sound_player.h"
#include "engine/core/director.h"
#include "engine/core/label.h"
#include "engine/core/sprite.h"
#include "engine/store/key_value_store.h"
#include "events/framework/Roster.h"
#include "scores/SaveKeys.h"
#include "screens/Final.h"

std::unique_ptr<engine::Scene> Results::createScene() {
    auto scene = std::make_unique<engine::Scene>();
    scene->addChild(std::make_unique<Results>());
    return scene;
}

Results::Results() {
    for (const RosterEntry& e : Roster()) {
        eventKeys.push_back(e.key);
        eventNames.push_back(e.boardTitle);
    }
    auto& director = engine::Director::get();
    winSize = director.getWinSize();
    const float w = winSize.width;
    scale = SaveKeys::DesignScale(director.store());
    const float s = scale;

    auto background = engine::Sprite::createFromFile("backgrhs.png");
    background->setScale(s);
    background->setBleeds(true);
    background->setPosition(w / 2, winSize.height / 2);
    addChild(std::move(background), 0);

    auto button =
        engine::Button::create("butcont.png", "butcontpressed.png", [this](engine::Button* b) { goBack(b); });
    button->setScale(0.75f * s);
    button->setPosition(0, 0);
    auto menu = std::make_unique<engine::Menu>();
    menu->addButton(std::move(button));
    menu->setPosition(w / 2, 150 * s);
    addChild(std::move(menu), 2);

    ShowResults();
}

void Results::ShowResults() {
    const auto& store = engine::Director::get().store();
    const float w = winSize.width, h = winSize.height, s = scale;

    auto title = engine::BitmapLabel::create("Event Results", "AB64.fnt");
    title->setAnchorPoint({0.5f, 0.5f});
    title->setScale(s);
    title->setPosition(w / 2, h - 40 * s);
    addChild(std::move(title), 100, kTitleTag);

    for (int i = 0; i < static_cast<int>(eventKeys.size()); ++i) {
        const int medal = store.getInt(SaveKeys::LatestMedal(eventKeys[static_cast<std::size_t>(i)]));
        // At height 320 with s = 0.5 the first row is at 320 - 55 = 265, and each later one is 35
        // lower, ending at 125 for five events.
        const float y = h - 110 * s - 70 * s * static_cast<float>(i);

        auto name = engine::BitmapLabel::create(eventNames[static_cast<std::size_t>(i)], "AB64.fnt");
        name->setAnchorPoint({0.0f, 0.5f});
        name->setScale(0.75f * s);
        name->setPosition(200 * s, y);
        addChild(std::move(name), 100, kFirstNameTag + i);

        const std::string image = SaveKeys::MedalImage(medal);
        // An empty image name means that there is no medal picture for this value.
        if (!image.empty()) {
            auto sprite = engine::Sprite::createFromFile(image);
            // Medal images are about 300 px wide, so at s = 0.5 they shrink to about 30 points and
            // fit the row spacing of 35.
            sprite->setScale(0.2f * s);
            sprite->setPosition(650 * s, y);
            // The medals share one tag, so the tag tells that a child is a medal but not which row
            // it belongs to. Z order falls by one per row, which keeps upper rows in front.
            addChild(std::move(sprite), 100001 - i, kMedalTag);
        } else {
            // No medal to show: a dash where the medal would stand, untagged, so that nothing
            // counts it as a medal.
            auto dash = engine::BitmapLabel::create("-", "AB64.fnt");
            dash->setAnchorPoint({0.5f, 0.5f});
            dash->setScale(0.75f * s);
            dash->setPosition(650 * s, y);
            addChild(std::move(dash), 100001 - i);
        }
    }
}

// Leads forward to the closing ceremony, in spite of its name.
void Results::goBack(engine::Button*) {
    auto& director = engine::Director::get();
    director.sound().playEffect("clicked.wav");
    director.replaceScene(Final::createScene());
}
