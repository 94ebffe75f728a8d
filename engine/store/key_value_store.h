// KeyValueStore: the persistent typed key-value store.
//
// Get and set bool, int, float and string by key. A missing key reads false, 0, 0.0 or "".
// Values keep their JSON type (true/false, integer, floating point, string). A key read as another
// type than it holds reads as that type's conversion where one is natural (int <-> float, bool ->
// 0/1) and as the default otherwise.
//
// MemoryStore keeps values in memory (flush only counts). FileStore loads a JSON object file at
// construction and flush() writes the whole store atomically: a temporary file of its own beside
// it, fsync, rename, fsync of the folder, so a crash leaves either the old file or the new one and
// two processes on one save never tear each other's file. A file that cannot be parsed, or that
// breaks the acceptance rules below, is moved aside as "NAME.corrupt-<timestamp>", reported in one
// stderr line, and the store starts empty. A missing file simply starts empty. A path that exists
// but is not a regular file (or a link to one), or a file that cannot be opened or read (no
// permission, an I/O error), is refused: the constructor throws StoreError and never renames or
// writes it.
//
// Every store saves through saveText(), which refuses what the acceptance rules would refuse on
// reading, so a save that grew too big is never written (the previous one stays) rather than
// written and then moved aside at the next launch.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/store/atomic_file.h"

namespace engine {

// Acceptance rules for a store's serialised form, shared by every store (file or browser storage).
// The game's values are flat scalars; these limits sit far above any real save and keep a hostile
// file from exhausting memory or the stack.
constexpr std::size_t kMaxStoreBytes = 1 << 20;
constexpr int kMaxStoreNesting = 32;  // the top-level object counts as 1

// Why `text` cannot be loaded as a store, or "" when it can: larger than kMaxStoreBytes, nested
// deeper than kMaxStoreNesting, not valid JSON, or not a JSON object.
std::string storeJsonFault(std::string_view text);

// A save path the store refuses to touch (a device, FIFO, socket, folder or dangling link).
class StoreError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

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
    // Replaces the contents with a JSON object's; throws std::runtime_error with storeJsonFault's
    // reason when `json` is not acceptable, and then changes nothing.
    void loadJson(const std::string& json);
    // What the player should be told about this store since the last call, in short lines ("" when
    // nothing): a save moved aside, kept unread, or a save that could not be written (said once
    // when saving starts failing, not at every failed flush). The shells' Host shows it.
    std::vector<std::string> takeNotice();

    // What a flush writes: toJson() and a newline. "" with `problem` set when the text would be
    // refused on reading (storeJsonFault), so a writer never writes what its reader refuses.
    std::string saveText(std::string& problem) const;

  protected:
    // For a store whose saved data could not be read: tells the player it was moved aside (and a
    // new save begun) or, when it could not be moved, kept as it is with nothing saved this run.
    void noticeUnreadable(bool movedAside);
    // For a store's flush: notes the flush's outcome (`problem`, "" when it worked) and tells the
    // player when saving has just started failing.
    void noteFlushOutcome(const std::string& problem);

    struct Data;
    std::unique_ptr<Data> data_;
    int flushes_ = 0;

  private:
    std::vector<std::string> notice_;
    bool failing_ = false;
};

class MemoryStore : public KeyValueStore {};

// Where an unreadable store named `name` (a file, a browser storage key) is moved aside:
// "NAME.corrupt-<local time as YYYYmmdd-HHMMSS>".
std::string corruptName(const std::string& name);

class FileStore : public KeyValueStore {
  public:
    // Loads `path` (see above). Temporary files of this store's naming left by a process that
    // died are removed first. A link to a regular file is followed: reads and writes go to the
    // file it names, and the link stays. Throws StoreError for a path it refuses.
    explicit FileStore(std::string path);
    // Creates PATH's folder when needed, then writes the store through writeFileAtomically
    // (PATH.tmp-<pid>-<n>, fsync, rename over PATH, fsync of the folder). A failure
    // (disk full, folder not writable, PATH replaced by something that is not a regular file, a
    // store grown past kMaxStoreBytes) keeps the old file, removes the temporary one, prints one
    // stderr line and is remembered in lastError(); the game goes on with its values in memory.
    // When an unreadable file could not be moved aside, every flush is refused so that the file
    // is never overwritten. A flush that would write exactly the bytes the file held when it was
    // read, or was last written by this store, writes nothing: an unchanged save costs no write
    // and no fsync (the game flushes at every launch).
    void flush() override;
    const std::string& path() const { return path_; }
    // "" after a flush that worked; otherwise what went wrong.
    const std::string& lastError() const { return lastError_; }

    // For tests: called after the temporary file is written and synced, just before the rename.
    // Returning false abandons the flush there, as a crash at that moment would.
    void setBeforeRenameHook(BeforeRenameHook hook) { beforeRename_ = std::move(hook); }

  private:
    void load();
    void moveAside(const std::string& why);

    std::string path_;  // as given
    std::string file_;  // the regular file read and replaced: path_, or what its link names
    bool keepFile_ = false;
    std::string lastError_;
    std::string onDisk_;  // what the file holds, as this store last read or wrote it
    BeforeRenameHook beforeRename_;
};

}  // namespace engine
