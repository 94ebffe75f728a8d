// Renderer: the one sprite batcher. Draws a DrawList (quads in window design points) with one
// GLSL ES 100 shader (a GLSL 120 header variant on desktop GL 2.1) into the "show all" viewport of
// the frame, black bars elsewhere.
//
// - Consecutive quads of one texture go out in one draw call, so draw calls per frame equal the
//   texture changes in draw order (plus one per 16,384 quads, the limit of 16-bit indices).
// - Each Texture is uploaded once, keyed by Texture::id (LINEAR, CLAMP_TO_EDGE, no mipmaps, so any
//   size works), with its colour premultiplied by alpha; alpha-only and two-tone textures go up
//   as luminance-alpha (2 bytes a texel), the shader turning two-tone texels into their colours.
//   A texture from a file then drops its CPU copy. Changed rows of an in-memory texture
//   go up again at its next draw. The GPU copy is freed after the Texture is destroyed (through
//   Texture::destroyedHook(), applied at the next draw or at destruction).
// - uploadReadyTextures() uploads images that the asset decoder has finished in the background
//   (see Assets::prefetch) within a time budget, so a later screen's first frame finds them there.
// - Blending is GL_ONE, GL_ONE_MINUS_SRC_ALPHA with premultiplied texels and vertex colours, so
//   soft edges of art never show dark fringes and opacity fades colour and coverage together.
// - A quad without texture is drawn as a flat rectangle of its vertex colour.
//
// The GL context must be current whenever a Renderer is made, draws, reads or is destroyed.
// Knows nothing of SDL: the shell hands in its GL loader.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/geometry.h"
#include "engine/render/draw_list.h"
#include "engine/render/gl_functions.h"

namespace engine {

struct Texture;

class Renderer {
  public:
    // `gles`: true for a GL ES 2 (or later) context, false for desktop GL 2.1. Returns nullptr with
    // `error` set when a GL function is missing or the shader does not build.
    static std::unique_ptr<Renderer> create(GlProcLoader loader, bool gles, std::string& error);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Clears the whole frame (pixels) to black and draws `quads` into the show-all viewport of the
    // design area.
    void draw(const DrawList& quads, Size framePixels, Size design);
    // Builds and draws the Director's running scene for its frame size and design resolution.
    void drawDirector();

    // The frame's pixels as RGBA rows, top row first (alpha as held by the framebuffer).
    std::vector<std::uint8_t> readPixels(int width, int height);

    // Uploads decoded images of the Director's assets not yet on the GPU, until `budgetSeconds` is
    // spent (at least one when any is ready).
    void uploadReadyTextures(double budgetSeconds);
    bool isOnGpu(const Texture& texture) const;

    int drawCalls() const { return drawCalls_; }  // in the last draw
    std::size_t texturesOnGpu() const { return textures_.size(); }
    const GlFunctions& gl() const { return gl_; }

    // Called through Texture::destroyedHook(): remembers the id so the GPU copy is freed later.
    void textureDestroyed(std::uint64_t id);

  private:
    struct GpuTexture {
        GLuint name = 0;
        int width = 0, height = 0;  // as uploaded
    };

    Renderer() = default;
    bool init(GlProcLoader loader, bool gles, std::string& error);
    GLuint textureFor(const Texture* texture);
    const std::uint8_t* uploadablePixels(const Texture& texture, int firstRow, int rows);
    void releaseScratch();
    // The shader's map from texel to premultiplied colour: identity, or a two-tone texture's.
    struct Tone {
        std::array<float, 3> scale{1, 1, 1};
        std::array<float, 3> base{0, 0, 0};
    };
    void useTone(const Tone& tone);
    void freeDestroyedTextures();
    void forget(std::unordered_map<std::uint64_t, GpuTexture>::iterator it);

    GlFunctions gl_;
    GLuint program_ = 0;
    GLuint vertexBuffer_ = 0;
    GLuint indexBuffer_ = 0;
    GLuint whiteTexture_ = 0;
    GLint scaleUniform_ = -1;
    GLint toneScaleUniform_ = -1;
    GLint toneBaseUniform_ = -1;
    std::unordered_map<GLuint, Tone> tones_;  // two-tone textures only
    Tone currentTone_;
    bool toneSet_ = false;
    GLint maxTextureSize_ = 0;
    std::unordered_map<std::uint64_t, GpuTexture> textures_;
    std::vector<std::uint64_t> destroyed_;
    std::vector<std::uint8_t> scratch_;
    struct GpuVertex {
        float x, y, u, v;
        std::uint8_t r, g, b, a;  // premultiplied
    };
    std::vector<GpuVertex> vertices_;
    std::vector<GLuint> batchNames_;  // texture of each drawn quad, in draw order
    DrawList frame_;
    int drawCalls_ = 0;
    bool warnedTooLarge_ = false;
};

}  // namespace engine
