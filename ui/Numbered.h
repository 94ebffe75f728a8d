// Texts and frame lists made from a printf-style format holding one %d ("Round %d", "+%d",
// "archer%d.png"). The screens and events format their numbers through these.
#pragma once

#include <string>

#include "engine/core/action.h"

// `format` with `value` in place of its %d.
std::string FormatNumber(const char* format, int value);

// The frame animation of the sheet frames `format` for first … last, in order, each shown for
// `delayPerFrame` seconds.
engine::Animation NumberedFrames(const char* format, int first, int last, float delayPerFrame);
