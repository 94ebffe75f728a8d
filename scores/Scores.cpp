#include "scores/Scores.h"

#include <array>
#include <cstdio>
#include <type_traits>

#include "engine/core/director.h"
#include "engine/store/key_value_store.h"
#include "scores/SaveKeys.h"

namespace {

// One board in memory: values of type V (int for points, float for times and distances).
template <class V>
struct Board {
    std::array<V, Scores::kPlaces> values{};
    std::array<std::string, Scores::kPlaces> dates;
};

template <class V>
V ReadValue(const engine::KeyValueStore& store, const std::string& key) {
    if constexpr (std::is_same_v<V, int>) {
        return store.getInt(key);
    } else {
        return store.getFloat(key);
    }
}

template <class V>
Board<V> ReadBoard(const std::string& name) {
    const engine::KeyValueStore& store = engine::Director::get().store();
    Board<V> b;
    for (int i = 0; i < Scores::kPlaces; ++i) {
        b.values[i] = ReadValue<V>(store, SaveKeys::BoardValue(name, i + 1));
        b.dates[i] = store.getString(SaveKeys::BoardDate(name, i + 1));
    }
    return b;
}

// Puts `value` with today's date at the first place for which better(value, placeValue) holds,
// moving the places below it down by one (the last one drops off). A value that beats no place
// leaves the board as it is.
template <class V, class Better>
void Enter(Board<V>& b, V value, Better better) {
    const std::string today = Scores::DateText(std::time(nullptr));
    for (int k = 0; k < Scores::kPlaces; ++k) {
        if (!better(value, b.values[k])) continue;
        for (int i = Scores::kPlaces - 1; i > k; --i) {
            b.values[i] = b.values[i - 1];
            b.dates[i] = b.dates[i - 1];
        }
        b.values[k] = value;
        b.dates[k] = today;
        return;
    }
}

// Writes all ten keys (whether or not the board changed) and flushes.
template <class V>
void WriteBoard(const std::string& name, const Board<V>& b) {
    engine::KeyValueStore& store = engine::Director::get().store();
    for (int i = 0; i < Scores::kPlaces; ++i) {
        if constexpr (std::is_same_v<V, int>) {
            store.setInt(SaveKeys::BoardValue(name, i + 1), b.values[i]);
        } else {
            store.setFloat(SaveKeys::BoardValue(name, i + 1), b.values[i]);
        }
        store.setString(SaveKeys::BoardDate(name, i + 1), b.dates[i]);
    }
    store.flush();
}

}  // namespace

std::string Scores::DateText(std::time_t when) {
    // The month comes from a fixed table rather than strftime's %b, which follows the user's
    // LC_TIME; the board dates must read the same in every locale.
    static constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm local{};
    if (!localtime_r(&when, &local)) return {};
    char buffer[80];
    std::snprintf(buffer, sizeof buffer, "%02d-%s-%04d", local.tm_mday, kMonths[local.tm_mon % 12],
                  local.tm_year + 1900);
    return buffer;
}

void Scores::SetPointsScore(const std::string& name, int points) {
    Board<int> b = ReadBoard<int>(name);
    Enter(b, points, [](int v, int place) { return place < v; });
    WriteBoard(name, b);
}

void Scores::SetTimeScore(const std::string& name, float seconds) {
    Board<float> b = ReadBoard<float>(name);
    for (float& v : b.values)
        if (v == 0.0f) v = kEmptyTime;
    Enter(b, seconds, [](float v, float place) { return place > v; });
    WriteBoard(name, b);
}

void Scores::SetDistanceScore(const std::string& name, float metres) {
    Board<float> b = ReadBoard<float>(name);
    Enter(b, metres, [](float v, float place) { return place < v; });
    WriteBoard(name, b);
}
