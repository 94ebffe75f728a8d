/*
 * Stamps each input with the Director's tick count while a run is recorded, and feeds the inputs
 * back at the same counts when it is played. Recording begins at launch, when the frame and store
 * are copied and an observer is set on the Director. From then on touches and keys come in through
 * the observer, background and foreground moves through the application's own callbacks, and both
 * end in one list in arrival order. Playback walks that list with an index that only moves
 * forward, so a player serves one run.
 */
#include "engine/platform/replay.h"

#include "engine/core/director.h"
#include "engine/store/key_value_store.h"

namespace engine {

namespace {

// Hands one recorded input to the engine as the shell did: touches and keys to the Director's
// queue, background and foreground to the application (the background also flushes the store).
void deliverInput(const ReplayInput& input, Application& app) {
    Director& d = Director::get();
    switch (input.kind) {
        case ReplayInput::Kind::TouchBegan:
            d.touchBegan(input.point);
            break;
        case ReplayInput::Kind::TouchMoved:
            d.touchMoved(input.point);
            break;
        case ReplayInput::Kind::TouchEnded:
            d.touchEnded(input.point);
            break;
        case ReplayInput::Kind::KeyPressed:
            d.keyPressed(input.key);
            break;
        case ReplayInput::Kind::KeyReleased:
            d.keyReleased(input.key);
            break;
        case ReplayInput::Kind::Background:
            app.applicationDidEnterBackground();
            d.store().flush();
            break;
        case ReplayInput::Kind::Foreground:
            app.applicationWillEnterForeground();
            break;
    }
}

ReplayInput::Kind recordedKind(Director::InputKind kind) {
    switch (kind) {
        case Director::InputKind::TouchBegan:
            return ReplayInput::Kind::TouchBegan;
        case Director::InputKind::TouchMoved:
            return ReplayInput::Kind::TouchMoved;
        case Director::InputKind::TouchEnded:
            return ReplayInput::Kind::TouchEnded;
        case Director::InputKind::KeyPressed:
            return ReplayInput::Kind::KeyPressed;
        case Director::InputKind::KeyReleased:
            break;
    }
    return ReplayInput::Kind::KeyReleased;
}

}  // namespace

RecordingApplication::RecordingApplication(Application& app, std::vector<std::string> options) : app_(app) {
    replay_.gameVersion = FLETCHWAY_VERSION;
    replay_.options = std::move(options);
}

// The observer holds `this`, so it has to leave the Director before the recorder goes. Without a
// launch none was set here, and the Director is left alone.
RecordingApplication::~RecordingApplication() {
    if (launched_) Director::get().setInputObserver(nullptr);
}

bool RecordingApplication::applicationDidFinishLaunching() {
    Director& d = Director::get();
    const Size frame = d.getFrameSize();
    replay_.frameWidth = static_cast<int>(frame.width);
    replay_.frameHeight = static_cast<int>(frame.height);
    // Copied before the game's own launch below, which may already change the store: playback has
    // to start from the values the game found.
    replay_.store = d.store().toJson();
    replay_.inputs.clear();
    // note() drops whatever comes before this is set.
    launched_ = true;
    d.setInputObserver([this](Director::InputKind kind, Vec2 point, int keyCode) {
        note({0, recordedKind(kind), point, keyCode});
    });
    return app_.applicationDidFinishLaunching();
}

void RecordingApplication::applicationDidEnterBackground() {
    note({0, ReplayInput::Kind::Background, {}, 0});
    app_.applicationDidEnterBackground();
}

void RecordingApplication::applicationWillEnterForeground() {
    note({0, ReplayInput::Kind::Foreground, {}, 0});
    app_.applicationWillEnterForeground();
}

void RecordingApplication::note(ReplayInput input) {
    if (!launched_) return;
    input.tick = Director::get().getTickCount();
    replay_.inputs.push_back(input);
}

// Ends a copy, so it can be called in mid-run and recording goes on.
Replay RecordingApplication::replay() const {
    Replay out = replay_;
    out.endTick = Director::get().getTickCount();
    return out;
}

void ReplayPlayer::deliverDue(Application& app) {
    const std::uint64_t now = Director::get().getTickCount();
    // Inputs that share a tick go out in one call, in recorded order: with ticks 12, 12, 80 and a
    // count of 12, two are delivered and next_ stops at 2.
    while (next_ < replay_.inputs.size() && replay_.inputs[next_].tick <= now) {
        deliverInput(replay_.inputs[next_], app);
        ++next_;
    }
}

bool ReplayPlayer::finished() const {
    // Inputs stamped with the last tick arrived after it: the recorded run never took them in.
    return Director::get().getTickCount() >= replay_.endTick;
}

}  // namespace engine
