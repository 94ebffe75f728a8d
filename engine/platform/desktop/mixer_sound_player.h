// Sound effects through SDL2_mixer: 16 mixing channels, each WAV decoded once (from the asset
// folder) and cached. Muted, or with no audio device (or no SDL2_mixer library: it is loaded with
// the device, not linked), it plays nothing; it never throws.
//
// Opening the audio device can take a tenth of a second, so it is not done at launch: the shell
// calls openDevice() once the first frame is on screen, and the device opens on a thread of its
// own. Until it is open, effects played are dropped (a late click would sound wrong) and effects
// preloaded are remembered and loaded as soon as it is.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio/sound_player.h"

struct Mix_Chunk;

namespace engine {

struct Mixer;

class MixerSoundPlayer : public SoundPlayer {
  public:
    // `mute`: play nothing and leave the audio device alone until unmuted. Without a device one
    // line goes to stderr and the player stays silent.
    explicit MixerSoundPlayer(bool mute);
    ~MixerSoundPlayer() override;
    // Starts opening the device in the background (once, even if it fails; nothing while muted).
    void openDevice();
    MixerSoundPlayer(const MixerSoundPlayer&) = delete;
    MixerSoundPlayer& operator=(const MixerSoundPlayer&) = delete;

    void playEffect(const std::string& file) override;
    void preloadEffect(const std::string& file) override;
    // Silences every channel at once (and sounds them again); an unmuted player opens its device
    // on the next openDevice().
    void setMuted(bool muted) override;

  private:
    // True once the device is open and the mixer may be used from this thread.
    bool ready();
    // The decoded effect, or nullptr when it cannot be loaded (reported once per file).
    Mix_Chunk* chunk(const std::string& file);

    const Mixer* mixer_ = nullptr;  // the library's functions, set by the opener
    bool open_ = false;
    bool openTried_ = false;
    std::thread opener_;
    std::atomic<bool> openerDone_{false};
    bool openerSucceeded_ = false;  // written by the opener before openerDone_
    std::vector<std::string> preloadsWaiting_;
    std::map<std::string, Mix_Chunk*> chunks_;
};

}  // namespace engine
