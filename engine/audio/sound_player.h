// Sound effects behind one interface: play an effect once by file name (normal pitch, centred,
// full gain; effects overlap) and preload one. Shells provide a real player; RecordingSoundPlayer
// keeps every effect played, in order, for tests and the headless runner.
#pragma once

#include <string>
#include <vector>

namespace engine {

class SoundPlayer {
  public:
    virtual ~SoundPlayer() = default;
    virtual void playEffect(const std::string& file) = 0;
    virtual void preloadEffect(const std::string& file) = 0;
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
