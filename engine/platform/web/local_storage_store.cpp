#include "engine/platform/web/local_storage_store.h"

#include <emscripten/emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <utility>

namespace engine {

namespace {

// localStorage.getItem; a null result when the key is missing or storage cannot be read. The text
// is allocated with malloc and freed by the caller.
// clang-format off
EM_JS(char*, fw_storage_get, (const char* key), {
    var value = null;
    try {
        value = window.localStorage.getItem(UTF8ToString(key));
    } catch (e) {
        value = null;
    }
    if (value === null) return 0;
    var size = lengthBytesUTF8(value) + 1;
    var text = _malloc(size);
    stringToUTF8(value, text, size);
    return text;
});
// clang-format on

// localStorage.setItem; "" when it worked, else the browser's reason (malloc'd, freed by the caller).
// clang-format off
EM_JS(char*, fw_storage_set, (const char* key, const char* value), {
    var reason = "";
    try {
        window.localStorage.setItem(UTF8ToString(key), UTF8ToString(value));
    } catch (e) {
        reason = String((e && e.name) || e) || "refused";
    }
    var size = lengthBytesUTF8(reason) + 1;
    var text = _malloc(size);
    stringToUTF8(reason, text, size);
    return text;
});
// clang-format on

// clang-format off
EM_JS(void, fw_storage_remove, (const char* key), {
    try {
        window.localStorage.removeItem(UTF8ToString(key));
    } catch (e) {
    }
});
// clang-format on

std::optional<std::string> getItem(const std::string& key) {
    char* text = fw_storage_get(key.c_str());
    if (text == nullptr) return std::nullopt;
    std::string value(text);
    std::free(text);
    return value;
}

// "" when stored, else why not.
std::string setItem(const std::string& key, const std::string& value) {
    char* text = fw_storage_set(key.c_str(), value.c_str());
    std::string reason = text ? text : "refused";
    std::free(text);
    return reason;
}

// Copies an unreadable value to a free "KEY.corrupt-<time>" key and removes it from KEY. False when
// the copy is refused: the value then stays where it is.
bool moveAside(const std::string& key, const std::string& value, const std::string& why) {
    const std::string base = corruptName(key);
    std::string target = base;
    for (int n = 2; getItem(target).has_value(); ++n) target = base + "-" + std::to_string(n);
    const std::string refused = setItem(target, value);
    if (refused.empty()) {
        fw_storage_remove(key.c_str());
        std::fprintf(stderr,
                     "store: localStorage \"%s\" is unreadable (%s); moved it to \"%s\" and started empty\n",
                     key.c_str(), why.c_str(), target.c_str());
        return true;
    }
    std::fprintf(
        stderr,
        "store: localStorage \"%s\" is unreadable (%s) and could not be moved aside (%s); it is kept, "
        "and this run saves nothing\n",
        key.c_str(), why.c_str(), refused.c_str());
    return false;
}

}  // namespace

LocalStorageStore::LocalStorageStore(std::string key) : key_(std::move(key)) {
    const std::optional<std::string> saved = getItem(key_);
    if (!saved) return;
    try {
        loadJson(*saved);
    } catch (const std::runtime_error& e) {
        keepUnreadable_ = !moveAside(key_, *saved, e.what());
    }
}

void LocalStorageStore::flush() {
    KeyValueStore::flush();
    if (keepUnreadable_) {
        lastError_ = "the unreadable value under this key could not be moved aside; it is kept";
        return;
    }
    lastError_ = setItem(key_, toJson());
    if (!lastError_.empty())
        std::fprintf(stderr, "store: saving to localStorage \"%s\" failed (%s); the previous value is kept\n",
                     key_.c_str(), lastError_.c_str());
}

}  // namespace engine
