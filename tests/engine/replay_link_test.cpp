// Replay links: a replay packed into a link and back, links that came through damaged or from
// another version, and replay files that hold a link in place of the replay.
#include "engine/platform/host/replay_link.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace engine;

namespace {

Replay sample() {
    Replay r;
    r.gameVersion = "0.1.0";
    r.frameWidth = 1136;
    r.frameHeight = 640;
    r.options = {"mute"};
    r.store = R"({"gfg":true,"scale":50})";
    using K = InputKind;
    r.inputs = {{0, K::TouchBegan, {240, 210}, 0},
                {0, K::TouchEnded, {240.5f, -0.1f}, 0},
                {12, K::TouchMoved, {0.1f, 319.99f}, 0},
                {12, K::KeyPressed, {}, 11},
                {40, K::Background, {}, 0},
                {40, K::Foreground, {}, 0}};
    r.endTick = 90;
    return r;
}

// Made with another zlib (Python's): the same replay format read from any compressor.
const char* const kOtherZlib =
    "eNo9x0EKgCAQAMD7vmI_kKxhQs-"
    "RXCswFTVEor9Xl24zznNdtmb6kDl501HCag5GElIQuPx51oRaEcRU9xgKlBoz43UDoY0t4KgIR0lvz_"
    "RnQg4WHpFLGzo";
// "fletchway-replay 2 ..." packed the same way: a replay of a format this game does not read.
const char* const kVersion2 =
    "eNpLy0ktSc4oT6zULUotyEmsVDDiSk_MTVUw0DPSM-BKKwKxLc0MFMxMDLjyC0oy8_OKuYpL8otSFapruUwVUvNSuADochUZ";
// "just some text": packed whole, but not a replay.
const char* const kNotAReplay = "eNrLKi0uUSjOz01VKEmtKOECAC7UBYo";

std::string reasonOf(const std::string& link) {
    try {
        decodeReplayLink(link, "the link");
    } catch (const ReplayError& e) {
        return e.reason();
    }
    return "(decoded)";
}

}  // namespace

TEST(ReplayLink, CarriesTheReplayWholeInEveryFormALinkArrivesIn) {
    const Replay replay = sample();
    const std::string link = replayLink("https://example.org/fletchway/index.html#replay=old", replay);
    const std::string payload = replayLinkPayload(replay);
    EXPECT_EQ(link, "https://example.org/fletchway/index.html#replay=" + payload);
    EXPECT_EQ(payload.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);

    std::string wrapped;  // as a mail program breaks it
    for (std::size_t i = 0; i < payload.size(); i += 20) wrapped += payload.substr(i, 20) + "\r\n";
    std::string padded = payload;
    while (padded.size() % 4 != 0) padded += '=';
    for (const std::string& form :
         {link, payload, "#replay=" + payload, wrapped, padded, "see my run: " + link + "\n"})
        EXPECT_EQ(decodeReplayLink(form, "the link"), replay) << form;

    std::istringstream python(
        "fletchway-replay 1\ngame 0.1.0\nframe 960 640\noptions\nstore {}\n"
        "0 down 240 210\n0 up 240 210\n5 end\n");
    EXPECT_EQ(decodeReplayLink(kOtherZlib, "the link"), parseReplay(python, "python"));
}

TEST(ReplayLink, ADamagedLinkOrAnotherVersionIsRefusedSayingWhy) {
    const std::string payload = replayLinkPayload(sample());
    struct Case {
        std::string link;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"https://example.org/#replay=", "nothing after \"#replay=\""},
        {"#replay=eNp*bad", "characters a replay link never has"},
        {payload.substr(0, payload.size() / 2), "the replay link is damaged"},
        {payload.substr(0, 5), "too short"},
        {"QUJDREVGR0g", "does not begin as a replay link does"},
        {kVersion2, "replay format version 2; this game reads version 1"},
        {kNotAReplay, "not a replay"},
    };
    for (const Case& c : cases) EXPECT_NE(reasonOf(c.link).find(c.reason), std::string::npos) << c.link;

    // No single altered character gives another replay: each is refused as damaged.
    for (std::size_t i = 0; i < payload.size(); ++i) {
        std::string altered = payload;
        altered[i] = altered[i] == 'A' ? 'B' : 'A';
        EXPECT_NE(reasonOf(altered).find("damaged"), std::string::npos) << "character " << i;
    }
    // The error names the link as it was asked for.
    try {
        decodeReplayLink(kVersion2, "shared.link");
        FAIL() << "decoded";
    } catch (const ReplayError& e) {
        EXPECT_NE(std::string(e.what()).find("replay \"shared.link\" line 1"), std::string::npos) << e.what();
    }
}

TEST(ReplayLink, ALinkThatWouldUnpackPastAnyReplayIsRefused) {
    Replay huge = sample();
    huge.store = "{\"k\":\"" + std::string(kMaxReplayLinkText, 'a') + "\"}";
    const std::string link = replayLinkPayload(huge);
    EXPECT_LT(link.size(), 256u * 1024);  // a link small enough to send
    EXPECT_NE(reasonOf(link).find("unpacks to more than a replay can be"), std::string::npos);
}

TEST(ReplayLink, AChampionshipFitsInEightKilobytes) {
    const Replay championship =
        readReplayFile(std::string(FLETCHWAY_SOURCE_DIR) + "/tests/replays/championship_full.replay");
    // The recorded run taps exactly; a finger also slides a little while it is down, and every
    // slide is an input: five moves a tap, off by fractions of a point, and a loaded store.
    Replay byFinger = championship;
    byFinger.inputs.clear();
    unsigned jitter = 1;
    const auto nudge = [&](float v) {
        jitter = jitter * 1103515245u + 12345u;
        return v + static_cast<float>((jitter >> 16) % 6001) / 1000.0f - 3.0f;
    };
    for (const ReplayInput& input : championship.inputs) {
        ReplayInput copy = input;
        if (input.kind == InputKind::TouchEnded) copy.point = {nudge(input.point.x), nudge(input.point.y)};
        byFinger.inputs.push_back(copy);
        if (input.kind != InputKind::TouchBegan) continue;
        for (int i = 0; i < 5; ++i)
            byFinger.inputs.push_back(
                {input.tick, InputKind::TouchMoved, {nudge(input.point.x), nudge(input.point.y)}, 0});
    }
    std::string store = "{\"scale\":50";
    for (const char* event : {"archery", "balloon", "run", "apple", "team"})
        for (int i = 1; i <= 5; ++i)
            store += ",\"" + std::string(event) + "highScore" + std::to_string(i) +
                     "\":" + std::to_string(900 - 37 * i) + ",\"" + event + "highScoreDate" +
                     std::to_string(i) + "\":\"0" + std::to_string(i) + "/01/2027\"";
    byFinger.store = store + "}";

    for (const Replay* run : {&championship, static_cast<const Replay*>(&byFinger)}) {
        const std::string link = replayLink("https://fletchway.example.org/play/", *run);
        EXPECT_LE(link.size(), 8u * 1024);
        EXPECT_EQ(decodeReplayLink(link, "the link"), *run);
        std::cout << "championship" << (run == &byFinger ? " by finger" : "") << ": replay file "
                  << formatReplay(*run).size() << " bytes, link " << link.size() << " bytes\n";
    }
}

TEST(ReplayLink, AReplayFileMayHoldALink) {
    const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "replay_link_files";
    std::filesystem::create_directories(folder);
    const auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(folder / name, std::ios::binary) << text;
        return (folder / name).string();
    };
    const Replay replay = sample();
    const std::string link = replayLink("http://127.0.0.1:8080/", replay);
    EXPECT_EQ(readReplayFile(write("url.link", link + "\n")), replay);
    EXPECT_EQ(readReplayFile(write("bare.link", replayLinkPayload(replay))), replay);
    EXPECT_EQ(readReplayFile(write("file.replay", formatReplay(replay))), replay);

    EXPECT_TRUE(isReplayLinkText(link));
    EXPECT_TRUE(isReplayLinkText(kOtherZlib));
    EXPECT_FALSE(isReplayLinkText(formatReplay(replay)));
    EXPECT_FALSE(isReplayLinkText("hello\nworld\n"));  // base64url letters, but no zlib stream

    const std::string damaged = write("damaged.link", link.substr(0, link.size() - 10) + "\n");
    try {
        readReplayFile(damaged);
        FAIL() << "read a damaged link";
    } catch (const ReplayError& e) {
        EXPECT_NE(std::string(e.what()).find("replay \"" + damaged + "\": the replay link is damaged"),
                  std::string::npos)
            << e.what();
    }
    // What is neither keeps the replay file's own error.
    try {
        readReplayFile(write("text.replay", "hello\nworld\n"));
        FAIL() << "read text";
    } catch (const ReplayError& e) {
        EXPECT_EQ(e.line(), 1);
        EXPECT_NE(e.reason().find("not a replay"), std::string::npos) << e.what();
    }
}
