/*
 * Keys are plain concatenations: "run" gives "run", "runlast" and "runhighScore1". Changing a
 * suffix would orphan the records already saved under it.
 */
#include "scores/SaveKeys.h"

#include "engine/store/key_value_store.h"

std::string SaveKeys::BestMedal(const std::string& eventKey) {
    return eventKey;
}

std::string SaveKeys::LatestMedal(const std::string& eventKey) {
    return eventKey + "last";
}

// The place is appended unchecked and counts from 1, so array loops must pass i + 1.
std::string SaveKeys::BoardValue(const std::string& board, int place) {
    return board + "highScore" + std::to_string(place);
}

std::string SaveKeys::BoardDate(const std::string& board, int place) {
    return board + "highScoreDate" + std::to_string(place);
}

// A stored 50 yields 0.5.
float SaveKeys::DesignScale(const engine::KeyValueStore& store) {
    return static_cast<float>(store.getInt(kScale)) / 100.0f;
}

std::string SaveKeys::MedalImage(int medal) {
    if (medal >= kGold) return "gold.png";
    if (medal == kSilver) return "silver.png";
    if (medal == kBronze) return "bronze.png";
    return {};
}
