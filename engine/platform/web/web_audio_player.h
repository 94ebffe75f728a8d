// Sound effects through Web Audio: every WAV of the asset folder is decoded once at start (by
// decodeWav: PCM or IMA ADPCM) into an audio buffer; effects play with overlap (at most kVoices at
// once, like the desktop mixer's channels) at normal pitch, centred, full gain. Browsers start the audio
// context suspended: it is resumed on the first touchend, mousedown or keydown. Without Web Audio the player
// is silent.
//
// It also records every effect asked for (RecordingSoundPlayer), so the page's command window
// reports the same `sounds` as the headless runner.
#pragma once

#include <set>
#include <string>

#include "engine/audio/sound_player.h"

namespace engine {

class Assets;

class WebAudioSoundPlayer : public RecordingSoundPlayer {
  public:
    static constexpr int kVoices = 16;

    // Opens the audio context and starts decoding every ".wav" of `assets`' folder.
    explicit WebAudioSoundPlayer(Assets& assets);
    void playEffect(const std::string& file) override;
    void preloadEffect(const std::string& file) override;
    // Turns the one gain every effect sounds through to zero, or back to full.
    void setMuted(bool muted) override;
    bool isSilent() const { return !open_; }

  private:
    void decode(const std::string& file);

    Assets& assets_;
    bool open_ = false;
    std::set<std::string> decoding_;  // files handed to the decoder
};

}  // namespace engine
