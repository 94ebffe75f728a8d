// The save data in a browser: the whole store as one JSON text under one localStorage key, so
// every flush is a single setItem (atomic: the page sees the old text or the new one).
//
// A value that cannot be loaded (the store's acceptance rules, see key_value_store.h, or text that
// has no UTF-8 form) is moved aside under "KEY.corrupt-<time>" exactly as it was (kept, not
// deleted), reported once on the console, and the store starts empty; when it cannot be moved, it stays under
// KEY and this run saves nothing, so it is never overwritten. A refused write (storage full, private mode,
// storage switched off, a store grown past what a load accepts) keeps the old value, is reported and
// remembered in lastError(); the game goes on with its values in memory.
#pragma once

#include <string>

#include "engine/store/key_value_store.h"

namespace engine {

class LocalStorageStore : public KeyValueStore {
  public:
    static constexpr const char* kDefaultKey = "fletchway.store";

    explicit LocalStorageStore(std::string key = kDefaultKey);
    void flush() override;
    const std::string& key() const { return key_; }
    // "" after a flush that worked; otherwise what went wrong.
    const std::string& lastError() const { return lastError_; }

  private:
    std::string key_;
    std::string lastError_;
    bool keepUnreadable_ = false;
};

}  // namespace engine
