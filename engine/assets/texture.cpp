/*
 * Holds an image's pixels, either for life in memory or on loan from a decode job, and tracks
 * which rows were edited. For a file, decoded() moves the job's result from pending_ into pixels_;
 * releasePixels() drops both, so the next request builds a new job from reload_. Const methods
 * change this state through mutable members.
 */
#include "engine/assets/texture.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "engine/assets/decode_queue.h"

namespace engine {

namespace {
// Counting from 1 leaves 0, the id field's default, unassigned.
std::atomic<std::uint64_t> nextTextureId{1};
}

int bytesPerPixel(PixelFormat format) {
    switch (format) {
        case PixelFormat::Alpha:
            return 1;
        case PixelFormat::TwoTone:
        case PixelFormat::Rgb565:
        case PixelFormat::Rgba4444:
            return 2;
        case PixelFormat::Rgb:
            return 3;
        case PixelFormat::Rgba:
            break;
    }
    return 4;
}

Texture::Texture(std::string textureName, int w, int h, std::vector<std::uint8_t> data, PixelFormat f)
    : Texture(std::move(textureName), w, h, Pixels{std::move(data), f, {}, {}}) {}

Texture::Texture(std::string textureName, int w, int h, Pixels data)
    : name(std::move(textureName)), width(w), height(h), id(nextTextureId++), pixels_(std::move(data)) {}

Texture::Texture(std::string textureName, int w, int h, std::shared_ptr<DecodeJob> pending, Decode reload,
                 PixelFormat f)
    : name(std::move(textureName)),
      width(w),
      height(h),
      id(nextTextureId++),
      pending_(std::move(pending)),
      reload_(std::move(reload)) {
    // Lets format() answer before decoding; the job's result later replaces the whole struct,
    // format included.
    pixels_.format = f;
}

Texture::~Texture() {
    auto& hook = destroyedHook();
    // Calling an empty std::function would throw, which in a destructor ends the program.
    if (hook) hook(id);
}

const Pixels& Texture::decoded() const {
    if (!isFromFile() || !pixels_.bytes.empty()) return pixels_;
    if (!pending_) pending_ = std::make_shared<DecodeJob>(reload_);
    // A failed job stays, so every later call reports the same error.
    pixels_ = pending_->take();
    pending_.reset();
    return pixels_;
}

bool Texture::pixelsReady() const {
    return !isFromFile() || !pixels_.bytes.empty() || (pending_ && pending_->isDone());
}

bool Texture::holdsPixels() const {
    return !isFromFile() || !pixels_.bytes.empty() || pending_ != nullptr;
}

bool Texture::decodeFailed() const {
    return pending_ && pending_->hasFailed();
}

void Texture::releasePixels() const {
    if (!isFromFile()) return;
    // Swapping frees the capacity that clear() would keep; the format stays known.
    std::vector<std::uint8_t>().swap(pixels_.bytes);
    pixels_.decodePlace.reset();
    pending_.reset();
}

std::shared_ptr<DecodeJob> Texture::startDecode() const {
    // A failed job still sits in pending_, so it is not retried until releasePixels() drops it.
    if (!isFromFile() || !pixels_.bytes.empty() || pending_) return nullptr;
    pending_ = std::make_shared<DecodeJob>(reload_);
    return pending_;
}

void Texture::markChanged(int firstRow, int endRow) {
    firstRow = std::clamp(firstRow, 0, height);
    // Clamping from firstRow makes a reversed range empty: at height 10, rows 8 to 3 become [8,
    // 8).
    endRow = std::clamp(endRow, firstRow, height);
    if (firstRow == endRow) return;
    if (changedFirst_ == changedEnd_) {
        changedFirst_ = firstRow;
        changedEnd_ = endRow;
    } else {
        // One range spans all edits: [2, 4) then [10, 12) gives [2, 12), untouched rows included.
        changedFirst_ = std::min(changedFirst_, firstRow);
        changedEnd_ = std::max(changedEnd_, endRow);
    }
}

std::pair<int, int> Texture::takeChangedRows() const {
    const std::pair<int, int> rows(changedFirst_, changedEnd_);
    changedFirst_ = changedEnd_ = 0;
    return rows;
}

std::function<void(std::uint64_t)>& Texture::destroyedHook() {
    static std::function<void(std::uint64_t)> hook;
    return hook;
}

}  // namespace engine
