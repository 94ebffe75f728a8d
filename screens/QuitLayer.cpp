/*
 * Asks whether to leave the game. The constructor stacks a background, a dialog picture and a
 * two-button menu, and each button's callback goes to its own handler: one ends the director, the
 * other plays a click and swaps in the title scene.
 */
#include "screens/QuitLayer.h"

#include "engine/audio/sound_player.h"
#include "engine/core/director.h"
#include "engine/core/sprite.h"
#include "engine/store/key_value_store.h"
#include "events/framework/Roster.h"
#include "scores/SaveKeys.h"

std::unique_ptr<engine::Scene> QuitLayer::createScene() {
    auto scene = std::make_unique<engine::Scene>();
    scene->addChild(std::make_unique<QuitLayer>());
    return scene;
}

QuitLayer::QuitLayer() {
    auto& director = engine::Director::get();
    winSize = director.getWinSize();
    const float w = winSize.width, h = winSize.height;
    s = SaveKeys::DesignScale(director.store());

    auto background = engine::Sprite::createFromFile("backgr.png");
    background->setScale(s);
    background->setBleeds(true);
    background->setPosition(w / 2, h / 2);
    addChild(std::move(background), 0);

    auto dialog = engine::Sprite::createFromFile("quitdialog.png");
    dialog->setScale(s);
    dialog->setPosition(w / 2, h / 2);
    addChild(std::move(dialog), 2000);

    auto yes =
        engine::Button::create("butyes.png", "butyespressed.png", [this](engine::Button* b) { goQuit(b); });
    auto no =
        engine::Button::create("butno.png", "butnopressed.png", [this](engine::Button* b) { goBack(b); });
    yes->setScale(s);
    no->setScale(s);
    // Offsets are relative to the menu, which is centred on the window: at width 480 and s = 0.5
    // the buttons stand at x = 165 and x = 315.
    yes->setPosition(-150 * s, 0);
    no->setPosition(150 * s, 0);
    auto menu = std::make_unique<engine::Menu>();
    menu->addButton(std::move(yes));
    menu->addButton(std::move(no));
    menu->setPosition(w / 2, h / 2);
    // The z order must stay above the dialog's 2000, or the picture would cover the buttons.
    addChild(std::move(menu), 3000);
}

void QuitLayer::goQuit(engine::Button*) {
    engine::Director::get().end();
}

void QuitLayer::goBack(engine::Button*) {
    auto& director = engine::Director::get();
    director.sound().playEffect("click.wav");
    director.replaceScene(TitleScene());
}
