#include "screens/Choose.h"

#include "app/HelloWorld.h"
#include "engine/audio/sound_player.h"
#include "engine/core/director.h"
#include "engine/core/sprite.h"
#include "engine/store/key_value_store.h"
#include "events/Apple.h"
#include "events/Archery.h"
#include "events/Balloons.h"
#include "events/RunandShoot.h"
#include "events/TeamEvent.h"
#include "ui/Localise.h"

std::unique_ptr<engine::Scene> Choose::createScene() {
    auto scene = std::make_unique<engine::Scene>();
    scene->addChild(std::make_unique<Choose>());
    return scene;
}

Choose::Choose() {
    auto& director = engine::Director::get();
    winSize = director.getWinSize();
    const float w = winSize.width, h = winSize.height;
    s = director.store().getInt("scale") / 100.0f;

    auto background = engine::Sprite::createFromFile("backgr.png");

    auto title = Localise::localisedLabel("FLETCHWAY", 75, "Green", s);
    title->setPosition(w / 2, h - 75 * s);
    addChild(std::move(title), 10000);

    struct EventButton {
        const char* image;
        void (Choose::*handler)(engine::Button*);
        float x;
    };
    const EventButton events[] = {
        {"butTarget.png", &Choose::goArchery, -360}, {"butBalloon.png", &Choose::goBalloon, -180},
        {"but-run.png", &Choose::goRun, 0},          {"butApple.png", &Choose::goApple, 180},
        {"but-team.png", &Choose::goTeam, 360},
    };
    auto eventMenu = std::make_unique<engine::Menu>();
    eventMenu->setPosition(w / 2, h / 2);
    for (const EventButton& e : events) {
        auto handler = e.handler;
        auto button = engine::Button::create(e.image, e.image,
                                             [this, handler](engine::Button* b) { (this->*handler)(b); });
        button->setScale(s);
        engine::Button* added = eventMenu->addButton(std::move(button));
        added->setPosition(e.x * s, 50 * s);
    }
    addChild(std::move(eventMenu), 1000);

    background->setScale(s);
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
    Localise::AddTextToButton("BACK TO MAIN MENU", backButton, backMenuAdded, 1001, 50, s, this, 1);
}

void Choose::Open(std::unique_ptr<engine::Scene> (*makeScene)()) {
    auto& director = engine::Director::get();
    director.sound().playEffect("clicked.wav");
    director.replaceScene(makeScene());
}

void Choose::goArchery(engine::Button*) {
    Open(&Archery::createScene);
}
void Choose::goBalloon(engine::Button*) {
    Open(&Balloons::createScene);
}
void Choose::goRun(engine::Button*) {
    Open(&RunandShoot::createScene);
}
void Choose::goApple(engine::Button*) {
    Open(&Apple::createScene);
}
void Choose::goTeam(engine::Button*) {
    Open(&TeamEvent::createScene);
}
void Choose::goBack(engine::Button*) {
    Open(&HelloWorld::createScene);
}
