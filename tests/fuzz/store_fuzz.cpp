// libFuzzer target: loading a store from JSON, reading it back and writing it out again.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "engine/store/key_value_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    engine::MemoryStore store;
    try {
        store.loadJson(text);
    } catch (const std::runtime_error&) {
        return 0;
    }
    for (const char* key : {"scale", "gfg", "", "a"}) {
        (void)store.getBool(key);
        (void)store.getInt(key);
        (void)store.getFloat(key);
        (void)store.getString(key);
    }
    const std::string out = store.toJson();
    engine::MemoryStore again;
    again.loadJson(out);  // what the store writes it must read back
    if (again.toJson() != out) __builtin_trap();
    return 0;
}
