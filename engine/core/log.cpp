/*
 * Sends debug messages to stderr, printing a null tag as empty.
 */
#include "engine/core/log.h"

#include <cstdio>

namespace engine {

void logDebug(const char* tag, const std::string& message) {
    std::fprintf(stderr, "D/%s: %s\n", tag ? tag : "", message.c_str());
    std::fflush(stderr);
}

}  // namespace engine
