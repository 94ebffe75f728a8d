// Sound effects through SDL2_mixer: 16 mixing channels, each WAV decoded once (from the asset
// folder) and cached. Muted, or with no audio device, it plays nothing; it never throws.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/audio/sound_player.h"

struct Mix_Chunk;

namespace engine {

class MixerSoundPlayer : public SoundPlayer {
  public:
    // `mute`: play nothing and leave the audio device alone. Without a device one line goes to
    // stderr and the player stays silent.
    explicit MixerSoundPlayer(bool mute);
    ~MixerSoundPlayer() override;
    MixerSoundPlayer(const MixerSoundPlayer&) = delete;
    MixerSoundPlayer& operator=(const MixerSoundPlayer&) = delete;

    void playEffect(const std::string& file) override;
    void preloadEffect(const std::string& file) override;
    bool isSilent() const { return !open_; }

  private:
    // The decoded effect, or nullptr when it cannot be loaded (reported once per file).
    Mix_Chunk* chunk(const std::string& file);

    bool open_ = false;
    std::map<std::string, Mix_Chunk*> chunks_;
};

}  // namespace engine
