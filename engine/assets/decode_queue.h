// DecodeQueue: worker threads that decode image files in the background, so no tick and no frame
// waits for a PNG it could have had earlier, while no more than `ahead` decoded images (one by
// default) are in memory: being decoded, waiting, or taken and not yet freed.
//
//   DecodeQueue queue(3);                          // 0 threads: jobs run when first waited for
//   auto job = std::make_shared<DecodeJob>(fn);    // fn makes the pixels (it may throw)
//   queue.submit(job, DecodeQueue::Urgency::Soon); // Launch, then Soon, then Background jobs
//   Pixels pixels = job->take();                   // runs the job here if no worker has started it
//
// take() never waits behind other jobs: a job still queued is run by the caller. It hands the
// result over once; a job's exception is kept and thrown again by every take(). A worker starts a
// job only while fewer than `ahead` of the jobs the workers ran are running, finished and not yet
// taken, or taken with their pixels still alive (Pixels::decodePlace): the caller (the renderer)
// takes an image when it starts uploading it and frees the pixels once it is on the GPU, so
// decoding the next image never overlaps holding this one's pixels, and the workers never pile
// up decoded pixels. A job that is dropped untaken, or fails, gives its place back. Launch jobs (the images
// of the first screen, decoded while the window opens, before there is anything to upload to) are bounded by
// what that screen shows instead: they go first and hold no place. Destroying the queue finishes the job each
// worker is running and drops the rest (take() on a dropped job runs it in the caller).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/assets/texture.h"

namespace engine {

struct DecodeGate;

class DecodeJob {
  public:
    explicit DecodeJob(std::function<Pixels()> work) : work_(std::move(work)) {}
    ~DecodeJob();
    DecodeJob(const DecodeJob&) = delete;
    DecodeJob& operator=(const DecodeJob&) = delete;
    // Waits for the job's result and hands it over, running the job in the calling thread if no
    // worker has started it yet.
    Pixels take();
    // Runs the job if nobody has started it (what a worker does), holding a place of `gate` until
    // the result is taken or the job is dropped. False when it was started already.
    bool runIfQueued(const std::shared_ptr<DecodeGate>& gate = nullptr);
    bool isDone() const;
    bool hasFailed() const;  // done, with an error

  private:
    enum class State { Queued, Running, Done };
    void run(std::unique_lock<std::mutex>& lock);

    std::function<Pixels()> work_;
    mutable std::mutex mutex_;
    std::condition_variable done_;
    State state_ = State::Queued;
    Pixels result_;
    std::exception_ptr error_;
    std::shared_ptr<DecodeGate> holding_;  // the place this job's result holds, until taken
};

class DecodeQueue {
  public:
    enum class Urgency { Launch, Soon, Background };
    explicit DecodeQueue(int threads, int ahead = 1);
    ~DecodeQueue();
    DecodeQueue(const DecodeQueue&) = delete;
    DecodeQueue& operator=(const DecodeQueue&) = delete;

    int threads() const { return static_cast<int>(workers_.size()); }
    void submit(std::shared_ptr<DecodeJob> job, Urgency urgency);
    // Jobs the workers ran whose results are being made or wait to be taken (at most `ahead`).
    int decodedAhead() const;

  private:
    void work();

    std::shared_ptr<DecodeGate> gate_;
    std::vector<std::thread> workers_;
};

}  // namespace engine
