#include "events/Apple.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/assets/assets.h"
#include "engine/audio/sound_player.h"
#include "engine/core/director.h"
#include "engine/core/label.h"
#include "engine/core/menu.h"
#include "engine/core/random.h"
#include "ui/Localise.h"
#include "ui/Numbered.h"
#include "ui/SharedHelpers.h"

namespace {

// One copy per process, shared by the frame step, the shoot button and the end callbacks of the
// man's walk and of the arrow's flight (only one event scene exists at a time).
bool manWalking = false;   // the man is on his way to a new spot: shots are refused
bool manArrived = false;   // he has just reached it; the next frame step consumes it
bool arrowLanded = false;  // the arrow has finished its flight; the next CheckArrowHit consumes it

constexpr int kSpeechTextZ = 1000;

// Tuning of the event (lengths marked "× s" are multiplied by the design scale).
constexpr int kShots = 10;
constexpr float kSightStartSpeed = 2.5f;  // points per frame
// The tenth shot is therefore taken at 2.5 + 9 × 0.15 = 3.85 points per frame.
constexpr float kSightSpeedStep = 0.15f;  // added after each of the first nine shots
constexpr float kSightTop = 450.0f;       // × s: above this the sight turns down
constexpr float kSightBottom = 140.0f;    // × s: below this it turns up
constexpr int kSpotRange = 200;           // the man's spots are (400 + 0..199) × s
constexpr int kSpotMinDistance = 50;      // points from where he stood
constexpr int kWalkPointsPerSecond = 32;  // his walk takes whole seconds: distance / 32
// Equals the length of aimAnimation (4 frames of 0.1 s), so the arrow starts forward as the
// release frames begin.
constexpr float kDrawBackSeconds = 0.4f;
constexpr float kFlightSeconds = 1.0f;
constexpr float kTipDistance = 90.0f;  // × s: from the arrow's tail to its tip
constexpr float kDegToRad = 0.01745f;
constexpr int kManHitPenalty = 5;
constexpr int kClapRoundScore = 17;  // claps when the tenth arrow lands
constexpr float kBubbleSeconds = 3.0f;

}  // namespace

EventConfig Apple::Config() {
    EventConfig c;
    c.instructionTitle = "APPLE SHOOT!";
    c.instructionLine = "10 SHOTS - DON'T HIT MAN";
    c.instructionTitleRaise = 50;
    // For scale: ten apple hits in a row from a zero streak make 1 + 2 + ... + 10 = 55 points,
    // eight make 36.
    c.goldPoints = 40;
    c.silverPoints = 25;
    c.bronzePoints = 10;
    c.hasFirstStart = true;
    c.background = "gamebackroll.png";
    c.backgroundAnchoredAtBottom = false;
    c.listensForTouches = false;
    c.scoreboardFontSize = 50;
    c.continueRaiseOn384 = 30;
    c.endMenuTag = 1;
    // Exactly 5 points is met with silence.
    c.crowd = {.cheerFrom = 21, .clapFrom = 6, .booUpTo = 4};
    return c;
}

Apple::Apple() : EventScene(Config()) {}

bool Apple::ManWalking() {
    return manWalking;
}
bool Apple::ManArrivedFlag() {
    return manArrived;
}
bool Apple::ArrowLanded() {
    return arrowLanded;
}

// Position of the arrow's tail, not its middle, because the arrow is anchored at its left end.
// Shoot and CheckArrowHit both put the arrow back here.
engine::Vec2 Apple::ArrowRest() const {
    return {90 * designScale, 310 * designScale};
}

void Apple::InitSprites() {
    const float s = designScale;
    engine::Assets& assets = engine::Director::get().assets();

    assets.addSpriteFrames("archer.plist");
    aimAnimation = NumberedFrames("archer%d.png", 1, 4, 0.1f);
    releaseAnimation = NumberedFrames("archer%d.png", 4, 7, 0.05f);
    assets.addSpriteFrames("walk.plist");
    walkAnimation = NumberedFrames("walkman%d.png", 1, 4, 0.1f);
    assets.preloadTexture("walkman0.png");

    auto archerSprite = engine::Sprite::createFromFile("archer1.png");
    archerSprite->setScale(s);
    archerSprite->setAnchorPoint({0.5f, 0.0f});
    archerSprite->setPosition(100 * s, 150 * s);
    archer = addChild(std::move(archerSprite), kArcherZ);

    AddScoreboardBacking();  // z 100

    auto arrowSprite = engine::Sprite::createFromFile("arrow.png");
    // With the anchor at the tail, rotation turns the arrow about its tail. The tip calculation in
    // CheckArrowHitStuff relies on this.
    arrowSprite->setAnchorPoint({0.0f, 0.5f});
    arrowSprite->setPosition(ArrowRest());
    arrowSprite->setScale(s);
    arrow = addChild(std::move(arrowSprite), kArrowZ);

    auto tip = engine::Sprite::createFromFile("atip.png");
    // Off screen until CheckArrowHitStuff places it at the arrow's tip.
    tip->setPosition(-100, -100);
    tip->setScale(s);
    tip->setVisible(false);
    arrowTip = addChild(std::move(tip), kArrowZ);

    sight = AddSight();

    auto hitBox = engine::Sprite::createFromFile("appleman.png");
    hitBox->setScale(-s, s);
    hitBox->setAnchorPoint({0.5f, 0.0f});
    // Only a starting place: Update moves this box along with the man every frame.
    hitBox->setPosition(1000 * s, 150 * s);
    hitBox->setVisible(false);
    manHitBox = addChild(std::move(hitBox), 0);

    auto manSprite = engine::Sprite::createFromFile("walkman0.png");
    manSprite->setScale(-s, s);
    manSprite->setAnchorPoint({0.5f, 0.0f});
    manSprite->setPosition(1000 * s, 150 * s);
    man = addChild(std::move(manSprite), 0);

    auto appleSprite = engine::Sprite::createFromFile("apple.png");
    appleSprite->setScale(s);
    appleSprite->setAnchorPoint({0.5f, 0.0f});
    appleSprite->setPosition(1020 * s, 340 * s);
    apple = addChild(std::move(appleSprite), 0);

    auto bubble = engine::Sprite::createFromFile("speech.png");
    bubble->setVisible(false);
    speechBubble = addChild(std::move(bubble), 0);

    auto text = Localise::localisedLabelToWidth("WAIT!", 50, 300 * s, s);
    text->setVisible(false);
    speechText = addChild(std::move(text), kSpeechTextZ);
}

void Apple::InitButtons() {
    shootButton = AddShootButton([this](engine::Button* b) { Shoot(b); });
    AddQuitButton();
}

// UpdateScore writes through both labels, so they must exist before StartRound runs.
void Apple::SetupScore() {
    const ScoreboardPair labels = MakeScoreboardPair();
    scoreLabel = labels.left;
    arrowsLabel = labels.right;
}

void Apple::ResetRun() {
    totalScore = 0;
    roundScore = 0;
    shotsTaken = 0;
    sightSpeed = kSightStartSpeed;
    sightDirection = 1;
    // Drops a walk left unfinished by an earlier run or scene; otherwise the guard in SetUpMan
    // would refuse the first walk of this run.
    manWalking = false;
    arrowsShot = 0;
    playing = false;
}

void Apple::StartRound(float elapsed) {
    (void)elapsed;
    // Scheduled callbacks repeat, so this one removes itself to open the run only once.
    unschedule(&EventScene::StartRound);
    SetUpMan();
    arrowsShot = 0;
    roundScore = 0;
    shotsTaken = 0;
    arrowInFlight = false;
    UpdateScore();
    playing = true;
    schedule(&Apple::Update, 0.0f);
}

// Starts a walk to a new spot, hiding the sight and the apple until Update sees the arrival. Shots
// are refused from here until ManArrived clears manWalking.
void Apple::SetUpMan() {
    if (manWalking) return;
    const float s = designScale;
    sight->setVisible(false);
    apple->setVisible(false);
    manArrived = false;
    manWalking = true;

    const int c = static_cast<int>(man->getPositionX());
    int r = 0;
    int t = 0;
    // Draws again until the new spot is at least 50 points from the present one. Since 50 / 32
    // gives 1, a walk also never lasts 0 seconds.
    do {
        r = engine::random() % kSpotRange;
        t = static_cast<int>(static_cast<float>(400 + r) * s);
    } while (std::abs(t - c) < kSpotMinDistance);

    if (t > c) {
        man->setScaleX(s);
    } else if (t < c) {
        man->setScaleX(-s);
    }
    // NOLINTNEXTLINE(bugprone-integer-division): the walk lasts whole seconds
    const float d = static_cast<float>(std::abs(c - t) / kWalkPointsPerSecond);

    // A walk still running (the run was restarted while he walked) would end this one early.
    man->stopAllActions();
    apple->stopAllActions();
    man->runAction(engine::sequence(engine::moveTo(d, {static_cast<float>(400 + r) * s, 150 * s}),
                                    engine::callFunc([this](engine::Node* n) { ManArrived(n); })));
    man->runAction(engine::repeatForever(engine::animate(walkAnimation)));
    // Uses the same duration as the man's move, so the hidden apple is over his new spot when he
    // gets there.
    apple->runAction(engine::moveTo(d, {static_cast<float>(430 + r) * s, 335 * s}));
}

void Apple::ManArrived(engine::Node* walker) {
    // The walk animation repeats for ever and would go on with the man standing still.
    walker->stopAllActions();
    manWalking = false;
    manArrived = true;
}

void Apple::Update(float elapsed) {
    const float s = designScale;
    // Done before the hit test, which would otherwise use the man's place from the previous frame.
    manHitBox->setPosition(man->getPosition() + engine::Vec2(20 * s, 20 * s));

    CheckArrowHitStuff(elapsed);

    const float y = sight->getPositionY() + sightSpeed * static_cast<float>(sightDirection);
    // The turn takes effect on the next frame, so the sight overshoots by up to one step. At scale
    // 1 and speed 2.5, 449 goes to 451.5, then back to 449.
    if (y > kSightTop * s) {
        sightDirection = -1;
    } else if (y < kSightBottom * s) {
        sightDirection = 1;
    }
    sight->setPositionY(y);

    UpdateSpeechBubble();

    if (manArrived) {
        sight->setPositionX(apple->getPositionX());
        sight->setVisible(true);
        apple->setVisible(true);
        // Mirrored, as when walking left, so he faces the archer whichever way he came.
        man->setScaleX(-s);
        man->setFrame("walkman0.png");
        manArrived = false;
    }

    UpdateScore();
}

void Apple::CheckArrowHitStuff(float elapsed) {
    (void)elapsed;
    // One arrow can score once only, though its tip may overlap a box for many frames.
    if (shotResolved) return;
    const float s = designScale;
    const double theta = static_cast<double>(arrow->getRotation()) * static_cast<double>(kDegToRad);
    const engine::Vec2 tail = arrow->getPosition();
    // Rotation is clockwise while y grows upwards, hence the minus sign. At scale 1, a rotation of
    // 346 degrees puts the tip about 87 points right of the tail and 22 above it.
    arrowTip->setPosition(static_cast<float>(tail.x + kTipDistance * s * std::cos(theta)),
                          static_cast<float>(tail.y - kTipDistance * s * std::sin(theta)));

    const engine::Rect tipBox = arrowTip->getBoundingBox();
    auto& sound = engine::Director::get().sound();
    if (tipBox.intersectsRect(apple->getBoundingBox())) {
        apple->setVisible(false);
        ++appleStreak;
        // The streak is raised first, so a hit after two earlier ones adds 3. A shot that hits
        // neither apple nor man leaves the streak alone.
        roundScore += appleStreak;
        shotResolved = true;
        sound.playEffect("success-1.wav");
        SharedHelpers::AnimatedText1(FormatNumber("+%d", appleStreak), apple->getPosition(), this, s);
    }
    // Tested after the apple, so a tip touching both in the same frame counts as an apple hit.
    if (tipBox.intersectsRect(manHitBox->getBoundingBox()) && !shotResolved) {
        appleStreak = 0;
        // With 3 points the score drops to 0, not -2, though the floating text still shows -5.
        roundScore = std::max(roundScore - kManHitPenalty, 0);
        UpdateSpeechBubble("OUCH!");
        shotResolved = true;
        sound.playEffect("scream.wav");
        SharedHelpers::AnimatedText1(FormatNumber("-%d", kManHitPenalty), man->getPosition(), this, s);
    }
}

void Apple::Shoot(engine::Button* pressed) {
    (void)pressed;
    // Before play has started (instruction sign, requirement panel) or after it has ended there is
    // no run for the arrow to count in; StartRound would also reset the counters under it.
    if (!playing) return;
    auto& sound = engine::Director::get().sound();
    if (manWalking) {
        sound.playEffect("no.wav");
        UpdateSpeechBubble("WAIT!");
        return;
    }
    if (arrowInFlight) return;
    shotResolved = false;
    // The flag outlives the scene; a leftover true would end this shot before the arrow had flown.
    arrowLanded = false;
    // A press after the tenth shot raises shotsTaken to 11 and stops here, so no arrow flies and
    // arrowsShot stays at 10.
    if (shotsTaken++ >= kShots) return;

    arrowInFlight = true;
    ++arrowsShot;
    sound.playEffect("bow.wav");
    archer->runAction(engine::sequence(engine::animate(aimAnimation), engine::animate(releaseAnimation)));

    const float s = designScale;
    arrow->setPosition(ArrowRest());
    const engine::Vec2 aim = sight->getPosition();
    const int r = engine::random();
    // The tail, not the tip, travels to this point, up to 19 × s beyond the sight, so the tip
    // passes through the apple's x on the way.
    const engine::Vec2 p(aim.x + static_cast<float>(r % 20) * s, aim.y);
    arrow->runAction(engine::sequence(engine::moveTo(kDrawBackSeconds, {40 * s, 310 * s}),
                                      engine::moveTo(kFlightSeconds, p),
                                      engine::callFunc([this](engine::Node* n) { ArrowFinished(n); })));
    // Stays scheduled after the landing; the arrowLanded test keeps it idle between shots.
    schedule(&Apple::CheckArrowHit, 0.0f);

    // Point the arrow at the sight itself (positive rotation is clockwise, so upwards is negative).
    const float dx = aim.x - arrow->getPositionX();
    const float dy = aim.y - arrow->getPositionY();
    // At scale 1, a sight at (490, 410) gives dx 400 and dy 100: atan(0.25) is about 14 degrees,
    // so the rotation is about 346.
    arrow->setRotation(static_cast<float>(360.0 - kDegreesPerRadian * static_cast<double>(atanf(dy / dx))));
}

void Apple::ArrowFinished(engine::Node* flying) {
    (void)flying;
    arrowLanded = true;
}

// Closes a shot after landing: frees the bow, brings the arrow back, then starts the next walk or
// ends the run.
void Apple::CheckArrowHit(float elapsed) {
    (void)elapsed;
    if (!arrowLanded) return;
    arrowInFlight = false;
    UpdateScore();
    arrowLanded = false;

    arrow->setPosition(ArrowRest());
    arrow->setRotation(0.0f);

    // Exact equality holds because presses during a flight return before shotsTaken is raised.
    if (shotsTaken == kShots) {
        if (roundScore >= kClapRoundScore) engine::Director::get().sound().playEffect("clapping.wav");
        totalScore += roundScore;
        UpdateScore();
        ScheduleGameOver();
    } else {
        SetUpMan();
        sightSpeed += kSightSpeedStep;
    }
}

void Apple::UpdateSpeechBubble() {
    const float s = designScale;
    speechBubble->setScale(man->getScaleX(), man->getScaleY());
    const engine::Vec2 at = man->getPosition();
    // The man's mirrored scale chooses the side. At scale 1, with him at (450, 150) and mirrored,
    // the bubble goes to (330, 370) and the text to (330, 390). The text is only moved, never
    // mirrored, so it stays readable.
    const float side = speechBubble->getScaleX() > 0 ? 120 * s : -120 * s;
    speechBubble->setPosition(at + engine::Vec2(side, 220 * s));
    speechText->setPosition(at + engine::Vec2(side, 240 * s));
}

// Sets only text and visibility; the overload without arguments, called from Update, does the
// placing.
void Apple::UpdateSpeechBubble(const std::string& text) {
    speechText->setVisible(true);
    speechBubble->setVisible(true);
    speechText->setString(text);
    // A new request keeps the bubble up for the full time again.
    unschedule(&Apple::HideSpeechBubble);
    schedule(&Apple::HideSpeechBubble, kBubbleSeconds);
}

void Apple::HideSpeechBubble(float elapsed) {
    (void)elapsed;
    // Makes the repeating callback fire once per request.
    unschedule(&Apple::HideSpeechBubble);
    speechText->setVisible(false);
    speechBubble->setVisible(false);
}

void Apple::UpdateScore() {
    scoreLabel->setString(FormatNumber("Score: %d", roundScore));
    // Shows arrowsShot rather than shotsTaken, which also counts a press refused after the tenth
    // shot.
    arrowsLabel->setString(FormatNumber("Arrows: %d", arrowsShot));
}

void Apple::StopPlay() {
    // StartRound schedules Update again when the next run opens.
    unschedule(&Apple::Update);
    playing = false;
}
