// AssetsAhead: the asset pack opened on a thread of its own while the shell starts its window, so
// that the first screen's images are read, checked and decoding before the game asks for them.
//
//   AssetsAhead ahead(options, 3);   // at once: opens the pack, 3 decode threads, the launch bundle
//   ... SDL_Init, the window, the GL context ...
//   configureDirector(options, frame, store, ahead.take());   // waits; throws what opening threw
//
// The thread opens the pack as openAssets() does, gives it `decodeThreads` worker threads and
// starts the images of the launch bundle (Assets::prefetchBundle(kLaunchBundle)). take() waits for
// it and hands the pack over, or throws the error that opening it raised (no asset folder, a file
// missing), at the point of the start where the shell would have opened it itself; a damaged
// image is reported by the screen that asks for it, as without the head start. A pack never taken
// (the window did not open) is dropped with its decodes when this is destroyed.
#pragma once

#include <exception>
#include <memory>
#include <thread>

#include "engine/platform/host/launch_options.h"

namespace engine {

class Assets;

class AssetsAhead {
  public:
    AssetsAhead(const LaunchOptions& options, int decodeThreads);
    ~AssetsAhead();
    AssetsAhead(const AssetsAhead&) = delete;
    AssetsAhead& operator=(const AssetsAhead&) = delete;

    // Waits for the thread; the opened pack (once), or the error opening it raised (every call).
    std::unique_ptr<Assets> take();

  private:
    void wait();

    std::unique_ptr<Assets> assets_;
    std::exception_ptr error_;
    std::thread thread_;
};

}  // namespace engine
