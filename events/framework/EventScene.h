// EventScene: the skeleton shared by the five event scenes (Archery, Balloons, RunandShoot, Apple,
// TeamEvent). It assembles the scene, opens a run (instruction sign in practice, requirement panel
// in a championship), makes the scoreboard labels, awards and records the medal and runs the
// end-of-event menu. Each event derives from it, fills an EventConfig (its per-event table) and
// adds its gameplay: InitSprites, InitButtons, ResetRun, StartRound, UpdateScore and StopPlay
// (its own part of GameOver, which the skeleton runs for every event).
// What names the event (its key, display name and the scene after it) comes from its row in the
// championship roster (Roster.h), found by the event's scene factory. The balloon shoot and the
// team event are also built on a ShootingGallery (clock, scoreboard, arrow pool, targets).
//
// Creating an event scene:  auto scene = EventScene::MakeScene<Archery>();
//
// A new event is a class deriving from EventScene with a static Config() (its table), a static
// createScene() returning MakeScene<ItsClass>(), the hooks above, and one row in Roster.cpp.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/base/geometry.h"
#include "engine/core/menu.h"
#include "engine/core/node.h"
#include "engine/core/sprite.h"
#include "events/framework/Roster.h"

namespace engine {
class TtfLabel;
}

// The crowd's answer to a final score, played by GameOver.
struct CrowdThresholds {
    int cheerFrom;                              // "smallcrowd.wav" from this score on
    int clapFrom;                               // "clapping.wav" from this score up to cheerFrom
    std::optional<int> booUpTo = std::nullopt;  // "boo.wav" at or below this score, if any
};

// The per-event table (the event's names and keys are in its roster row).
struct EventConfig {
    std::string instructionTitle;  // e.g. "NORMAL ARCHERY"
    std::string instructionLine;   // e.g. "3 ROUNDS - 3 SHOTS"
    float instructionTitleRaise;   // the sign's title stands at h/2 + this × s (100, Apple 50)
    int goldPoints, silverPoints, bronzePoints;
    bool hasFirstStart;               // the sign is shown only on the first start (all but Archery)
    std::string background;           // "" = none at assembly
    bool backgroundAnchoredAtBottom;  // anchor (0.5, 0) at (w/2, 0) instead of the centre
    bool listensForTouches;           // registers the single-touch listener at assembly
    int scoreboardFontSize;           // k: scoreboard labels use k × s
    float continueRaiseOn384;         // the panel's continue button is raised by this on a 384-high window
    int endMenuTag;                   // tag of the end-of-event menu
    CrowdThresholds crowd;
};

class EventScene : public engine::Layer {
  public:
    template <class E>
    static std::unique_ptr<engine::Scene> MakeScene() {
        auto scene = std::make_unique<engine::Scene>();
        E* layer = scene->addChild(std::make_unique<E>());
        layer->Assemble(RosterEntryFor(&E::createScene));
        return scene;
    }

    // --- skeleton fields ---
    int goldPoints = 0, silverPoints = 0, bronzePoints = 0;
    std::string displayName;
    std::string scoreboardFont = "scoreboard.ttf";
    bool isChampionship = false;
    float designScale = 0.5f;
    engine::Size winSize;
    int layoutOffsetY = 0;
    bool firstStart = true;
    int totalScore = 0;
    engine::Sprite* panelSprite = nullptr;
    engine::Menu* continueMenu = nullptr;

    const EventConfig& config() const { return config_; }
    const RosterEntry& rosterEntry() const { return *rosterEntry_; }

    // --- skeleton operations ---
    // Scene assembly of the event in roster row `entry`: touch listener, window size, "gfg",
    // "scale", background, InitSprites, InitButtons, SetupScore, InitScrollingBackground,
    // StartGame. Throws std::logic_error when the event has no roster row.
    void Assemble(const RosterEntry* entry);
    // Resets the run (ResetRun) and then runs the opening gate.
    virtual void StartGame();
    void OpeningGate();
    void ShowInst();
    void ShowReq();
    void Continue(engine::Button* pressed);
    virtual void SetupScore() = 0;
    bool DoMedalCheck();
    void DoGameEndSequence(float elapsed);
    void NextEvent(engine::Button* pressed);
    void ReStartGame(engine::Button* pressed);
    void Quit(engine::Button* pressed);

    // --- what each event provides ---
    virtual void InitSprites() = 0;
    virtual void InitButtons() = 0;
    virtual void InitScrollingBackground() {}
    virtual void ResetRun() = 0;  // StartGame's own part: set the run state back to its start
    // Begins play; a timer callback that must cancel its own timer first
    // (unschedule(&EventScene::StartRound)).
    virtual void StartRound(float elapsed) = 0;
    virtual void UpdateScore() = 0;
    // The end of a run, a timer callback (it cancels its own timer first) that the event calls or
    // schedules when its run is over: the event stops its play (StopPlay), the crowd answers the
    // score, totalScore goes on the event's board, "Final Score %d" grows at the window centre and
    // fades, and DoGameEndSequence follows 1.5 s later.
    void GameOver(float elapsed);
    // The event's own first steps of GameOver: cancel its frame step and clock, freeze its play.
    virtual void StopPlay() {}
    // Touch listener of the events that register one (listensForTouches).
    virtual bool OnTouchBegan(engine::Vec2 location) {
        (void)location;
        return false;
    }
    virtual void OnTouchEnded(engine::Vec2 location) { (void)location; }

    // --- building blocks for the events and the pieces they are made of ---
    // z-orders the events share: archers (and the runner) stand on the field, arrows above them
    // and the scoreboard backing (z 100), buttons and their captions above everything that plays.
    static constexpr int kArcherZ = 10;
    static constexpr int kArrowZ = 101;
    static constexpr int kButtonZ = 1000;
    static constexpr int kLeftScoreLabelZ = 10000;
    static constexpr int kScoreLabelZ = 1000;
    // Arrows point along their rotation, computed from atan of the aim with this many degrees per
    // radian.
    static constexpr double kDegreesPerRadian = 57.29;
    // A scoreboard label: font scoreboardFont at scoreboardFontSize × s, no box, centred, top
    // aligned, colour (255, 134, 13), centre anchor, at `position`, added with `z`.
    engine::TtfLabel* MakeScoreboardLabel(const std::string& text, engine::Vec2 position, int z);
    // The two scoreboard labels of the events that show a score and one other count: the left one
    // at (w/2 − 200 s, h − 40 s) with z 10000, the second at (w/2 + 100 s, h − 40 s) with z 1000,
    // both reading "0.0" until play starts.
    struct ScoreboardPair {
        engine::TtfLabel* left;
        engine::TtfLabel* right;
    };
    ScoreboardPair MakeScoreboardPair();
    // The scoreboard's backing picture: "scoreboardback.png", anchor (0.5, 1) at (w/2, h),
    // scale s, z 100.
    void AddScoreboardBacking();
    // The shoot button of the events played with one button: "shoot.png" (pressed
    // "shootpressed.png") running `handler`, alone in a menu of scale s and anchor (0, 0) centred
    // at (w − 100 s, 70 s), z 1000.
    engine::Button* AddShootButton(std::function<void(engine::Button*)> handler);
    // A caption on a button of `menu`: a localised label of size 50 at scale s, centred on the
    // button, added to the layer with z 1001 and tag 1.
    void AddButtonCaption(const std::string& text, const engine::Button* button, const engine::Menu* menu);
    // The quit button: "quit.png" (normal and pressed), handler Quit, alone in a menu of scale s
    // and anchor (0, 0) centred at (45 s, h − 45 s), z 1000.
    engine::Menu* AddQuitButton();
    // The moving sight of the events aimed with one ("site.png", centre anchor, z 102): it stands
    // at x = SightX(), starting at y = 120 s + layoutOffsetY.
    engine::Sprite* AddSight();
    float SightX() const;
    // Schedules GameOver once, after the pause that follows the last shot or the crash.
    void ScheduleGameOver();
    // A label of `text` in `font` at `position` that grows from `startScale` to scale 1.0 in 0.5 s
    // and then fades out over 2 × s seconds; it stays in the layer, transparent.
    void ShowGrowingLabel(const std::string& text, const std::string& font, engine::Vec2 position,
                          float startScale);

  protected:
    explicit EventScene(EventConfig config);

    // Background and layoutOffsetY as the table says; Archery overrides it for its extras.
    virtual void SetupBackground();
    engine::Sprite* backgroundSprite = nullptr;  // the one SetupBackground placed, if any

  private:
    // The crowd's answer to totalScore, by the table's thresholds.
    void PlayCrowdForScore();

    EventConfig config_;
    const RosterEntry* rosterEntry_ = nullptr;
    // The end-of-event menu while it is shown. Kept so that it is removed by reference: its tag
    // (1 in some events) may also be carried by other children of an event.
    engine::Menu* endMenu_ = nullptr;
};
