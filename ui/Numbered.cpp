/*
 * Expands printf-style formats into single texts or numbered frame lists.
 */
#include "ui/Numbered.h"

#include <cstdio>

std::string FormatNumber(const char* format, int value) {
    char buffer[80];
    // Text beyond 79 characters is cut off.
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

engine::Animation NumberedFrames(const char* format, int first, int last, float delayPerFrame) {
    engine::Animation animation;
    // Both ends count: 1 to 3 gives three names, and first above last gives none.
    for (int i = first; i <= last; ++i) animation.frames.push_back(FormatNumber(format, i));
    animation.delayPerFrame = delayPerFrame;
    return animation;
}
