// Logging to the platform log (stderr on desktop and headless, so the runner's stdout stays JSON).
#pragma once

#include <string>

namespace engine {

void logDebug(const char* tag, const std::string& message);

}  // namespace engine
