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

// Why the text under `key` cannot be handed to the store as UTF-8 unchanged ("" when it can): a NUL
// would cut it short and a lone surrogate has no UTF-8 form. Such a value is moved aside as it is.
// clang-format off
EM_JS(int, fw_storage_unencodable, (const char* key), {
    var value = null;
    try {
        value = window.localStorage.getItem(UTF8ToString(key));
    } catch (e) {
        value = null;
    }
    if (value === null) return 0;
    for (var i = 0; i < value.length; ++i) {
        var c = value.charCodeAt(i);
        if (c === 0) return 1;
        if (c >= 0xDC00 && c <= 0xDFFF) return 2;
        if (c >= 0xD800 && c <= 0xDBFF) {
            var next = value.charCodeAt(i + 1);
            if (!(next >= 0xDC00 && next <= 0xDFFF)) return 2;
            ++i;
        }
    }
    return 0;
});
// clang-format on

// Moves the text under `key` to `target` exactly as it is (it never passes through UTF-8); "" when
// it worked, else the browser's reason (malloc'd, freed by the caller). On a refusal `key` keeps it.
// clang-format off
EM_JS(char*, fw_storage_move, (const char* key, const char* target), {
    var reason = "";
    try {
        var from = UTF8ToString(key);
        var value = window.localStorage.getItem(from);
        if (value !== null) {
            window.localStorage.setItem(UTF8ToString(target), value);
            window.localStorage.removeItem(from);
        }
    } catch (e) {
        reason = String((e && e.name) || e) || "refused";
    }
    var size = lengthBytesUTF8(reason) + 1;
    var text = _malloc(size);
    stringToUTF8(reason, text, size);
    return text;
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

// Moves an unreadable value to a free "KEY.corrupt-<time>" key, exactly as it is. False when the
// move is refused: the value then stays where it is.
bool moveAside(const std::string& key, const std::string& why) {
    const std::string base = corruptName(key);
    std::string target = base;
    for (int n = 2; getItem(target).has_value(); ++n) target = base + "-" + std::to_string(n);
    char* text = fw_storage_move(key.c_str(), target.c_str());
    const std::string refused = text ? text : "refused";
    std::free(text);
    if (refused.empty()) {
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
    const int unencodable = fw_storage_unencodable(key_.c_str());
    if (unencodable != 0) {
        keepUnreadable_ = !moveAside(key_, unencodable == 1 ? "not valid JSON (it holds NUL characters)"
                                                            : "not valid text (it holds a lone surrogate)");
        noticeUnreadable(!keepUnreadable_);
        return;
    }
    const std::optional<std::string> saved = getItem(key_);
    if (!saved) return;
    try {
        loadJson(*saved);
    } catch (const std::runtime_error& e) {
        keepUnreadable_ = !moveAside(key_, e.what());
        noticeUnreadable(!keepUnreadable_);
    }
}

void LocalStorageStore::flush() {
    KeyValueStore::flush();
    if (keepUnreadable_) {
        lastError_ = "the unreadable value under this key could not be moved aside; it is kept";
        return;
    }
    const std::string text = saveText(lastError_);
    if (!text.empty()) lastError_ = setItem(key_, text);
    noteFlushOutcome(lastError_);
    if (!lastError_.empty())
        std::fprintf(stderr, "store: saving to localStorage \"%s\" failed (%s); the previous value is kept\n",
                     key_.c_str(), lastError_.c_str());
}

}  // namespace engine
