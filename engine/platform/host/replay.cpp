#include "engine/platform/host/replay.h"

#include "engine/core/director.h"
#include "engine/store/key_value_store.h"

namespace engine {

ReplayRecorder::ReplayRecorder(std::vector<std::string> options) {
    replay_.gameVersion = FLETCHWAY_VERSION;
    replay_.options = std::move(options);
}

ReplayRecorder::~ReplayRecorder() {
    if (started_) Director::get().setInputObserver(nullptr);
}

void ReplayRecorder::start() {
    Director& d = Director::get();
    const Size frame = d.getFrameSize();
    replay_.frameWidth = static_cast<int>(frame.width);
    replay_.frameHeight = static_cast<int>(frame.height);
    replay_.store = d.store().toJson();
    replay_.inputs.clear();
    started_ = true;
    d.setInputObserver([this](InputKind kind, Vec2 point, int keyCode) { note(kind, point, keyCode); });
}

void ReplayRecorder::note(InputKind kind, Vec2 point, int key) {
    if (!started_) return;
    replay_.inputs.push_back({Director::get().getTickCount(), kind, point, key});
}

Replay ReplayRecorder::replay() const {
    Replay out = replay_;
    out.endTick = Director::get().getTickCount();
    return out;
}

void ReplayPlayer::deliverDue(const std::function<void(const ReplayInput&)>& deliver) {
    const std::uint64_t now = Director::get().getTickCount();
    while (next_ < replay_.inputs.size() && replay_.inputs[next_].tick <= now) {
        // Advanced first: a delivery that throws does not deliver the same input again.
        const ReplayInput& input = replay_.inputs[next_++];
        deliver(input);
    }
}

bool ReplayPlayer::finished() const {
    // Inputs stamped with the last tick arrived after it: the recorded run never took them in.
    return Director::get().getTickCount() >= replay_.endTick;
}

}  // namespace engine
