// The championship roster: its rows in championship order, each event finding its own row, the
// scene that follows each event, and the include rules that keep navigation in one place.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "events/framework/EventScene.h"
#include "events/framework/Roster.h"
#include "framework_helpers.h"

namespace {

struct Row {
    const char* key;
    const char* displayName;
    const char* boardTitle;
    const char* screen;  // class of the event's scene
    const char* after;   // class of the scene that continue opens
};

// The keys are the save file's names for the events' medals and boards.
const Row kRows[] = {
    {"archery", "Archery", "Standard", "Archery", "Balloons"},
    {"balloon", "Balloon Pop", "Balloon Pop", "Balloons", "RunandShoot"},
    {"run", "Run'n'Shoot", "Run'n'Shoot", "RunandShoot", "Apple"},
    {"apple", "Apple", "Apple Shoot", "Apple", "TeamEvent"},
    {"team", "Team Event", "Team Event", "TeamEvent", "Results"},
};

TEST(FrameworkRoster, RowsInChampionshipOrderEachOpeningItsEventAndThenTheNext) {
    ASSERT_EQ(Roster().size(), std::size(kRows));
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
        const Row& want = kRows[i];
        const RosterEntry& row = Roster()[i];
        SCOPED_TRACE(want.key);
        EXPECT_EQ(row.key, want.key);
        EXPECT_EQ(row.displayName, want.displayName);
        EXPECT_EQ(row.boardTitle, want.boardTitle);
        EXPECT_EQ(RosterEntryFor(row.makeScene), &row);

        GameHarness h;
        EventScene* e = OpenEvent(h, row.makeScene, false);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(h.screenName(), want.screen);
        EXPECT_EQ(&e->rosterEntry(), &row);
        EXPECT_EQ(e->displayName, want.displayName);

        h.run(SceneAfter(row));
        EXPECT_EQ(h.screenName(), want.after);
    }
}

TEST(FrameworkRoster, TitleSceneIsTheTitleMenuAndOnlyEventsHaveRows) {
    GameHarness h;
    h.run(TitleScene());
    EXPECT_EQ(h.screenName(), "HelloWorld");
    EXPECT_EQ(RosterEntryFor(&TitleScene), nullptr);
}

std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Navigation goes through the roster: an event never includes another event's header, and
// nothing under events/ or screens/ includes the application.
TEST(FrameworkRoster, EventsAndScreensDoNotIncludeEachOtherOrTheApplication) {
    const std::filesystem::path root = FLETCHWAY_SOURCE_DIR;
    std::vector<std::string> eventHeaders;
    for (const auto& f : std::filesystem::directory_iterator(root / "events"))
        if (f.path().extension() == ".h") eventHeaders.push_back("events/" + f.path().filename().string());
    ASSERT_FALSE(eventHeaders.empty());

    int filesRead = 0;
    for (const char* dir : {"events", "screens"}) {
        for (const auto& f : std::filesystem::recursive_directory_iterator(root / dir)) {
            if (f.path().extension() != ".h" && f.path().extension() != ".cpp") continue;
            const std::string rel = std::filesystem::relative(f.path(), root).string();
            const std::string text = ReadFile(f.path());
            ++filesRead;
            EXPECT_EQ(text.find("#include \"app/"), std::string::npos) << rel;
            if (rel.rfind("events/framework/", 0) == 0) continue;  // the roster lists every event
            const std::string own = rel.substr(0, rel.rfind('.')) + ".h";
            for (const std::string& header : eventHeaders) {
                if (header == own) continue;
                EXPECT_EQ(text.find("#include \"" + header + "\""), std::string::npos)
                    << rel << " " << header;
            }
        }
    }
    EXPECT_GT(filesRead, 10);
}

}  // namespace
