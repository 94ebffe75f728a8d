// SaveKeys: the layout of the game's records in the persistent key-value store, in one place.
// Every screen that reads or writes a record builds its key here.
//
//   "scale"                      int    the layout scale × 100, written at launch (DesignScale reads it)
//   "gfg"                        bool   the championship flag: true from the title's championship
//                                       button, false from its practice button
//   K                            int    best medal of the event with key K (Medal codes)
//   K + "last"                   int    medal of K's latest medal-winning championship run
//   N + "highScore1" … "5"       int    board N's values, best first (float on time boards)
//   N + "highScoreDate1" … "5"   string the dates they were entered
//
// The event keys K come from the championship roster; each event's board is named by its key.
#pragma once

#include <string>

namespace engine {
class KeyValueStore;
}

class SaveKeys {
  public:
    SaveKeys() = delete;

    static constexpr const char* kScale = "scale";
    static constexpr const char* kChampionship = "gfg";

    // Medal codes, as the medal keys hold them.
    static constexpr int kNoMedal = 0;
    static constexpr int kBronze = 1;
    static constexpr int kSilver = 2;
    static constexpr int kGold = 3;

    static std::string BestMedal(const std::string& eventKey);
    static std::string LatestMedal(const std::string& eventKey);
    // Place 1 … 5 of board `board`.
    static std::string BoardValue(const std::string& board, int place);
    static std::string BoardDate(const std::string& board, int place);

    // The design scale s: the stored "scale" / 100.
    static float DesignScale(const engine::KeyValueStore& store);
    // The picture of a medal: gold for 3 (and above), silver for 2, bronze for 1; "" for no medal.
    static std::string MedalImage(int medal);
};
