/*
 * Ties a replay to the Director's tick count: the recorder stamps each input with it, and the
 * player hands an input out once the count has reached that stamp. The player reads from memory or
 * from a stream, and peek() hides which.
 */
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
    // Taken at the start, since the run itself may change the store.
    replay_.store = d.store().toJson();
    replay_.inputs.clear();
    started_ = true;
    // The observer holds this, so the recorder must stay where it is and the destructor must take
    // the observer off.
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

ReplayPlayer::ReplayPlayer(std::unique_ptr<ReplayStream> stream) : stream_(std::move(stream)) {}

const ReplayInput* ReplayPlayer::peek() {
    if (!stream_) return next_ < replay_.inputs.size() ? &replay_.inputs[next_] : nullptr;
    // A stream cannot be looked into without reading, so the input read waits in ahead_ until it
    // is due.
    if (!ahead_) {
        ReplayInput input;
        if (stream_->next(input)) ahead_ = input;
    }
    return ahead_ ? &*ahead_ : nullptr;
}

void ReplayPlayer::deliverDue(const std::function<void(const ReplayInput&)>& deliver) {
    const std::uint64_t now = Director::get().getTickCount();
    // At tick 7, inputs stamped 5 and 7 go out in file order and one stamped 8 stays.
    for (const ReplayInput* due = peek(); due != nullptr && due->tick <= now; due = peek()) {
        // Taken first: a delivery that throws does not deliver the same input again.
        const ReplayInput input = *due;
        if (stream_)
            ahead_.reset();
        else
            ++next_;
        deliver(input);
    }
}

bool ReplayPlayer::finished() const {
    // Inputs stamped with the last tick arrived after it: the recorded run never took them in.
    return Director::get().getTickCount() >= replay().endTick;
}

}  // namespace engine
