#include "engine/platform/replay.h"

#include "engine/core/director.h"
#include "engine/store/key_value_store.h"

namespace engine {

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

void ReplayRecorder::start(std::string gameVersion, int frameWidth, int frameHeight,
                           std::vector<std::string> options, std::string storeJson) {
    replay_ = Replay{};
    replay_.gameVersion = std::move(gameVersion);
    replay_.frameWidth = frameWidth;
    replay_.frameHeight = frameHeight;
    replay_.options = std::move(options);
    replay_.store = std::move(storeJson);
    started_ = true;
}

void ReplayRecorder::deliver(ReplayInput input, Application& app) {
    input.tick = Director::get().getTickCount();
    if (started_) replay_.inputs.push_back(input);
    deliverInput(input, app);
}

Replay ReplayRecorder::finish() const {
    Replay out = replay_;
    out.endTick = Director::get().getTickCount();
    return out;
}

void ReplayPlayer::deliverDue(Application& app) {
    const std::uint64_t now = Director::get().getTickCount();
    while (next_ < replay_.inputs.size() && replay_.inputs[next_].tick <= now) {
        deliverInput(replay_.inputs[next_], app);
        ++next_;
    }
}

bool ReplayPlayer::finished() const {
    return next_ >= replay_.inputs.size() && Director::get().getTickCount() >= replay_.endTick;
}

}  // namespace engine
