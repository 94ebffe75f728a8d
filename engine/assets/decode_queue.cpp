#include "engine/assets/decode_queue.h"

#include <algorithm>

namespace engine {

// What the workers and the jobs they ran share: the queues, and how many places of `ahead` are
// held. Held by the jobs too, so that a job taken after the queue has gone finds it still there.
struct DecodeGate {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::shared_ptr<DecodeJob>> launch, soon, background;
    bool stopping = false;
    int ahead = 1;
    int held = 0;

    void giveBack() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            --held;
        }
        wake.notify_all();
    }
};

DecodeJob::~DecodeJob() {
    if (holding_) holding_->giveBack();
}

// The lock must be held on entry and is held again on return. It is released while the work runs,
// so isDone() does not block meanwhile; setting Running first keeps other threads from starting
// the job.
void DecodeJob::run(std::unique_lock<std::mutex>& lock) {
    state_ = State::Running;
    lock.unlock();
    Pixels result;
    std::exception_ptr error;
    try {
        result = work_();
    } catch (...) {
        error = std::current_exception();
    }
    lock.lock();
    result_ = std::move(result);
    error_ = error;
    work_ = nullptr;  // frees what the job held (the file's bytes)
    state_ = State::Done;
    done_.notify_all();
}

Pixels DecodeJob::take() {
    std::shared_ptr<DecodeGate> place;
    Pixels result;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (state_ == State::Queued) run(lock);
        done_.wait(lock, [this] { return state_ == State::Done; });
        place = std::move(holding_);
        if (!error_) result = std::move(result_);
    }
    if (place && error_) place->giveBack();
    if (error_) std::rethrow_exception(error_);
    // The place goes back when these pixels are freed: once uploaded, not once taken.
    if (place) result.decodePlace = std::shared_ptr<void>(nullptr, [place](void*) { place->giveBack(); });
    return result;
}

bool DecodeJob::runIfQueued(const std::shared_ptr<DecodeGate>& gate) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (state_ != State::Queued) return false;
    holding_ = gate;
    run(lock);
    // A failed job holds no pixels: its place goes back at once.
    if (error_ && holding_) {
        const std::shared_ptr<DecodeGate> place = std::move(holding_);
        lock.unlock();
        place->giveBack();
    }
    return true;
}

bool DecodeJob::isDone() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_ == State::Done;
}

bool DecodeJob::hasFailed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_ == State::Done && error_ != nullptr;
}

DecodeQueue::DecodeQueue(int threads, int ahead) : gate_(std::make_shared<DecodeGate>()) {
    gate_->ahead = std::max(1, ahead);
    for (int i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
}

DecodeQueue::~DecodeQueue() {
    {
        std::lock_guard<std::mutex> lock(gate_->mutex);
        gate_->stopping = true;
        gate_->launch.clear();
        gate_->soon.clear();
        gate_->background.clear();
    }
    gate_->wake.notify_all();
    for (std::thread& t : workers_) t.join();
}

void DecodeQueue::submit(std::shared_ptr<DecodeJob> job, Urgency urgency) {
    if (workers_.empty()) return;  // it runs when first waited for
    {
        std::lock_guard<std::mutex> lock(gate_->mutex);
        (urgency == Urgency::Launch ? gate_->launch
         : urgency == Urgency::Soon ? gate_->soon
                                    : gate_->background)
            .push_back(std::move(job));
    }
    gate_->wake.notify_one();
}

int DecodeQueue::decodedAhead() const {
    std::lock_guard<std::mutex> lock(gate_->mutex);
    return gate_->held;
}

void DecodeQueue::work() {
    DecodeGate& gate = *gate_;
    for (;;) {
        std::shared_ptr<DecodeJob> job;
        bool holdsPlace = false;
        {
            std::unique_lock<std::mutex> lock(gate.mutex);
            gate.wake.wait(lock, [&gate] {
                return gate.stopping || !gate.launch.empty() ||
                       ((!gate.soon.empty() || !gate.background.empty()) && gate.held < gate.ahead);
            });
            if (gate.stopping) return;
            std::deque<std::shared_ptr<DecodeJob>>& from = !gate.launch.empty() ? gate.launch
                                                           : !gate.soon.empty() ? gate.soon
                                                                                : gate.background;
            holdsPlace = &from != &gate.launch;
            job = std::move(from.front());
            from.pop_front();
            // Taken before the job runs, so no other worker starts one past `ahead`.
            if (holdsPlace) ++gate.held;
        }
        if (!holdsPlace) {
            job->runIfQueued();
        } else if (!job->runIfQueued(gate_)) {
            gate.giveBack();  // the caller had run it already
        }
    }
}

}  // namespace engine
