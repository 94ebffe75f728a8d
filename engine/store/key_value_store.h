// KeyValueStore: the persistent typed key-value store.
//
// Get and set bool, int, float and string by key. A missing key reads false, 0, 0.0 or "".
// Values keep their JSON type (true/false, integer, floating point, string). A key read as another
// type than it holds reads as that type's conversion where one is natural (int <-> float, bool ->
// 0/1) and as the default otherwise.
//
// MemoryStore keeps values in memory (flush only counts). FileStore loads a JSON object file at
// construction and flush() writes the whole store atomically: a temporary file beside it, fsync,
// rename, so a crash leaves either the old file or the new one. A file that cannot be read or
// parsed is moved aside as "NAME.corrupt-<timestamp>", reported in one stderr line, and the store
// starts empty. A missing file simply starts empty.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace engine {

class KeyValueStore {
  public:
    KeyValueStore();
    virtual ~KeyValueStore();

    bool getBool(const std::string& key) const;
    int getInt(const std::string& key) const;
    float getFloat(const std::string& key) const;
    std::string getString(const std::string& key) const;
    void setBool(const std::string& key, bool value);
    void setInt(const std::string& key, int value);
    void setFloat(const std::string& key, float value);
    void setString(const std::string& key, const std::string& value);
    bool has(const std::string& key) const;

    virtual void flush();
    int flushCount() const { return flushes_; }

    // The whole store as one JSON object on one line.
    std::string toJson() const;
    // Replaces the contents with a JSON object's (throws std::runtime_error if `json` is not one).
    void loadJson(const std::string& json);

  protected:
    struct Data;
    std::unique_ptr<Data> data_;
    int flushes_ = 0;
};

class MemoryStore : public KeyValueStore {};

class FileStore : public KeyValueStore {
  public:
    explicit FileStore(std::string path);
    // Writes PATH.tmp, fsyncs it, renames it over PATH and fsyncs the folder. A failure (disk
    // full, folder not writable) keeps the old file, removes the temporary one, prints one stderr
    // line and is remembered in lastError(); the game goes on with its values in memory.
    void flush() override;
    const std::string& path() const { return path_; }
    // "" after a flush that worked; otherwise what went wrong.
    const std::string& lastError() const { return lastError_; }

    // For tests: called after the temporary file is written and synced, just before the rename.
    // Returning false abandons the flush there, as a crash at that moment would.
    void setBeforeRenameHook(std::function<bool(const std::string& tmpPath)> hook) {
        beforeRename_ = std::move(hook);
    }

  private:
    std::string path_;
    std::string lastError_;
    std::function<bool(const std::string&)> beforeRename_;
};

}  // namespace engine
