// libFuzzer target: parsing a replay file, and reading back what formatting the result writes.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "engine/platform/host/replay_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    engine::Replay replay;
    try {
        replay = engine::parseReplay(in, "fuzz.replay");
    } catch (const engine::ReplayError&) {
        return 0;
    }
    const std::string text = engine::formatReplay(replay);
    std::istringstream again(text);
    if (!(engine::parseReplay(again, "again.replay") == replay)) __builtin_trap();
    return 0;
}
