/*
 * Decodes images on worker threads and runs each job at most once. A job goes from Queued through
 * Running to Done under its own mutex, so whichever thread first finds it Queued, a worker or the
 * caller of take(), runs it. The queue guards its two lists with a separate mutex and releases it
 * before running a job.
 */
#include "engine/assets/decode_queue.h"

namespace engine {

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
    std::unique_lock<std::mutex> lock(mutex_);
    if (state_ == State::Queued) run(lock);
    // Passes at once when this thread has just run the job.
    done_.wait(lock, [this] { return state_ == State::Done; });
    if (error_) std::rethrow_exception(error_);
    return std::move(result_);
}

void DecodeJob::runIfQueued() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (state_ == State::Queued) run(lock);
}

bool DecodeJob::isDone() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_ == State::Done;
}

bool DecodeJob::hasFailed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_ == State::Done && error_ != nullptr;
}

DecodeQueue::DecodeQueue(int threads) {
    for (int i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
}

DecodeQueue::~DecodeQueue() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
}

void DecodeQueue::submit(std::shared_ptr<DecodeJob> job, Urgency urgency) {
    if (workers_.empty()) return;  // it runs when first waited for
    {
        std::lock_guard<std::mutex> lock(mutex_);
        (urgency == Urgency::Soon ? soon_ : background_).push_back(std::move(job));
    }
    wake_.notify_one();
}

void DecodeQueue::work() {
    for (;;) {
        std::shared_ptr<DecodeJob> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !soon_.empty() || !background_.empty(); });
            if (stopping_) return;
            std::deque<std::shared_ptr<DecodeJob>>& from = soon_.empty() ? background_ : soon_;
            job = std::move(from.front());
            from.pop_front();
        }
        job->runIfQueued();
    }
}

}  // namespace engine
