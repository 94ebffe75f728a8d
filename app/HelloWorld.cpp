/*
 * Builds the title menu and turns its three buttons into scene changes. The constructor takes the
 * window size and a scale from the store, then derives every position from those two. Each button
 * handler plays the click and replaces the running scene; the two that lead to play first record
 * in the store which mode was chosen.
 */
#include "app/HelloWorld.h"

#include "engine/audio/sound_player.h"
#include "engine/core/director.h"
#include "engine/core/sprite.h"
#include "engine/store/key_value_store.h"
#include "events/framework/Roster.h"
#include "scores/SaveKeys.h"
#include "screens/Choose.h"
#include "screens/HighScores.h"
#include "ui/Localise.h"

std::unique_ptr<engine::Scene> HelloWorld::createScene() {
    auto scene = std::make_unique<engine::Scene>();
    scene->addChild(std::make_unique<HelloWorld>());
    return scene;
}

// A free function giving the same result as createScene(): a newly built scene on each call, owned
// by the caller.
std::unique_ptr<engine::Scene> TitleScene() {
    return HelloWorld::createScene();
}

HelloWorld::HelloWorld() {
    auto& director = engine::Director::get();
    setKeyReleasedHandler([this](int keyCode) { KeyReleased(keyCode); });

    winSize = director.getWinSize();
    const float w = winSize.width, h = winSize.height;
    // Read before anything is laid out, because the sizes and offsets below are multiplied by it.
    s = SaveKeys::DesignScale(director.store());

    auto background = engine::Sprite::createFromFile("backgr.png");
    background->setScale(s);
    background->setBleeds(true);
    background->setPosition(w / 2, h / 2);
    addChild(std::move(background), 0);

    auto title = Localise::localisedLabel("FLETCHWAY", 75, "Green", s);
    // With h = 320 and s = 0.5 this gives y = 320 - 37.5 = 282.5.
    title->setPosition(w / 2, h - 75 * s);
    addChild(std::move(title), 0);

    // The handlers capture this, so the buttons must not outlive the layer; the menu that takes
    // them becomes its child.
    auto championship = engine::Button::create("butmainpng.png", "mainbutpressed.png",
                                               [this](engine::Button* b) { goPlay(b); });
    auto practice = engine::Button::create("butmainpng.png", "mainbutpressed.png",
                                           [this](engine::Button* b) { goIns(b); });
    auto high = engine::Button::create("butmainpng.png", "mainbutpressed.png",
                                       [this](engine::Button* b) { goHigh(b); });
    championship->setScale(s);
    practice->setScale(s);
    high->setScale(s);

    auto menu = std::make_unique<engine::Menu>();
    // The moved-from locals are finished with here; placing and labelling go through the returned
    // pointers.
    engine::Button* championshipButton = menu->addButton(std::move(championship));
    engine::Button* practiceButton = menu->addButton(std::move(practice));
    engine::Button* highButton = menu->addButton(std::move(high));
    // Offsets from the menu's position, 120 * s apart: with s = 0.5 they are 50, -10 and -70.
    championshipButton->setPosition(0, 100 * s);
    practiceButton->setPosition(0, -20 * s);
    highButton->setPosition(0, -140 * s);
    // The texts are placed from the menu's position, so the menu is placed first.
    menu->setPosition(w / 2, h / 2);

    Localise::AddTextToButton("CHAMPIONSHIP", championshipButton, menu.get(), 1001, 75, s, this, 1);
    Localise::AddTextToButton("PRACTISE", practiceButton, menu.get(), 1001, 75, s, this, 1);
    Localise::AddTextToButton("HIGH SCORES", highButton, menu.get(), 1001, 75, s, this, 1);

    // Handed over last, since the label calls above still need menu.get().
    addChild(std::move(menu), 1000);
}

void HelloWorld::KeyReleased(int keyCode) {
    if (keyCode == engine::kKeyBack || keyCode == engine::kKeyBackspace) engine::Director::get().end();
}

void HelloWorld::goPlay(engine::Button*) {
    auto& director = engine::Director::get();
    // Stored before makeScene() runs, so the flag is already set while the event's scene is built.
    director.store().setBool(SaveKeys::kChampionship, true);
    director.sound().playEffect("clicked.wav");
    // A championship begins with the first event of the roster.
    director.replaceScene(Roster().front().makeScene());
}

void HelloWorld::goIns(engine::Button*) {
    auto& director = engine::Director::get();
    // Written explicitly, as an earlier championship may have left the flag true.
    director.store().setBool(SaveKeys::kChampionship, false);
    director.sound().playEffect("clicked.wav");
    director.replaceScene(Choose::createScene());
}

void HelloWorld::goHigh(engine::Button*) {
    auto& director = engine::Director::get();
    // Leaves the stored mode flag as it was.
    director.sound().playEffect("clicked.wav");
    director.replaceScene(HighScores::createScene());
}
