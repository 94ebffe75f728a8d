// Sound effects through Web Audio: every WAV of the asset folder is decoded once (by decodeWav: PCM
// or IMA ADPCM) into an audio buffer, never before the game's first frame: in the background after
// it (decodeInBackground), one sound a task (the preloaded ones first), or when an effect is played
// before its turn. The audio context is made at the first gesture (touchend, mousedown or keydown),
// which also resumes it: browsers start one suspended. Effects play with overlap (at most kVoices
// at once, like the desktop mixer's channels) at normal pitch, centred, full gain. Without Web
// Audio the player is silent.
//
// It also records every effect asked for (RecordingSoundPlayer), so the page's command window
// reports the same `sounds` as the headless runner.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "engine/audio/sound_player.h"

namespace engine {

class Assets;

class WebAudioSoundPlayer : public RecordingSoundPlayer {
  public:
    static constexpr int kVoices = 16;

    // Sets up Web Audio (the context waits for a gesture).
    explicit WebAudioSoundPlayer(Assets& assets);
    ~WebAudioSoundPlayer() override;
    WebAudioSoundPlayer(const WebAudioSoundPlayer&) = delete;
    WebAudioSoundPlayer& operator=(const WebAudioSoundPlayer&) = delete;
    // Lists every sound of the assets' manifest (or, with none, every ".wav" of its folder), the
    // preloaded ones first, and starts decoding them in the background, one a task (the shell
    // calls it once the first frame is drawn, so the start reads the manifest once less).
    void decodeInBackground();
    // Decodes the next waiting sound whose file has arrived.
    enum class Decoding { Done, More, WaitingForFiles };
    Decoding decodeNext();
    void playEffect(const std::string& file) override;
    void preloadEffect(const std::string& file) override;
    // Turns the one gain every effect sounds through to zero, or back to full.
    void setMuted(bool muted) override;
    bool isSilent() const { return !open_; }

  private:
    void decode(const std::string& file);
    std::vector<std::string> allSounds() const;

    Assets& assets_;
    bool open_ = false;
    std::set<std::string> decoding_;    // files handed to the decoder
    std::vector<std::string> waiting_;  // for the background decoding, in order
    std::size_t preloaded_ = 0;         // the preloaded ones at the front of waiting_
};

}  // namespace engine
