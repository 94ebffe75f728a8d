// LoadingMark: the small mark the Host shows while a scene change waits for its files (a browser
// still fetching the screen's bundle) or its images. The old screen stays as it is; once the wait
// has lasted kDelaySeconds, a notice ("Loading...") is drawn over it through the Director's
// ScreenOverlay, and hidden again when the new screen shows. Nothing the rules read changes.
//
//   LoadingMark mark;
//   ... every frame: mark.update(nowSeconds, Director::get().isSceneChangeHeld());
//
// It hides only its own notice: one that someone else shows meanwhile stays.
#pragma once

#include <optional>

namespace engine {

class LoadingMark {
  public:
    static constexpr double kDelaySeconds = 0.3;
    static constexpr const char* kText = "Loading...";

    void update(double now, bool waiting);
    bool shown() const { return shown_; }

  private:
    std::optional<double> waitingSince_;
    bool shown_ = false;
};

}  // namespace engine
