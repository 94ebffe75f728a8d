// The mark shown while a scene change waits for its files: only after the delay, gone when the
// wait ends, and never over (or instead of) a notice someone else shows.
#include "engine/platform/host/loading_mark.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/director.h"
#include "engine/core/screen_overlay.h"

namespace {

const std::vector<std::string> kMark = {engine::LoadingMark::kText};

class LoadingMarkTest : public ::testing::Test {
  protected:
    void SetUp() override { engine::Director::get().reset(); }
    void TearDown() override { engine::Director::get().reset(); }
    engine::ScreenOverlay& overlay() { return engine::Director::get().overlay(); }
};

TEST_F(LoadingMarkTest, ShowsAfterTheDelayOfAWaitAndHidesWhenItEnds) {
    engine::LoadingMark mark;
    mark.update(10.0, false);
    EXPECT_FALSE(overlay().shown());
    mark.update(10.1, true);
    mark.update(10.1 + engine::LoadingMark::kDelaySeconds - 0.01, true);
    EXPECT_FALSE(overlay().shown()) << "a short wait shows nothing";
    mark.update(10.1 + engine::LoadingMark::kDelaySeconds, true);
    ASSERT_TRUE(overlay().shown());
    EXPECT_EQ(overlay().lines(), kMark);
    EXPECT_EQ(overlay().style(), engine::ScreenOverlay::Style::Notice);
    mark.update(11.0, false);
    EXPECT_FALSE(overlay().shown());
    // A new wait counts from its own start.
    mark.update(20.0, true);
    mark.update(20.2, true);
    EXPECT_FALSE(overlay().shown());
}

TEST_F(LoadingMarkTest, LeavesOtherNoticesAlone) {
    engine::LoadingMark mark;
    overlay().show({"Your progress could not be saved"}, engine::ScreenOverlay::Style::Notice);
    mark.update(0.0, true);
    mark.update(1.0, true);
    EXPECT_EQ(overlay().lines(), std::vector<std::string>{"Your progress could not be saved"});
    mark.update(2.0, false);
    EXPECT_TRUE(overlay().shown()) << "the other notice stays";
    // Ours shown, then replaced by another notice: the end of the wait leaves that one.
    overlay().hide();
    mark.update(3.0, true);
    mark.update(4.0, true);
    ASSERT_EQ(overlay().lines(), kMark);
    overlay().show({"PAUSED"}, engine::ScreenOverlay::Style::FullFrame);
    mark.update(5.0, false);
    EXPECT_EQ(overlay().lines(), std::vector<std::string>{"PAUSED"});
}

}  // namespace
