// Scores: the device's local top-five tables ("boards") in the persistent key-value store.
//
// A board named N occupies ten keys (SaveKeys::BoardValue and BoardDate): N + "highScore1" …
// N + "highScore5" (the values, best first) and N + "highScoreDate1" … N + "highScoreDate5" (the
// date texts of the days they were entered).
// Each call reads the board, enters the value if it beats a place, writes all ten keys back and
// flushes the store. A value equal to a stored one goes below it.
//
//   Scores::SetPointsScore("balloon", totalScore);  // integers, larger is better
//   Scores::SetTimeScore("sprint", 12.5f);           // floats, smaller is better, empty = 999.99
//   Scores::SetDistanceScore("throw", 3.2f);         // floats, larger is better
#pragma once

#include <ctime>
#include <string>

class Scores {
  public:
    static void SetPointsScore(const std::string& name, int points);
    static void SetTimeScore(const std::string& name, float seconds);
    static void SetDistanceScore(const std::string& name, float metres);

    // The local calendar date of `when` as "%d-%b-%Y" with English month abbreviations
    // (e.g. "07-Mar-2024"), whatever locale the process runs in.
    static std::string DateText(std::time_t when);

    // Number of places on a board and the value an empty place of a time board holds.
    static constexpr int kPlaces = 5;
    static constexpr float kEmptyTime = 999.99f;

    Scores() = delete;
};
