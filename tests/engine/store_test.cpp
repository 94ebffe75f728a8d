// The typed key-value store: types kept, defaults, conversions, atomic flush, corrupt files.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>

#include "engine/store/key_value_store.h"
#include "tests/engine/assets_fixture.h"

namespace {

using assettest::TempFolder;
using engine::FileStore;
using engine::MemoryStore;
namespace fs = std::filesystem;

// Exercises the stores through their public calls, with each file test in a temporary folder of
// its own. A FileStore reads its file when constructed, setters change only memory, and flush
// writes a temporary file and renames it over the save. Unreadable contents are moved aside and
// the store starts empty, while a path that cannot be opened or is no regular file throws. Most
// checks therefore look at both the store and the folder, and a second store on the same path
// shows what really reached the disk.
std::vector<fs::path> corruptCopies(const TempFolder& dir) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir.path()))
        if (e.path().filename().string().rfind("save.json.corrupt-", 0) == 0) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

// The false, the empty string and the whole float are here because each could be lost unnoticed:
// the first two equal the defaults of a missing key, and 3.0 could turn into an integer.
void fill(engine::KeyValueStore& s) {
    s.setBool("gfg", true);
    s.setBool("off", false);
    s.setInt("scale", 50);
    s.setInt("neg", -7);
    s.setFloat("whole", 3.0f);
    s.setFloat("tenth", 0.1f);
    s.setFloat("best", 12.34f);
    s.setString("date", "12/05/2024");
    s.setString("empty", "");
}

TEST(StoreFile, RoundTripKeepsEveryValueAndItsJsonType) {
    TempFolder dir;
    const std::string path = (dir.path() / "save.json").string();
    {
        FileStore s(path);
        fill(s);
        s.flush();
        EXPECT_EQ(s.lastError(), "");
        EXPECT_EQ(s.flushCount(), 1);
    }
    // Parsed apart from the store, so the types are judged by what is in the file and not by the
    // store's own reading of it.
    const nlohmann::json file = nlohmann::json::parse(dir.read("save.json"));
    EXPECT_TRUE(file["gfg"].is_boolean());
    EXPECT_TRUE(file["scale"].is_number_integer());
    EXPECT_TRUE(file["whole"].is_number_float());
    EXPECT_TRUE(file["tenth"].is_number_float());
    EXPECT_TRUE(file["date"].is_string());
    const std::string text = dir.read("save.json");
    EXPECT_NE(text.find("\"whole\":3.0"), std::string::npos) << "a whole float stays a float: " << text;
    // 0.1f widened to double would print as 0.10000000149011612; the comma in the search makes
    // sure the number ends after 0.1.
    EXPECT_NE(text.find("\"tenth\":0.1,"), std::string::npos) << "shortest form of the float: " << text;
    EXPECT_FALSE(fs::exists(path + ".tmp"));

    FileStore back(path);
    EXPECT_TRUE(back.getBool("gfg"));
    EXPECT_FALSE(back.getBool("off"));
    // getBool gives false for a missing key as well, so only has() shows that the value was saved.
    EXPECT_TRUE(back.has("off"));
    EXPECT_EQ(back.getInt("scale"), 50);
    EXPECT_EQ(back.getInt("neg"), -7);
    EXPECT_EQ(back.getFloat("whole"), 3.0f);
    EXPECT_EQ(back.getFloat("tenth"), 0.1f);
    EXPECT_EQ(back.getFloat("best"), 12.34f);
    EXPECT_EQ(back.getString("date"), "12/05/2024");
    EXPECT_TRUE(back.has("empty"));
    MemoryStore mem;
    fill(mem);
    // The same values give the same text whether they went through a file or stayed in memory.
    EXPECT_EQ(back.toJson(), mem.toJson());
}

TEST(StoreValues, MissingKeysAndOtherTypesReadAsDefaultsOrConversions) {
    MemoryStore s;
    EXPECT_FALSE(s.getBool("nothing"));
    EXPECT_EQ(s.getInt("nothing"), 0);
    EXPECT_EQ(s.getFloat("nothing"), 0.0f);
    EXPECT_EQ(s.getString("nothing"), "");
    EXPECT_FALSE(s.has("nothing"));
    EXPECT_EQ(s.toJson(), "{}");

    // The large numbers lie outside a 32-bit int on both sides, and "u" is the largest unsigned
    // 64-bit value, which would read as -1 if it were taken as signed.
    s.loadJson(R"({"i": 7, "f": 2.75, "b": true, "s": "9", "big": 99999999999, "neg": -99999999999,
                   "u": 18446744073709551615, "arr": [1, 2]})");
    EXPECT_EQ(s.getFloat("i"), 7.0f);
    EXPECT_EQ(s.getInt("f"), 2) << "float -> int truncates";
    EXPECT_EQ(s.getInt("b"), 1);
    EXPECT_EQ(s.getFloat("b"), 1.0f);
    EXPECT_FALSE(s.getBool("i")) << "no natural number -> bool reading";
    EXPECT_EQ(s.getInt("s"), 0) << "strings are not numbers";
    EXPECT_EQ(s.getString("i"), "");
    EXPECT_EQ(s.getInt("big"), 2147483647) << "clamped, not wrapped";
    // Written as a subtraction because 2147483648 does not fit an int, so the lowest int has no
    // literal of its own.
    EXPECT_EQ(s.getInt("neg"), -2147483647 - 1);
    EXPECT_EQ(s.getInt("u"), 2147483647);
    EXPECT_EQ(s.getInt("arr"), 0);

    // Overwriting changes the type too.
    s.setString("i", "now text");
    EXPECT_EQ(s.getInt("i"), 0);
    EXPECT_EQ(s.getString("i"), "now text");

    // The first text is valid JSON but not an object, the second is cut short; both must be
    // refused before the stored values are replaced.
    EXPECT_THROW(s.loadJson("[1]"), std::runtime_error);
    EXPECT_THROW(s.loadJson("{\"a\":"), std::runtime_error);
    EXPECT_EQ(s.getString("i"), "now text") << "a failed load changes nothing";

    // Bytes that are not UTF-8 do not make the store unwritable.
    s.setString("bad", std::string("a\xff"
                                   "b"));
    // The JSON library's dump throws on invalid UTF-8 by default, so one bad string could
    // otherwise block the saving of every other value.
    EXPECT_NO_THROW((void)s.toJson());
}

// The state of a path, to show that a refused save path is left exactly as it was.
struct PathState {
    bool present = false;
    dev_t dev = 0;
    // Together with the device this identifies the file itself: one put in its place under the
    // same name would normally have another inode.
    ino_t ino = 0;
    mode_t mode = 0;
    // Compares all four fields; two absent paths are equal because both keep the defaults.
    bool operator==(const PathState&) const = default;
};
PathState stateOf(const std::string& path) {
    struct stat st {};
    // lstat does not follow links, so for a link this describes the link and not its target, and a
    // dangling link still counts as present.
    if (::lstat(path.c_str(), &st) != 0) return {};
    return {true, st.st_dev, st.st_ino, st.st_mode};
}

TEST(StoreFile, MissingFileStartsEmptyAndSilent) {
    TempFolder dir;
    testing::internal::CaptureStderr();
    FileStore s((dir.path() / "save.json").string());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(s.toJson(), "{}");
    // Constructing a store must not create the file as a side effect.
    EXPECT_FALSE(fs::exists(dir.path() / "save.json")) << "nothing written before a flush";
}

TEST(StoreFile, CorruptFileIsMovedAsideAndTheStoreStartsEmpty) {
    // Values nested 70,000 deep would overflow the stack of a recursive writer; 33 levels are
    // already past what the store accepts.
    const std::string deep = "{\"x\": " + std::string(70000, '[') + std::string(70000, ']') + "}";
    // 32 arrays inside the outer object make the 33 levels.
    const std::string justTooDeep = "{\"x\": " + std::string(32, '[') + std::string(32, ']') + "}";
    // The text around the digits adds 12 bytes, so the file is just over the size limit although
    // its JSON is sound.
    const std::string huge = "{\"date\": \"" + std::string(engine::kMaxStoreBytes, '7') + "\"}";
    // Strings holding zero bytes are built with an explicit length, as they would otherwise end at
    // the first zero. The last entry is a whole object followed by two zero bytes, so trailing
    // bytes alone are enough for a refusal. In the one before it, \xc3 opens a two-byte UTF-8
    // sequence that \x28 cannot complete.
    const std::vector<std::string> bad = {"{\"scale\": 5",
                                          "[1, 2, 3]",
                                          "",
                                          std::string("\xff\xfe\x00garbage", 10),
                                          "\"just a string\"",
                                          deep,
                                          justTooDeep,
                                          huge,
                                          "{\"date\": \"\xc3\x28\"}",
                                          std::string("{\"scale\": 5}\0\0", 14)};
    for (const std::string& content : bad) {
        // Cut to 40 characters, since some of these texts are very long.
        SCOPED_TRACE(content.substr(0, 40));
        TempFolder dir;
        dir.write("save.json", content);
        const std::string path = (dir.path() / "save.json").string();
        testing::internal::CaptureStderr();
        FileStore s(path);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(s.toJson(), "{}");
        EXPECT_FALSE(fs::exists(path));
        const auto copies = corruptCopies(dir);
        ASSERT_EQ(copies.size(), 1u);
        // Compared inside EXPECT_TRUE so that a mismatch does not print the whole content.
        EXPECT_TRUE(dir.read(copies[0].filename().string()) == content) << "kept, not deleted";
        // NAME.corrupt-YYYYmmdd-HHMMSS
        EXPECT_EQ(copies[0].filename().string().size(),
                  std::string("save.json.corrupt-20240101-120000").size());
        // One line of output has to name both the save and the place it was moved to.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find(path), std::string::npos) << err;
        EXPECT_NE(err.find(copies[0].string()), std::string::npos) << err;

        // The next flush writes a fresh file and leaves the copy alone.
        s.setInt("scale", 50);
        s.flush();
        EXPECT_EQ(FileStore(path).getInt("scale"), 50);
        EXPECT_EQ(corruptCopies(dir).size(), 1u);
    }
}

TEST(StoreFile, SecondCorruptFileInTheSameSecondGetsItsOwnName) {
    TempFolder dir;
    const std::string path = (dir.path() / "save.json").string();
    testing::internal::CaptureStderr();
    dir.write("save.json", "first{");
    // Opening the first store moves its file away, which frees the name for the second bad file.
    // The time in a copy's name counts whole seconds, so the second copy needs something more to
    // avoid replacing the first.
    FileStore a(path);
    dir.write("save.json", "second{");
    FileStore b(path);
    (void)testing::internal::GetCapturedStderr();
    const auto copies = corruptCopies(dir);
    ASSERT_EQ(copies.size(), 2u);
    std::vector<std::string> contents;
    for (const auto& c : copies) contents.push_back(dir.read(c.filename().string()));
    // Sorted because the order of the two names says nothing about which file came first.
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{"first{", "second{"}));
}

// A crash between writing the temporary file and the rename must leave the old file whole.
TEST(StoreFile, FlushInterruptedBeforeTheRenameKeepsTheOldFile) {
    TempFolder dir;
    const std::string path = (dir.path() / "save.json").string();
    {
        FileStore s(path);
        s.setInt("scale", 50);
        s.setString("name", "old");
        s.flush();
    }
    // Kept as raw bytes, so even a rewrite with equal values but another layout would be noticed.
    const std::string oldBytes = dir.read("save.json");

    FileStore s(path);
    s.setString("name", "new");
    s.setInt("extra", 1);
    bool hookRan = false;
    std::string tmpName;
    // The hook runs once the temporary file is written and before it is renamed. Returning false
    // gives up the flush there and leaves the temporary file behind, as a crash would.
    s.setBeforeRenameHook([&](const std::string& tmp) {
        hookRan = true;
        EXPECT_EQ(tmp.rfind(path + ".tmp-", 0), 0u) << tmp;
        EXPECT_EQ(dir.read("save.json"), oldBytes) << "the store file is untouched until the rename";
        EXPECT_NE(dir.read(fs::path(tmp).filename().string()).find("\"new\""), std::string::npos)
            << "new contents go to the temp file";
        tmpName = tmp;
        return false;  // the process "dies" here
    });
    s.flush();
    ASSERT_TRUE(hookRan) << "flush must write through a temporary file";
    EXPECT_EQ(dir.read("save.json"), oldBytes);
    // A flush given up in the hook counts as failed and sets the error.
    EXPECT_NE(s.lastError(), "");

    // The next start reads the old file and removes the stale temporary file.
    ASSERT_TRUE(fs::exists(tmpName));
    FileStore after(path);
    EXPECT_FALSE(fs::exists(tmpName));
    EXPECT_EQ(after.getString("name"), "old");
    EXPECT_FALSE(after.has("extra"));
    // A store that started from the old file must also be able to save again, with nothing of the
    // interrupted flush in its way.
    after.setString("name", "newer");
    after.flush();
    EXPECT_EQ(after.lastError(), "");
    EXPECT_FALSE(fs::exists(path + ".tmp"));
    EXPECT_EQ(FileStore(path).getString("name"), "newer");
}

TEST(StoreFile, FailedFlushIsReportedAndKeepsValuesInMemory) {
    TempFolder dir;
    // A regular file takes the place of the parent folder, so the folder can be neither used nor
    // created. Opening the store still succeeds; the failure first shows at the flush.
    dir.write("blocker", "a file where a folder should be");
    const std::string path = (dir.path() / "blocker" / "save.json").string();
    FileStore s(path);
    s.setInt("scale", 50);
    testing::internal::CaptureStderr();
    s.flush();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(s.lastError(), "");
    EXPECT_NE(err.find("flush of " + path + " failed"), std::string::npos) << err;
    EXPECT_EQ(s.getInt("scale"), 50);
    // The count is of flush calls, so a failed one is included.
    EXPECT_EQ(s.flushCount(), 1);
}

TEST(StoreFile, KeepsValuesOfOtherShapesAndCreatesItsFolder) {
    TempFolder dir;
    // The store has no getter for lists or null, yet a flush rewrites the whole file, so such
    // values must be carried along or they would be lost.
    dir.write("save.json", R"({"list": [1, {"a": null}], "scale": 5})");
    const std::string path = (dir.path() / "save.json").string();
    {
        FileStore s(path);
        s.setInt("scale", 50);
        s.flush();
    }
    // Compared as parsed values, so spacing and the order of keys do not matter.
    EXPECT_EQ(nlohmann::json::parse(dir.read("save.json")),
              nlohmann::json::parse(R"({"list": [1, {"a": null}], "scale": 50})"));

    // Neither folder exists yet; both have to be there by the time the flush has written the file.
    FileStore nested((dir.path() / "deeper" / "still" / "save.json").string());
    nested.setBool("gfg", true);
    nested.flush();
    EXPECT_EQ(nested.lastError(), "");
    EXPECT_TRUE(FileStore((dir.path() / "deeper" / "still" / "save.json").string()).getBool("gfg"));
}

// A store whose saved text is `bytes` long: one string value padded to fit.
void fillTo(engine::KeyValueStore& s, std::size_t bytes) {
    // Emptied first so that the size measured next is only what surrounds the padding. With no
    // other keys that is 10 bytes for {"pad":""} and 1 for the newline, so the padding is `bytes`
    // - 11. An x needs no escape and adds exactly one byte. `bytes` must not be below that base,
    // or the unsigned subtraction wraps round.
    s.setString("pad", "");
    const std::size_t base = s.toJson().size() + 1;  // the saved text ends in a newline
    s.setString("pad", std::string(bytes - base, 'x'));
}

TEST(StoreFile, TheWriterWritesExactlyWhatTheReaderAcceptsAtTheSizeLimit) {
    TempFolder dir;
    const std::string path = (dir.path() / "save.json").string();
    {
        FileStore s(path);
        fillTo(s, engine::kMaxStoreBytes);
        s.flush();
        EXPECT_EQ(s.lastError(), "");
    }
    // The size on disk includes the final newline, so the limit covers the file and not just the
    // JSON.
    EXPECT_EQ(fs::file_size(path), engine::kMaxStoreBytes);
    const std::string atLimit = dir.read("save.json");
    {
        FileStore s(path);
        EXPECT_EQ(s.getString("pad").size(), engine::kMaxStoreBytes - 11) << "read back whole";
        EXPECT_TRUE(corruptCopies(dir).empty());
        // One more byte in total means one more byte of padding, hence limit - 10 below instead of
        // limit - 11.
        fillTo(s, engine::kMaxStoreBytes + 1);
        testing::internal::CaptureStderr();
        s.flush();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(s.lastError(), "") << "one byte over is not written";
        EXPECT_NE(err.find("the previous file is kept"), std::string::npos) << err;
        EXPECT_EQ(s.getString("pad").size(), engine::kMaxStoreBytes - 10) << "kept in memory";
    }
    // The size is checked before the save is replaced, so the last good file keeps its exact
    // bytes.
    EXPECT_EQ(dir.read("save.json"), atLimit);
    FileStore again(path);
    EXPECT_TRUE(corruptCopies(dir).empty()) << "what was written is never refused";
    EXPECT_EQ(again.getString("pad").size(), engine::kMaxStoreBytes - 11);
}

TEST(StoreFile, AFailedFirstSaveDoesNotClaimAPreviousFile) {
    TempFolder dir;
    const std::string path = (dir.path() / "save.json").string();
    FileStore s(path);
    // The same oversize failure as above but with no file on disk, where a message about a kept
    // file would be untrue.
    fillTo(s, engine::kMaxStoreBytes + 1);
    testing::internal::CaptureStderr();
    s.flush();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("previous file"), std::string::npos) << err;
    EXPECT_NE(err.find("nothing is saved"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(path));
}

// Runs `body` in a child process as a user who may look into `dir` but not read what is in it
// (root reads everything, so a root test drops to "nobody"); true when `body` returned true.
bool asUserWithoutReadAccess(const TempFolder& dir, const std::function<bool()>& body) {
    // Any other user is already bound by the file's permissions, so the body runs in this process.
    if (::geteuid() != 0) return body();
    fs::permissions(dir.path(), fs::perms::all);  // the fault showed with a writable folder
    const pid_t child = ::fork();
    // The child reports through its exit status alone, which is why the body returns a bool: a
    // failed expectation in here would not reach the parent. _exit skips the cleanup inherited
    // from the parent, such as exit handlers and buffered output.
    if (child == 0) {
        // The group goes first, because without root the process may no longer change it.
        const bool dropped = ::setgid(65534) == 0 && ::setuid(65534) == 0;
        ::_exit(dropped && body() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal counts as false, just like a body that returned false.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(StoreFile, AFileThatCannotBeOpenedIsRefusedAndLeftAlone) {
    TempFolder dir;
    dir.write("save.json", R"({"archery": 3, "scale": 50})");
    const std::string path = (dir.path() / "save.json").string();
    fs::permissions(path, fs::perms::none);
    // Taken after the permissions are removed, so the mode is part of what must stay the same.
    const PathState before = stateOf(path);
    const bool refused = asUserWithoutReadAccess(dir, [&] {
        try {
            FileStore s(path);
            return false;
        } catch (const engine::StoreError& e) {
            const std::string what = e.what();
            return what.find(path) != std::string::npos &&
                   what.find("cannot be opened (Permission denied)") != std::string::npos;
        }
    });
    EXPECT_TRUE(refused);
    EXPECT_TRUE(stateOf(path) == before);
    // Readable again only so that the test can check the contents.
    fs::permissions(path, fs::perms::owner_read);
    EXPECT_EQ(dir.read("save.json"), R"({"archery": 3, "scale": 50})");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
        << "nothing moved aside, nothing written";
}

TEST(StoreValues, AcceptanceRulesAreSharedByEveryStore) {
    // 30 arrays and the outer object make 31 levels, which are accepted; the 32 arrays further
    // down make 33, which are not.
    const std::string ok31 = "{\"x\": " + std::string(30, '[') + std::string(30, ']') + "}";
    // An empty string means the text is acceptable; anything else is the reason for refusing it.
    EXPECT_EQ(engine::storeJsonFault(ok31), "");
    EXPECT_EQ(engine::storeJsonFault(R"({"s": "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["})"), "")
        << "brackets inside strings are text, not nesting";
    EXPECT_NE(engine::storeJsonFault("{\"x\": " + std::string(32, '[') + std::string(32, ']') + "}"), "");
    EXPECT_NE(engine::storeJsonFault(std::string(engine::kMaxStoreBytes + 1, ' ')), "");
    EXPECT_NE(engine::storeJsonFault("[]"), "");
    MemoryStore s;
    s.setInt("scale", 50);
    EXPECT_THROW(s.loadJson("{\"x\": " + std::string(1000, '[') + std::string(1000, ']') + "}"),
                 std::runtime_error);
    EXPECT_EQ(s.getInt("scale"), 50) << "a refused load changes nothing";
}

TEST(StoreFile, PathThatIsNotARegularFileIsRefusedAndLeftAlone) {
    TempFolder dir;
    const std::string fifo = (dir.path() / "fifo.json").string();
    // Opening a FIFO to read normally waits for a writer, and this one has none, so a store that
    // opened the path before checking its kind could hang here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string sock = (dir.path() / "sock.json").string();
    const int sfd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // sun_path is a short fixed array. The length must be strictly less, to leave room for the
    // terminating zero that strcpy adds.
    ASSERT_LT(sock.size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, sock.c_str());
    // Binding is what creates the socket's entry in the folder; nothing needs to listen on it.
    ASSERT_EQ(::bind(sfd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    fs::create_directory(dir.path() / "folder.json");
    // Following this link leads to a device that never ends, so the kind of the target matters and
    // not just that of the link.
    fs::create_symlink("/dev/zero", dir.path() / "zero.json");
    fs::create_symlink(dir.path() / "missing", dir.path() / "dangling.json");

    // Each path is paired with the words the error must contain. For links the message tells what
    // they lead to.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/dev/null", "character device"},
        {"/dev/urandom", "character device"},
        {fifo, "FIFO"},
        {sock, "socket"},
        {(dir.path() / "folder.json").string(), "folder"},
        {(dir.path() / "zero.json").string(), "link to a character device"},
        {(dir.path() / "dangling.json").string(), "link to nothing"},
    };
    for (const auto& [path, kind] : cases) {
        SCOPED_TRACE(path);
        const PathState before = stateOf(path);
        try {
            FileStore s(path);
            ADD_FAILURE() << "accepted";
        } catch (const engine::StoreError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(path), std::string::npos) << what;
            EXPECT_NE(what.find(kind), std::string::npos) << what;
        }
        EXPECT_TRUE(stateOf(path) == before) << "never renamed or replaced";
    }
    ::close(sfd);
    // The five entries are the FIFO, the socket, the folder and the two links made above.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 5)
        << "nothing moved aside, nothing written";
}

TEST(StoreFile, LinkToARegularFileIsReadAndWrittenThroughAndStaysALink) {
    TempFolder dir;
    dir.write("real/save.json", R"({"scale": 5, "gfg": true})");
    const fs::path link = dir.path() / "save.json";
    fs::create_symlink(dir.path() / "real" / "save.json", link);
    FileStore s(link.string());
    EXPECT_TRUE(s.getBool("gfg"));
    s.setInt("scale", 50);
    s.flush();
    EXPECT_EQ(s.lastError(), "");
    // A rename onto the link's own name would put a regular file in its place and leave the real
    // save unchanged, so the rename has to go to the target.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(nlohmann::json::parse(dir.read("real/save.json"))["scale"], 50);
}

TEST(StoreFile, StaleTemporariesOfDeadWritersAreRemovedAtStart) {
    TempFolder dir;
    const pid_t child = assettest::endedProcessId();
    ASSERT_GT(child, 0);
    // The number after .tmp- is the writer's process id, which is how a leftover can be told from
    // a file still in use.
    const std::string dead = "save.json.tmp-" + std::to_string(child) + "-3";
    // The parent's id belongs to a process that is running and is not this one.
    const std::string alive = "save.json.tmp-" + std::to_string(::getppid()) + "-1";
    // Of the five files, the plain .tmp and the dead writer's must go. The others stay: one has a
    // live owner, one has no process id in its name, and one belongs to another save.
    for (const std::string& name : {std::string("save.json.tmp"), dead, alive,
                                    std::string("save.json.tmp-x-1"), std::string("other.json.tmp-1-1")})
        dir.write(name, "{\"half\": ");
    dir.write("save.json", R"({"scale": 50})");
    FileStore s((dir.path() / "save.json").string());
    EXPECT_EQ(s.getInt("scale"), 50);
    EXPECT_FALSE(fs::exists(dir.path() / "save.json.tmp"));
    EXPECT_FALSE(fs::exists(dir.path() / dead));
    EXPECT_TRUE(fs::exists(dir.path() / alive)) << "a running writer's file is its own";
    EXPECT_TRUE(fs::exists(dir.path() / "save.json.tmp-x-1")) << "not of our naming";
    EXPECT_TRUE(fs::exists(dir.path() / "other.json.tmp-1-1"));
}

// Two processes saving at once: each writes a file of its own, so whichever rename comes last
// installs a complete file.
TEST(StoreFile, TwoWritersOnOneSaveNeverLeaveItTornOrEmpty) {
    TempFolder dir;
    const std::string path = (dir.path() / "save.json").string();
    // Both stores open before either has saved, so neither knows of the other's value.
    FileStore first(path);
    FileStore second(path);
    first.setString("who", "first");
    second.setString("who", "second");
    // Running the second flush inside the first one's hook fixes the order: first writes, second
    // writes and renames, then first renames.
    first.setBeforeRenameHook([&](const std::string&) {
        second.flush();  // the other writer finishes while this one is between write and rename
        EXPECT_EQ(nlohmann::json::parse(dir.read("save.json"))["who"], "second");
        return true;
    });
    first.flush();
    EXPECT_EQ(first.lastError(), "");
    EXPECT_EQ(second.lastError(), "");
    // The last rename wins as a whole file; the two saves are not merged.
    EXPECT_EQ(nlohmann::json::parse(dir.read("save.json"))["who"], "first");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
        << "no temporary file left";
}

TEST(StoreFile, ThePlayerIsToldOfASaveMovedAsideAndOfSavingThatStartsFailing) {
    TempFolder dir;
    dir.write("save.json", "{\"scale\": 5");
    testing::internal::CaptureStderr();
    FileStore moved((dir.path() / "save.json").string());
    // Handed over as lines of text, and cleared by the taking.
    EXPECT_EQ(moved.takeNotice(), (std::vector<std::string>{"Your saved progress could not be read",
                                                            "It was kept aside and a new save begun"}));
    EXPECT_TRUE(moved.takeNotice().empty()) << "taken once";

    dir.write("blocker", "a file where a folder should be");
    FileStore s((dir.path() / "blocker" / "save.json").string());
    EXPECT_TRUE(s.takeNotice().empty());
    s.flush();
    // Even a store without values tries to write when it has no file yet, so this flush reaches
    // the failure.
    EXPECT_EQ(s.takeNotice().front(), "Your progress could not be saved");
    s.flush();
    EXPECT_TRUE(s.takeNotice().empty()) << "said when saving starts failing, not at every flush";
    (void)testing::internal::GetCapturedStderr();
}

}  // namespace

// An unchanged save is not written again (no temporary file, no fsync); a changed one is, and a
// write that failed is tried again at the next flush even when nothing changed since.
TEST(StoreFile, AFlushWritesOnlyWhatDiffersFromTheFile) {
    TempFolder dir;
    const std::string path = (dir.path() / "save.json").string();
    {
        FileStore s(path);
        s.setInt("scale", 50);
        s.flush();
    }
    // A newly opened store, so the comparison rests on the bytes read from the file and not on a
    // memory of having written them.
    FileStore s(path);
    int writes = 0;
    bool letWriteThrough = true;
    // The hook is called only when a temporary file has been written, so it counts real writes,
    // including those it then stops.
    s.setBeforeRenameHook([&](const std::string&) {
        ++writes;
        return letWriteThrough;
    });
    s.setInt("scale", 50);
    s.flush();
    EXPECT_EQ(writes, 0) << "the file already holds these bytes";
    // A flush that finds nothing to write is still counted.
    EXPECT_EQ(s.flushCount(), 1);

    s.setInt("scale", 60);
    s.flush();
    EXPECT_EQ(writes, 1);
    s.flush();
    EXPECT_EQ(writes, 1) << "what was just written is not written again";

    s.setInt("scale", 70);
    letWriteThrough = false;
    s.flush();
    ASSERT_NE(s.lastError(), "");
    letWriteThrough = true;
    s.flush();
    // One write for 60, one stopped for 70 and one repeated for 70 make 3. The stopped bytes must
    // not be remembered as saved, or the third would be skipped.
    EXPECT_EQ(writes, 3) << "a failed write is tried again";
    EXPECT_EQ(s.lastError(), "");
    EXPECT_EQ(FileStore(path).getInt("scale"), 70);

    // Setting a value is not enough to cause a write: what decides is whether the resulting text
    // differs from the file's.
    s.setInt("scale", 50);
    s.setInt("scale", 70);
    s.flush();
    EXPECT_EQ(writes, 3) << "a value changed and changed back leaves the file as it is";
}
