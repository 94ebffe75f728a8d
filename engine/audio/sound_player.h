// Sound effects behind one interface: play an effect once by file name (normal pitch, centred,
// full gain; effects overlap) and preload one. Shells provide a real player; RecordingSoundPlayer
// keeps every effect played, in order, for tests and the headless runner.
//
// Muting is the player's choice, not the game's: a muted player is silent (effects already
// sounding fall silent too), but the game plays its effects as before, so a recording keeps them.
#pragma once

#include <string>
#include <vector>

namespace engine {

class SoundPlayer {
  public:
    virtual ~SoundPlayer() = default;
    virtual void playEffect(const std::string& file) = 0;
    virtual void preloadEffect(const std::string& file) = 0;
    virtual void setMuted(bool muted) { muted_ = muted; }
    bool muted() const { return muted_; }

  private:
    bool muted_ = false;
};

class RecordingSoundPlayer : public SoundPlayer {
  public:
    void playEffect(const std::string& file) override { played_.push_back(file); }
    void preloadEffect(const std::string& file) override { preloaded_.push_back(file); }

    const std::vector<std::string>& played() const { return played_; }
    const std::vector<std::string>& preloaded() const { return preloaded_; }
    // Effects played since the previous call.
    std::vector<std::string> takePlayed() {
        std::vector<std::string> out;
        out.swap(played_);
        return out;
    }

  private:
    std::vector<std::string> played_;
    std::vector<std::string> preloaded_;
};

}  // namespace engine
