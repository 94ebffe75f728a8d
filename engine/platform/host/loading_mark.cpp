/*
 * Times a wait from frame to frame and puts a notice on the Director's shared overlay once it has
 * lasted long enough.
 */
#include "engine/platform/host/loading_mark.h"

#include <string>
#include <vector>

#include "engine/core/director.h"
#include "engine/core/screen_overlay.h"

namespace engine {

namespace {

bool showsOurs(const ScreenOverlay& overlay) {
    return overlay.shown() && overlay.style() == ScreenOverlay::Style::Notice &&
           overlay.lines() == std::vector<std::string>{LoadingMark::kText};
}

}  // namespace

void LoadingMark::update(double now, bool waiting) {
    ScreenOverlay& overlay = Director::get().overlay();
    if (!waiting) {
        waitingSince_.reset();
        // The overlay may show another notice by now, so shown_ alone is not enough to hide it.
        if (shown_ && showsOurs(overlay)) overlay.hide();
        shown_ = false;
        return;
    }
    if (!waitingSince_) waitingSince_ = now;
    // A wait first seen at 10.0 shows nothing at 10.2 and the notice at 10.4.
    if (!shown_ && now - *waitingSince_ >= kDelaySeconds && !overlay.shown()) {
        overlay.show({kText}, ScreenOverlay::Style::Notice);
        shown_ = true;
    }
}

}  // namespace engine
