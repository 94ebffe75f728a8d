#include "engine/platform/desktop/mixer_sound_player.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/assets/assets.h"
#include "engine/core/director.h"

namespace engine {

// The mixer's functions the player calls, looked up once in the library.
struct Mixer {
    decltype(&Mix_OpenAudio) openAudio = nullptr;
    decltype(&Mix_CloseAudio) closeAudio = nullptr;
    decltype(&Mix_AllocateChannels) allocateChannels = nullptr;
    decltype(&Mix_Volume) volume = nullptr;
    decltype(&Mix_HaltChannel) haltChannel = nullptr;
    decltype(&Mix_LoadWAV_RW) loadWav = nullptr;
    decltype(&Mix_FreeChunk) freeChunk = nullptr;
    decltype(&Mix_PlayChannelTimed) playChannelTimed = nullptr;
};

namespace {
constexpr int kChannels = 16;  // a pop, a bow and a crowd at once, with room to spare

// SDL2_mixer is opened with the device, after the first frame, not linked: with the sixteen codec
// and support libraries only it pulls in (fluidsynth, glib, jack...) it cost some 5 ms of every
// launch before main().
constexpr const char* kMixerLibrary = "libSDL2_mixer-2.0.so.0";

// The mixer, or nullptr with `error` set when the library or one of its functions is missing.
// Opened on the first call (never closed); later calls return the same.
const Mixer* loadMixer(std::string& error) {
    static std::string failure;
    static const Mixer* const mixer = []() -> const Mixer* {
        void* library = dlopen(kMixerLibrary, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            const char* why = dlerror();
            failure = std::string(kMixerLibrary) + " cannot be loaded: " + (why ? why : "unknown error");
            return nullptr;
        }
        static Mixer m;
        bool complete = true;
        const auto find = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(library, name));
            if (fn == nullptr) {
                complete = false;
                failure = std::string(kMixerLibrary) + " has no " + name;
            }
        };
        find(m.openAudio, "Mix_OpenAudio");
        find(m.closeAudio, "Mix_CloseAudio");
        find(m.allocateChannels, "Mix_AllocateChannels");
        find(m.volume, "Mix_Volume");
        find(m.haltChannel, "Mix_HaltChannel");
        find(m.loadWav, "Mix_LoadWAV_RW");
        find(m.freeChunk, "Mix_FreeChunk");
        find(m.playChannelTimed, "Mix_PlayChannelTimed");
        return complete ? &m : nullptr;
    }();
    if (mixer == nullptr) error = failure;
    return mixer;
}

// Sound libraries (ALSA above all) print several lines of their own when no device exists; while
// the device opens, stderr goes to /dev/null so the player's one line is all the user sees.
class QuietStderr {
  public:
    QuietStderr() {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
        if (null >= 0) close(null);
    }
    ~QuietStderr() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

  private:
    int saved_ = -1;
};

}  // namespace

MixerSoundPlayer::MixerSoundPlayer(bool mute) {
    SoundPlayer::setMuted(mute);
}

void MixerSoundPlayer::setMuted(bool muted) {
    SoundPlayer::setMuted(muted);
    if (ready()) mixer_->volume(-1, muted ? 0 : MIX_MAX_VOLUME);
}

void MixerSoundPlayer::openDevice() {
    if (muted() || openTried_) return;
    openTried_ = true;
    opener_ = std::thread([this] {
        std::string failure;
        {
            QuietStderr quiet;
            std::string missing;
            mixer_ = loadMixer(missing);
            if (mixer_ == nullptr) {
                failure = missing;
            } else if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
                failure = std::string("SDL: ") + SDL_GetError();
            } else if (mixer_->openAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
                failure = std::string("SDL_mixer: ") + Mix_GetError();
                SDL_QuitSubSystem(SDL_INIT_AUDIO);
            }
        }
        if (!failure.empty())
            std::fprintf(stderr, "fletchway: no audio device (%s); playing without sound\n", failure.c_str());
        else
            mixer_->allocateChannels(kChannels);
        openerSucceeded_ = failure.empty();
        openerDone_.store(true, std::memory_order_release);
    });
}

bool MixerSoundPlayer::ready() {
    if (open_) return true;
    if (!opener_.joinable() || !openerDone_.load(std::memory_order_acquire)) return false;
    opener_.join();
    open_ = openerSucceeded_;
    if (open_) {
        if (muted()) mixer_->volume(-1, 0);  // muted again while the device opened
        for (const std::string& file : preloadsWaiting_) chunk(file);
    }
    preloadsWaiting_.clear();
    return open_;
}

MixerSoundPlayer::~MixerSoundPlayer() {
    if (opener_.joinable()) opener_.join();
    open_ = open_ || openerSucceeded_;
    if (!open_) return;
    mixer_->haltChannel(-1);
    for (auto& [name, chunk] : chunks_)
        if (chunk != nullptr) mixer_->freeChunk(chunk);
    mixer_->closeAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

Mix_Chunk* MixerSoundPlayer::chunk(const std::string& file) {
    auto it = chunks_.find(file);
    if (it != chunks_.end()) return it->second;
    Mix_Chunk* loaded = nullptr;
    try {
        const std::vector<std::uint8_t> bytes = Director::get().assets().readFile(file);
        SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
        loaded = rw != nullptr ? mixer_->loadWav(rw, 1) : nullptr;
        if (loaded == nullptr)
            std::fprintf(stderr, "fletchway: sound \"%s\" cannot be decoded (%s); it stays silent\n",
                         file.c_str(), Mix_GetError());
    } catch (const std::exception& e) {
        // A missing effect costs its sound, not the game.
        std::fprintf(stderr, "fletchway: %s; it stays silent\n", e.what());
    }
    chunks_.emplace(file, loaded);
    return loaded;
}

void MixerSoundPlayer::preloadEffect(const std::string& file) {
    if (ready())
        chunk(file);
    else if (!openTried_ || opener_.joinable())
        preloadsWaiting_.push_back(file);  // loaded once the device is open
}

void MixerSoundPlayer::playEffect(const std::string& file) {
    if (muted() || !ready()) return;  // muted, no device, or not open yet: dropped
    if (Mix_Chunk* c = chunk(file)) mixer_->playChannelTimed(-1, c, 0, -1);  // all busy: this one is dropped
}

}  // namespace engine
