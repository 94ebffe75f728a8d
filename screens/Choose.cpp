/*
 * Builds the practice chooser and turns a button press into a scene change. The constructor walks
 * the roster once, and each event button remembers just its row index. A press goes through
 * goEvent, which looks that row up again and passes its scene factory to Open. The named handlers
 * feed fixed indexes into the same path, and the back button goes straight to Open.
 */
#include "screens/Choose.h"

#include "engine/audio/sound_player.h"
#include "engine/core/director.h"
#include "engine/core/sprite.h"
#include "engine/store/key_value_store.h"
#include "events/framework/Roster.h"
#include "scores/SaveKeys.h"
#include "ui/Localise.h"

namespace {

// The event buttons stand in one row, this far apart, centred on the window.
constexpr float kEventButtonSpacing = 180;

}  // namespace

std::unique_ptr<engine::Scene> Choose::createScene() {
    auto scene = std::make_unique<engine::Scene>();
    scene->addChild(std::make_unique<Choose>());
    return scene;
}

Choose::Choose() {
    auto& director = engine::Director::get();
    winSize = director.getWinSize();
    const float w = winSize.width, h = winSize.height;
    s = SaveKeys::DesignScale(director.store());

    // Created first but added near the end: its z order of 0, not the order of the calls, keeps it
    // beneath the title and the menus.
    auto background = engine::Sprite::createFromFile("backgr.png");

    auto title = Localise::localisedLabel("FLETCHWAY", 75, "Green", s);
    title->setPosition(w / 2, h - 75 * s);
    addChild(std::move(title), 10000);

    // One button per event, left to right in championship order.
    const auto roster = Roster();
    // Half the row's width to the left of the middle. Five buttons give -180 * 4 / 2 = -360, so
    // they stand at -360, -180, 0, 180 and 360, each then multiplied by s.
    const float firstX = -kEventButtonSpacing * static_cast<float>(roster.size() - 1) / 2;
    auto eventMenu = std::make_unique<engine::Menu>();
    eventMenu->setPosition(w / 2, h / 2);
    for (std::size_t i = 0; i < roster.size(); ++i) {
        const RosterEntry& e = roster[i];
        // The index is captured by value because the press comes long after the loop has ended.
        auto button = engine::Button::create(e.chooserImage, e.chooserImage,
                                             [this, i](engine::Button*) { goEvent(i); });
        button->setScale(s);
        engine::Button* added = eventMenu->addButton(std::move(button));
        added->setPosition((firstX + kEventButtonSpacing * static_cast<float>(i)) * s, 50 * s);
    }
    addChild(std::move(eventMenu), 1000);

    background->setScale(s);
    background->setBleeds(true);
    background->setPosition(w / 2, h / 2);
    addChild(std::move(background), 0);

    auto back = engine::Button::create("butmainpng.png", "mainbutpressed.png",
                                       [this](engine::Button* b) { goBack(b); });
    back->setScale(s);
    back->setPosition(0, 0);
    auto backMenu = std::make_unique<engine::Menu>();
    engine::Button* backButton = backMenu->addButton(std::move(back));
    backMenu->setPosition(w / 2, 150 * s);
    engine::Menu* backMenuAdded = addChild(std::move(backMenu), 2);
    // This call takes the button and its menu as plain pointers, so both must first have been
    // handed to their owners.
    Localise::AddTextToButton("BACK TO MAIN MENU", backButton, backMenuAdded, 1001, 50, s, this, 1);
}

void Choose::Open(std::unique_ptr<engine::Scene> (*makeScene)()) {
    auto& director = engine::Director::get();
    director.sound().playEffect("clicked.wav");
    director.replaceScene(makeScene());
}

// An index past the last row is ignored: with five rows, 5 does nothing and the chooser stays
// open.
void Choose::goEvent(std::size_t index) {
    if (index < Roster().size()) Open(Roster()[index].makeScene);
}

void Choose::goArchery(engine::Button*) {
    goEvent(0);
}
void Choose::goBalloon(engine::Button*) {
    goEvent(1);
}
void Choose::goRun(engine::Button*) {
    goEvent(2);
}
void Choose::goApple(engine::Button*) {
    goEvent(3);
}
void Choose::goTeam(engine::Button*) {
    goEvent(4);
}
void Choose::goBack(engine::Button*) {
    Open(&TitleScene);
}
