// The decode queue's bound: its workers keep at most one decoded image in memory (waiting to be
// taken, or taken and not yet freed), take() never waits for the bound (a queued job runs in the
// caller), a place comes back when a result's pixels are freed, or it is dropped, or fails, and the launch's
// images are bounded by their bundle instead.
#include "engine/assets/decode_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;

struct Jobs {
    std::atomic<int> started{0};
    std::vector<std::shared_ptr<engine::DecodeJob>> jobs;

    explicit Jobs(int count, int failing = -1) {
        for (int i = 0; i < count; ++i)
            jobs.push_back(std::make_shared<engine::DecodeJob>([this, i, failing] {
                ++started;
                if (i == failing) throw std::runtime_error("bad image");
                return engine::Pixels{std::vector<std::uint8_t>(16, static_cast<std::uint8_t>(i))};
            }));
    }
    int done() const {
        int n = 0;
        for (const auto& j : jobs) n += j && j->isDone() ? 1 : 0;
        return n;
    }
};

// Waits (up to 5 s) until `ready` holds, then lets the workers run on a little, so that a worker
// that would break the bound has had the time to.
template <typename F>
void settle(F ready) {
    for (int i = 0; i < 500 && !ready(); ++i) std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(50ms);
}

TEST(DecodeQueue, WorkersKeepAtMostOneResultInMemoryAndTheNextStartsWhenItsPixelsAreFreed) {
    Jobs work(4);
    engine::DecodeQueue queue(3);
    for (const auto& job : work.jobs) queue.submit(job, engine::DecodeQueue::Urgency::Soon);
    settle([&] { return work.done() >= 1; });
    EXPECT_EQ(work.started.load(), 1) << "three idle workers, but one result already waits";
    EXPECT_EQ(queue.decodedAhead(), 1);

    engine::Pixels first = work.jobs[0]->take();
    EXPECT_EQ(first.bytes[0], 0);
    settle([&] { return work.done() >= 2; });
    EXPECT_EQ(work.started.load(), 1) << "taken, its pixels still held (being uploaded): the next waits";
    first = {};
    settle([&] { return work.done() >= 2; });
    EXPECT_EQ(work.started.load(), 2) << "freeing the first's pixels let the next one start";

    // A queued job is not held back by the bound: the caller runs it.
    EXPECT_EQ(work.jobs[3]->take().bytes[0], 3);
    EXPECT_EQ(work.started.load(), 3);
    // Dropping a result untaken gives its place back.
    work.jobs[1].reset();
    settle([&] { return work.jobs[2]->isDone(); });
    EXPECT_TRUE(work.jobs[2]->isDone());
    EXPECT_EQ(queue.decodedAhead(), 1);
    EXPECT_EQ(work.jobs[2]->take().bytes[0], 2);
    // (A worker may still be passing over the job the caller ran, holding a place for that moment.)
    settle([&] { return queue.decodedAhead() == 0; });
    EXPECT_EQ(queue.decodedAhead(), 0);
}

// The first screen's images, decoded while the window opens, are bounded by that screen instead:
// they all run, before anything else, with a place held.
TEST(DecodeQueue, LaunchJobsRunSideBySideAheadOfTheRest) {
    Jobs work(4);
    engine::DecodeQueue queue(2);
    queue.submit(work.jobs[0], engine::DecodeQueue::Urgency::Soon);
    settle([&] { return work.done() == 1; });
    for (int i = 1; i < 4; ++i) queue.submit(work.jobs[i], engine::DecodeQueue::Urgency::Launch);
    settle([&] { return work.done() == 4; });
    EXPECT_EQ(work.done(), 4);
    EXPECT_EQ(queue.decodedAhead(), 1) << "only the Soon job holds a place";
}

TEST(DecodeQueue, AFailedJobHoldsNoPlace) {
    Jobs work(2, 0);
    engine::DecodeQueue queue(2);
    for (const auto& job : work.jobs) queue.submit(job, engine::DecodeQueue::Urgency::Soon);
    settle([&] { return work.done() == 2; });
    EXPECT_EQ(work.done(), 2) << "the failure gave its place to the next job";
    EXPECT_TRUE(work.jobs[0]->hasFailed());
    EXPECT_THROW(work.jobs[0]->take(), std::runtime_error);
    EXPECT_THROW(work.jobs[0]->take(), std::runtime_error) << "every take reports it";
    EXPECT_EQ(queue.decodedAhead(), 1);
}

}  // namespace
