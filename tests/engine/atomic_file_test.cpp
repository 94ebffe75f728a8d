// Replacing a file whole: two writers at once, write errors, what is never replaced, leftovers.
#include "engine/store/atomic_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/platform/desktop/window_settings.h"
#include "tests/engine/assets_fixture.h"

namespace {

using assettest::TempFolder;
namespace fs = std::filesystem;

std::vector<std::string> listing(const TempFolder& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A second writer (another process, or the same one) finishes while the first is between its
// write and its rename: each writes a file of its own, so the last rename installs a complete file
// and the earlier one's temporary is neither truncated nor removed under it.
TEST(AtomicFile, TwoWritersInterleavedEachInstallACompleteFile) {
    TempFolder dir;
    const std::string path = (dir.path() / "settings.json").string();
    const std::string first(300, 'a');
    const std::string second = "b";
    std::string problem;
    std::string secondProblem;
    bool secondWrote = false;
    const bool firstWrote = engine::writeFileAtomically(path, first, problem, [&](const std::string& tmp) {
        secondWrote = engine::writeFileAtomically(path, second, secondProblem);
        EXPECT_EQ(dir.read("settings.json"), second);
        EXPECT_EQ(dir.read(fs::path(tmp).filename().string()), first) << "the first writer's file is intact";
        return true;
    });
    EXPECT_TRUE(secondWrote) << secondProblem;
    EXPECT_TRUE(firstWrote) << problem;
    EXPECT_EQ(dir.read("settings.json"), first);
    EXPECT_EQ(listing(dir), std::vector<std::string>{"settings.json"}) << "no temporary file left";
}

TEST(AtomicFile, AFailedWriteIsReportedKeepsTheOldFileAndLeavesNoTemporary) {
    TempFolder dir;
    const std::string path = (dir.path() / "last.replay").string();
    std::string problem;
    ASSERT_TRUE(engine::writeFileAtomically(path, "old", problem)) << problem;

    // A file-size limit makes the write itself fail part way (EFBIG), as a full disk would.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool wrote = engine::writeFileAtomically(path, std::string(100000, 'x'), problem);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(wrote);
    EXPECT_NE(problem.find(path), std::string::npos) << problem;
    EXPECT_NE(problem.find("cannot write"), std::string::npos) << problem;
    EXPECT_EQ(dir.read("last.replay"), "old");
    EXPECT_EQ(listing(dir), std::vector<std::string>{"last.replay"});

    // A folder that does not exist: nothing to create the temporary file in.
    EXPECT_FALSE(engine::writeFileAtomically((dir.path() / "none" / "x").string(), "new", problem));
    EXPECT_NE(problem.find("none/x"), std::string::npos) << problem;
    EXPECT_NE(problem.find("No such file or directory"), std::string::npos) << problem;
}

TEST(AtomicFile, OnlyARegularFileOrALinkToOneIsReplaced) {
    TempFolder dir;
    dir.write("real/target.txt", "old");
    fs::create_symlink(dir.path() / "real" / "target.txt", dir.path() / "link");
    std::string problem;
    ASSERT_TRUE(engine::writeFileAtomically((dir.path() / "link").string(), "new", problem)) << problem;
    EXPECT_TRUE(fs::is_symlink(dir.path() / "link")) << "the link stays";
    EXPECT_EQ(dir.read("real/target.txt"), "new");

    fs::create_directory(dir.path() / "folder");
    ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0644), 0);
    fs::create_symlink("/dev/null", dir.path() / "to-device");
    fs::create_symlink(dir.path() / "nothing", dir.path() / "dangling");
    const std::vector<std::string> before = listing(dir);
    for (const std::string name : {"folder", "fifo", "to-device", "dangling"}) {
        const std::string path = (dir.path() / name).string();
        EXPECT_FALSE(engine::writeFileAtomically(path, "new", problem)) << name;
        EXPECT_NE(problem.find("not replacing it"), std::string::npos) << name << ": " << problem;
    }
    EXPECT_EQ(listing(dir), before) << "nothing renamed, nothing left beside them";
    EXPECT_TRUE(fs::is_directory(dir.path() / "folder"));
    EXPECT_TRUE(fs::is_fifo(dir.path() / "fifo"));
}

// Leftovers of a write that was killed: the older fixed PATH.tmp, a file of a process that has
// ended, and one of this process's id that none of its writes is busy with (an earlier process
// had the same id) are removed; a running process's file is not.
TEST(AtomicFile, LeftoversOfEndedWritersAreRemovedAtTheNextWrite) {
    TempFolder dir;
    const pid_t child = assettest::endedProcessId();
    ASSERT_GT(child, 0);
    const std::string dead = "settings.json.tmp-" + std::to_string(child) + "-3";
    const std::string mine = "settings.json.tmp-" + std::to_string(::getpid()) + "-999999";
    const std::string alive = "settings.json.tmp-" + std::to_string(::getppid()) + "-1";
    for (const std::string& name : {std::string("settings.json.tmp"), dead, mine, alive})
        dir.write(name, "{\"half\": ");

    const engine::WindowSettings chosen{false, 800, 600};
    std::string problem;
    ASSERT_TRUE(engine::saveWindowSettings((dir.path() / "settings.json").string(), chosen, problem))
        << problem;
    EXPECT_EQ(listing(dir), (std::vector<std::string>{"settings.json", alive}));
}

}  // namespace
