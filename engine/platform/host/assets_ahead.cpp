/*
 * Opens the assets on a worker thread that leaves behind either the pack or an exception; joining
 * that thread is what lets the caller read both members without a lock.
 */
#include "engine/platform/host/assets_ahead.h"

#include <utility>

#include "engine/assets/asset_pack.h"
#include "engine/assets/assets.h"

namespace engine {

// thread_ is declared last, so assets_ and error_ exist before the lambda can write to them.
AssetsAhead::AssetsAhead(const LaunchOptions& options, int decodeThreads)
    : thread_([this, options, decodeThreads] {
          try {
              std::unique_ptr<Assets> assets = openAssets(options);
              assets->setDecodeThreads(decodeThreads);
              (void)assets->prefetchBundle(kLaunchBundle);
              assets_ = std::move(assets);
          } catch (...) {
              error_ = std::current_exception();
          }
      }) {}

AssetsAhead::~AssetsAhead() {
    wait();
}

void AssetsAhead::wait() {
    if (thread_.joinable()) thread_.join();
}

std::unique_ptr<Assets> AssetsAhead::take() {
    wait();
    if (error_) std::rethrow_exception(error_);
    return std::move(assets_);
}

}  // namespace engine
