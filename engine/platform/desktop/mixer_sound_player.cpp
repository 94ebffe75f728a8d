#include "engine/platform/desktop/mixer_sound_player.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <vector>

#include "engine/assets/assets.h"
#include "engine/core/director.h"

namespace engine {

namespace {
constexpr int kChannels = 16;  // a pop, a bow and a crowd at once, with room to spare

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
    if (ready()) Mix_Volume(-1, muted ? 0 : MIX_MAX_VOLUME);
}

void MixerSoundPlayer::openDevice() {
    if (muted() || openTried_) return;
    openTried_ = true;
    opener_ = std::thread([this] {
        std::string failure;
        {
            QuietStderr quiet;
            if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
                failure = std::string("SDL: ") + SDL_GetError();
            } else if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
                failure = std::string("SDL_mixer: ") + Mix_GetError();
                SDL_QuitSubSystem(SDL_INIT_AUDIO);
            }
        }
        if (!failure.empty())
            std::fprintf(stderr, "fletchway: no audio device (%s); playing without sound\n", failure.c_str());
        else
            Mix_AllocateChannels(kChannels);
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
        if (muted()) Mix_Volume(-1, 0);  // muted again while the device opened
        for (const std::string& file : preloadsWaiting_) chunk(file);
    }
    preloadsWaiting_.clear();
    return open_;
}

MixerSoundPlayer::~MixerSoundPlayer() {
    if (opener_.joinable()) opener_.join();
    open_ = open_ || openerSucceeded_;
    if (!open_) return;
    Mix_HaltChannel(-1);
    for (auto& [name, chunk] : chunks_)
        if (chunk != nullptr) Mix_FreeChunk(chunk);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

Mix_Chunk* MixerSoundPlayer::chunk(const std::string& file) {
    auto it = chunks_.find(file);
    if (it != chunks_.end()) return it->second;
    Mix_Chunk* loaded = nullptr;
    try {
        const std::vector<std::uint8_t> bytes = Director::get().assets().readFile(file);
        SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
        loaded = rw != nullptr ? Mix_LoadWAV_RW(rw, 1) : nullptr;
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
    if (muted() || !ready()) return;                            // muted, no device, or not open yet: dropped
    if (Mix_Chunk* c = chunk(file)) Mix_PlayChannel(-1, c, 0);  // all channels busy: this one is dropped
}

}  // namespace engine
