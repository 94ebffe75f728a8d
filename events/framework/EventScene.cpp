/*
 * Carries an event from its first frame to its end menu, with the event's own overrides called at
 * fixed points. Assemble builds the nodes once and calls StartGame; OpeningGate then shows the
 * requirement panel, the instruction sign or nothing, and each way leads to StartRound. Play ends
 * in GameOver, which stops the event, records the score and schedules DoGameEndSequence; its menu
 * leads back to StartGame, on to the next event or out to the title. Scheduled callbacks repeat
 * until unscheduled, so the one-shot steps here unschedule themselves first. The scene owns its
 * nodes, and the raw pointers kept to them are cleared or replaced when a node is removed.
 */
#include "events/framework/EventScene.h"

#include <stdexcept>
#include <utility>

#include "engine/audio/sound_player.h"
#include "engine/core/action.h"
#include "engine/core/director.h"
#include "engine/core/label.h"
#include "engine/store/key_value_store.h"
#include "events/framework/EventKeys.h"
#include "scores/SaveKeys.h"
#include "scores/Scores.h"
#include "ui/Localise.h"
#include "ui/Numbered.h"

namespace {

// z-orders and tags the skeleton's nodes carry; other code (try again, continue) relies on them.
constexpr int kSignZ = 999;
constexpr int kSignTextZ = 1000;
constexpr int kPanelZ = 100001;
constexpr int kEndMenuZ = 1020;
constexpr int kSightZ = 102;
constexpr int kCaptionZ = 1001;
constexpr int kCaptionTag = 1;
constexpr int kCaptionSize = 50;
constexpr int kGrowingLabelZ = 1000;
constexpr int kScoreboardBackingZ = 100;
constexpr int kPanelNameTag = 999;
constexpr int kPanelGoldTag = 998;
constexpr int kPanelSilverTag = 997;
constexpr int kPanelBronzeTag = 996;
// These three repeat the values of the panel's name, gold and silver tags. That works only because
// Continue removes the requirement panel's nodes before DoMedalCheck can add the result's; with
// both present, a lookup by tag would be ambiguous.
constexpr int kMedalTextTag = 999;
constexpr int kMedalPictureTag = 998;
constexpr int kMedalPanelTag = 997;

// How long the instruction sign stands before it fades, and the fade.
constexpr float kSignHold = 2.0f;
constexpr float kSignFade = 0.5f;
// The pause between the end of play and GameOver (in the events that end on a last shot or a
// crash), and between GameOver and the end-of-event menu.
constexpr float kGameOverDelay = 1.5f;
// An event that ends through ScheduleGameOver therefore gets its menu about 3 s after play ended,
// 1.5 s for each pause.
constexpr float kEndSequenceDelay = 1.5f;

std::string PointsText(int points) {
    return FormatNumber("%d Points", points);
}

}  // namespace

// The point limits are read from config_, not from the parameter, which has been moved from by the
// time the body runs.
EventScene::EventScene(EventConfig config) : config_(std::move(config)) {
    goldPoints = config_.goldPoints;
    silverPoints = config_.silverPoints;
    bronzePoints = config_.bronzePoints;
}

// Must be called on a fully constructed event: the hooks below are virtual, and a call from the
// base constructor would not reach the derived class. The roster row is required, since its key
// names the stored score and medals.
void EventScene::Assemble(const RosterEntry* entry) {
    if (!entry) throw std::logic_error(typeName() + " has no row in the championship roster");
    rosterEntry_ = entry;
    displayName = entry->displayName;
    auto& director = engine::Director::get();
    if (config_.listensForTouches) {
        engine::TouchHandlers handlers;
        handlers.began = [this](engine::Vec2 p) { return OnTouchBegan(p); };
        handlers.moved = [](engine::Vec2) {};
        handlers.ended = [this](engine::Vec2 p) { OnTouchEnded(p); };
        setTouchHandlers(std::move(handlers));
    }
    // These three values come before any building, because the layout code scales and places
    // everything by them and OpeningGate chooses by isChampionship. StartGame comes last, since
    // ResetRun may work on nodes that the Init hooks made, as TeamEvent does with its arrows.
    winSize = director.getWinSize();
    isChampionship = director.store().getBool(SaveKeys::kChampionship);
    designScale = SaveKeys::DesignScale(director.store());
    SetupBackground();
    InitSprites();
    InitButtons();
    SetupScore();
    InitScrollingBackground();
    StartGame();
}

void EventScene::SetupBackground() {
    layoutOffsetY = 0;
    // An empty name means that no background node is made; layoutOffsetY has been set by then, so
    // InitSprites can use it either way.
    if (config_.background.empty()) return;
    const float s = designScale;
    auto back = engine::Sprite::createFromFile(config_.background);
    if (config_.backgroundAnchoredAtBottom) {
        back->setAnchorPoint({0.5f, 0.0f});
        back->setPosition(winSize.width / 2, 0);
    } else {
        back->setAnchorPoint({0.5f, 0.5f});
        back->setPosition(winSize.width / 2, winSize.height / 2);
    }
    back->setScale(s);
    back->setBleeds(true);
    backgroundSprite = addChild(std::move(back), 0);
}

// Runs once from Assemble and again for every try again. The nodes are not rebuilt, so ResetRun
// has to bring back whatever run state the last run changed.
void EventScene::StartGame() {
    ResetRun();
    OpeningGate();
}

// A championship shows the requirement panel at every start, a try again included. Otherwise an
// event without hasFirstStart shows the sign each time, while one with it shows the sign only as
// long as firstStart is set and later goes straight into play.
void EventScene::OpeningGate() {
    if (isChampionship) {
        ShowReq();
    } else if (!config_.hasFirstStart) {
        ShowInst();
    } else if (firstStart) {
        firstStart = false;
        ShowInst();
    } else {
        StartRound(0.0f);
    }
}

void EventScene::ShowInst() {
    const float s = designScale;
    const float w = winSize.width, h = winSize.height;

    auto sign = engine::Sprite::createFromFile("backsign.png");
    sign->setAnchorPoint({0.5f, 0.5f});
    sign->setPosition(w / 2, h / 2);
    sign->setScale(s);
    engine::Node* signNode = addChild(std::move(sign), kSignZ);

    auto makeText = [&](const std::string& text, float y) {
        auto label = engine::BitmapLabel::create(text, "Absc50.fnt", w - 130, engine::TextAlign::Center);
        label->setAnchorPoint({0.5f, 0.5f});
        label->setPosition(w / 2, y);
        label->setScale(s);
        return addChild(std::move(label), kSignTextZ);
    };
    engine::Node* title = makeText(config_.instructionTitle, h / 2 + config_.instructionTitleRaise * s);
    engine::Node* line = makeText(config_.instructionLine, h / 2 - 80 * s);

    // A scale by 1.0 changes nothing: it holds the sign for its duration before the fade. The
    // texts fade with the board they lie on, so the renderer may draw them with it in one pass.
    const std::uint32_t inlay = engine::Node::newInlayGroup();
    signNode->setInlay(inlay, true);
    for (engine::Node* n : {title, line}) n->setInlay(inlay, false);
    for (engine::Node* n : {signNode, title, line})
        n->runAction(engine::sequence(engine::scaleBy(kSignHold, 1.0f), engine::fadeOut(kSignFade)));

    // Play opens after 2 s, just as the fade begins, so the sign is still fading during the first
    // half second. The callback would come again every 2 s, so each StartRound override has to
    // unschedule it.
    schedule(&EventScene::StartRound, kSignHold);
}

// Schedules nothing: the round waits until the button calls Continue. The name and the point lines
// are children of the scene, not of the panel, so removing the panel alone would leave them
// standing.
void EventScene::ShowReq() {
    const float s = designScale;
    const float w = winSize.width, h = winSize.height;

    auto panel = engine::Sprite::createFromFile("medalreq.png");
    panel->setAnchorPoint({0.5f, 0.5f});
    panel->setPosition(w / 2, h / 2 + 20 * s);
    panel->setScale(s);
    panelSprite = addChild(std::move(panel), kPanelZ);

    auto name = engine::BitmapLabel::create(displayName, "AB128.fnt");
    name->setPosition(w / 2, h / 2 + 260 * s);
    name->setScale(static_cast<float>(static_cast<double>(s) * 0.65));
    addChild(std::move(name), kPanelZ, kPanelNameTag);

    auto menu = std::make_unique<engine::Menu>();
    menu->addButton(engine::Button::create("butcont.png", "butcontpressed.png",
                                           [this](engine::Button* b) { Continue(b); }));
    menu->setScale(0.75f * s);
    menu->setAnchorPoint({0.0f, 0.0f});
    float y = 140 * s;
    // Applies only at a height of exactly 384, and the raise is not scaled: with s = 0.5 and a
    // raise of 30, y becomes 70 + 30 = 100.
    if (h == 384.0f) y += config_.continueRaiseOn384;
    menu->setPosition(w / 2, y);
    continueMenu = addChild(std::move(menu), kPanelZ);

    const std::pair<int, std::pair<float, int>> rows[] = {
        {goldPoints, {h / 2 + 140 * s, kPanelGoldTag}},
        {silverPoints, {h / 2 + 30 * s, kPanelSilverTag}},
        {bronzePoints, {h / 2 - 80 * s, kPanelBronzeTag}},
    };
    for (const auto& [points, place] : rows) {
        auto label = engine::BitmapLabel::create(PointsText(points), "AB64.fnt");
        label->setPosition(w / 2, place.first);
        label->setScale(s);
        addChild(std::move(label), kPanelZ, place.second);
    }
}

// The pressed button belongs to the menu removed here, so nothing after that may use it. Clearing
// panelSprite matters because DoMedalCheck later uses the same pointer for the result panel.
void EventScene::Continue(engine::Button* pressed) {
    (void)pressed;
    removeChild(continueMenu);
    removeChild(panelSprite);
    continueMenu = nullptr;
    panelSprite = nullptr;
    for (int tag : {kPanelNameTag, kPanelGoldTag, kPanelSilverTag, kPanelBronzeTag}) removeChildByTag(tag);
    StartRound(0.0f);
}

engine::TtfLabel* EventScene::MakeScoreboardLabel(const std::string& text, engine::Vec2 position, int z) {
    auto label = engine::TtfLabel::create(
        text, scoreboardFont, static_cast<float>(config_.scoreboardFontSize) * designScale,
        engine::Size(0, 0), engine::TextAlign::Center, engine::VerticalAlign::Top);
    label->setColor({255, 134, 13});
    label->setAnchorPoint({0.5f, 0.5f});
    label->setPosition(position);
    return addChild(std::move(label), z);
}

// The first label is the left one, 200 s left of the centre, and the second stands 100 s right of
// it. Both show a placeholder until the event writes its own text.
EventScene::ScoreboardPair EventScene::MakeScoreboardPair() {
    const float s = designScale;
    const float w = winSize.width, h = winSize.height;
    return {MakeScoreboardLabel("0.0", {w / 2 - 200 * s, h - 40 * s}, kLeftScoreLabelZ),
            MakeScoreboardLabel("0.0", {w / 2 + 100 * s, h - 40 * s}, kScoreLabelZ)};
}

void EventScene::AddScoreboardBacking() {
    auto back = engine::Sprite::createFromFile("scoreboardback.png");
    back->setAnchorPoint({0.5f, 1.0f});
    back->setPosition(winSize.width / 2, winSize.height);
    back->setScale(designScale);
    addChild(std::move(back), kScoreboardBackingZ);
}

// Plays at most one sound, testing the highest limit first. With cheerFrom 81 and clapFrom 61, a
// score of 81 cheers, 80 claps and 60 falls through to the boo, which needs booUpTo to be set;
// otherwise the crowd is silent.
void EventScene::PlayCrowdForScore() {
    auto& sound = engine::Director::get().sound();
    const CrowdThresholds& crowd = config_.crowd;
    if (totalScore >= crowd.cheerFrom) {
        sound.playEffect("smallcrowd.wav");
    } else if (totalScore >= crowd.clapFrom) {
        sound.playEffect("clapping.wav");
    } else if (crowd.booUpTo && totalScore <= *crowd.booUpTo) {
        sound.playEffect("boo.wav");
    }
}

// Only GameOver calls StopPlay, so callbacks the event has scheduled keep running during this
// pause unless the event stops them itself.
void EventScene::ScheduleGameOver() {
    schedule(&EventScene::GameOver, kGameOverDelay);
}

// Goes from startScale to scale 1 in half a second, then fades over 2 × designScale seconds, which
// is 1 s at a scale of 0.5.
void EventScene::ShowGrowingLabel(const std::string& text, const std::string& font, engine::Vec2 position,
                                  float startScale) {
    auto label = engine::BitmapLabel::create(text, font);
    label->setAnchorPoint({0.5f, 0.5f});
    label->setPosition(position);
    label->setScale(startScale);
    engine::Node* shown = addChild(std::move(label), kGrowingLabelZ);
    shown->runAction(engine::sequence(engine::scaleTo(0.5f, 1.0f), engine::fadeOut(2.0f * designScale)));
}

engine::Button* EventScene::AddShootButton(std::function<void(engine::Button*)> handler) {
    const float s = designScale;
    auto menu = std::make_unique<engine::Menu>();
    engine::Button* button =
        menu->addButton(engine::Button::create("shoot.png", "shootpressed.png", std::move(handler)));
    button->setKeys(EventKeys::kShoot);
    menu->setScale(s);
    menu->setAnchorPoint({0.0f, 0.0f});
    menu->setPosition(winSize.width - 100 * s, 70 * s);
    addChild(std::move(menu), kButtonZ);
    // Still valid after the menu was moved into the scene: the move hands over ownership, while
    // the menu and its button stay where they are in memory.
    return button;
}

float EventScene::SightX() const {
    return winSize.width / 2 + 337 * designScale;
}

engine::Sprite* EventScene::AddSight() {
    auto sight = engine::Sprite::createFromFile("site.png");
    sight->setAnchorPoint({0.5f, 0.5f});
    sight->setPosition(SightX(), 120 * designScale + static_cast<float>(layoutOffsetY));
    return addChild(std::move(sight), kSightZ);
}

// Every caption is given the same tag, 1, which TeamEvent also uses for its normal targets, so
// that tag cannot single out one caption.
void EventScene::AddButtonCaption(const std::string& text, const engine::Button* button,
                                  const engine::Menu* menu) {
    Localise::AddTextToButton(text, button, menu, kCaptionZ, kCaptionSize, designScale, this, kCaptionTag);
}

engine::Menu* EventScene::AddQuitButton() {
    const float s = designScale;
    auto menu = std::make_unique<engine::Menu>();
    menu->addButton(engine::Button::create("quit.png", "quit.png", [this](engine::Button* b) { Quit(b); }));
    menu->setScale(s);
    menu->setAnchorPoint({0.0f, 0.0f});
    menu->setPosition(45 * s, winSize.height - 45 * s);
    return addChild(std::move(menu), kButtonZ);
}

// Judges the score, stores the medal and shows the result; the return value decides whether the
// end menu offers the next event. It writes to the store, so it belongs to championship runs only.
bool EventScene::DoMedalCheck() {
    const float s = designScale;
    const float w = winSize.width, h = winSize.height;
    const int t = totalScore;
    engine::KeyValueStore& store = engine::Director::get().store();
    const std::string bestKey = SaveKeys::BestMedal(rosterEntry_->key);
    const std::string latestKey = SaveKeys::LatestMedal(rosterEntry_->key);

    auto panel = engine::Sprite::createFromFile("medalresult.png");
    panel->setAnchorPoint({0.5f, 0.5f});
    panel->setPosition(w / 2, h - 100 * s);
    panel->setScale(s);
    panelSprite = addChild(std::move(panel), kPanelZ, kMedalPanelTag);

    // Medal code 3 gold, 2 silver, 1 bronze, 0 none. The best medal only grows through medal
    // runs; a run without a medal sets it to 0 and leaves the latest medal as it was.
    int medal = SaveKeys::kNoMedal;
    // The limits are inclusive and tested from the top. With 300, 200 and 100, a score of 299
    // earns silver, 100 earns bronze and 99 nothing.
    if (t >= goldPoints) {
        medal = SaveKeys::kGold;
    } else if (t >= silverPoints) {
        medal = SaveKeys::kSilver;
    } else if (t >= bronzePoints) {
        medal = SaveKeys::kBronze;
    }
    // Indexed by the medal code, so the order of the texts must follow the codes 0 to 3.
    static const char* const kTexts[4] = {"NO MEDAL", "BRONZE MEDAL!", "SILVER MEDAL!", "GOLD MEDAL!"};
    if (medal > SaveKeys::kNoMedal) {
        store.setInt(latestKey, medal);
        // With a best of 3, a silver run sets the latest medal to 2 and leaves the best at 3.
        if (store.getInt(bestKey) < medal) store.setInt(bestKey, medal);

        auto picture = engine::Sprite::createFromFile(SaveKeys::MedalImage(medal));
        picture->setAnchorPoint({0.5f, 0.5f});
        picture->setPosition(w / 2 - 300 * s, h - 90 * s);
        picture->setScale(static_cast<float>(static_cast<double>(s) * 0.4));
        addChild(std::move(picture), kPanelZ, kMedalPictureTag);
    } else {
        store.setInt(bestKey, SaveKeys::kNoMedal);
    }

    auto text = engine::BitmapLabel::create(kTexts[medal], "AB128.fnt");
    text->setPosition(w / 2 + 50 * s, h - 90 * s);
    text->setScale(0.75f * s);
    addChild(std::move(text), kPanelZ, kMedalTextTag);

    // Flushed before the end menu exists, so the result is handed to storage before the player can
    // leave through it.
    store.flush();
    return medal > SaveKeys::kNoMedal;
}

void EventScene::DoGameEndSequence(float elapsed) {
    (void)elapsed;
    unschedule(&EventScene::DoGameEndSequence);
    // Has to come before the menu is built, since the result picks its first button. Outside a
    // championship no medal is judged or stored, and the button is always try again.
    const bool medal = isChampionship ? DoMedalCheck() : false;
    const float s = designScale;

    auto menu = std::make_unique<engine::Menu>();
    std::unique_ptr<engine::Button> first;
    if (isChampionship && medal) {
        first = engine::Button::create("butcont.png", "butcontpressed.png",
                                       [this](engine::Button* b) { NextEvent(b); });
    } else {
        first = engine::Button::create("buttryagain.png", "buttryagainpressed.png",
                                       [this](engine::Button* b) { ReStartGame(b); });
    }
    auto quit =
        engine::Button::create("butquit.png", "butquitpressed.png", [this](engine::Button* b) { Quit(b); });
    first->setScale(s);
    first->setPosition(0, 50 * s);
    quit->setScale(s);
    quit->setPosition(0, -100 * s);
    menu->addButton(std::move(first));
    menu->addButton(std::move(quit));
    // The buttons' positions count from this point, which puts the first 50 s above the screen's
    // centre and quit 100 s below it.
    menu->setPosition(winSize.width / 2, winSize.height / 2);
    // Only one end-of-event menu at a time, should the sequence ever run twice in a run.
    removeChild(endMenu_);
    endMenu_ = addChild(std::move(menu), kEndMenuZ, config_.endMenuTag);
}

void EventScene::NextEvent(engine::Button* pressed) {
    (void)pressed;
    auto& director = engine::Director::get();
    director.sound().playEffect("clicked.wav");
    removeChild(endMenu_);
    endMenu_ = nullptr;
    // Built while this scene is still in place, because the choice needs its roster row. Replacing
    // the scene is the last step, so nothing here relies on this scene afterwards.
    std::unique_ptr<engine::Scene> next = SceneAfter(*rosterEntry_);
    director.sound().playEffect("click.wav");
    director.replaceScene(std::move(next));
}

void EventScene::ReStartGame(engine::Button* pressed) {
    (void)pressed;
    engine::Director::get().sound().playEffect("clicked.wav");
    removeChild(endMenu_);
    endMenu_ = nullptr;
    // The medal result: its text, picture and panel. Tag 996 is the requirement panel's bronze
    // line, which the panel's continue button removed before play began, so that lookup finds
    // nothing here.
    for (int tag : {kMedalTextTag, kMedalPictureTag, kMedalPanelTag, kPanelBronzeTag}) {
        engine::Node* n = getChildByTag(tag);
        // Compared before the removal, so that panelSprite is not left pointing at a removed node.
        // After a run outside a championship there is no medal result to find.
        if (n && n == panelSprite) panelSprite = nullptr;
        removeChild(n);
    }
    StartGame();
}

// Serves both the corner button during play and the end menu. It stores nothing itself, so leaving
// before GameOver records neither score nor medal.
void EventScene::Quit(engine::Button* pressed) {
    (void)pressed;
    auto& director = engine::Director::get();
    director.sound().playEffect("click.wav");
    director.replaceScene(TitleScene());
}

void EventScene::GameOver(float elapsed) {
    (void)elapsed;
    unschedule(&EventScene::GameOver);
    // Comes first so that the event stops changing totalScore before the crowd, the store and the
    // label read it; TeamEvent, for one, counts hits only in the frame step that this stops.
    StopPlay();
    PlayCrowdForScore();
    // Stored for every finished run, in a championship or not; medals wait for DoMedalCheck.
    Scores::SetPointsScore(rosterEntry_->key, totalScore);
    ShowGrowingLabel(FormatNumber("Final Score %d", totalScore), "AB64.fnt",
                     {winSize.width / 2, winSize.height / 2}, designScale);
    // A finished event is a run worth showing: the shell may offer to share it from now on.
    engine::Director::get().noteShareableMoment();
    schedule(&EventScene::DoGameEndSequence, kEndSequenceDelay);
}
