// Exit status of the headless runner for scripts it cannot read.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/core/application.h"
#include "engine/core/director.h"
#include "engine/platform/headless/runner.h"
#include "engine/platform/host/launch_options.h"
#include "tests/engine/never_started_app.h"

namespace {

// Runs the headless runner with a folder as its script and expects status 1, a message naming the
// folder, and an application that was never started.
TEST(RunnerExit, AFolderGivenAsTheScriptExitsOneWithAMessage) {
    engine::LaunchOptions options;
    options.headless = true;
    options.script = std::filesystem::temp_directory_path().string();
    NeverStarted app;
    testing::internal::CaptureStderr();
    const int status = engine::runHeadless(options, app);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_NE(err.find("\"" + options.script + "\" is a folder"), std::string::npos) << err;
    EXPECT_FALSE(app.started);
    // The director is shared by the whole process, so it is reset for the tests that follow.
    engine::Director::get().reset();
}

}  // namespace
