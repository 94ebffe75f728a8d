// Frame time of 1,000 sprites from two sheets (ten runs of 100 sprites, so ten texture changes)
// on the offscreen GL context (llvmpipe on a machine without GPU), 960x640 frame:
//   engine: the Director builds the draw list from the scene, the Renderer batches and draws it;
//   plain:  a loop that makes the same GL calls from vertices computed beforehand, nothing between.
// Both wait for the frame to finish (glFinish), so the GPU's share counts. Target: engine at most
// 1.3 x plain. Prints the median frame times of interleaved rounds and the ratio.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/texture.h"
#include "engine/core/director.h"
#include "engine/core/node.h"
#include "engine/core/sprite.h"
#include "engine/platform/headless/offscreen.h"
#include "engine/render/renderer.h"

namespace {

// Must be a multiple of kRun, since the plain loop draws kSprites / kRun whole runs (1000 / 100 =
// 10). Four vertices a sprite also have to stay within 16-bit indices, which allows at most 16384
// sprites.
constexpr int kSprites = 1000;
constexpr int kRun = 100;  // sprites of one sheet in a row
constexpr int kFramesPerRound = 50;
constexpr int kRounds = 12;

class SheetSprite : public engine::Sprite {
  public:
    SheetSprite(std::shared_ptr<const engine::Texture> sheet, const engine::Rect& frame) {
        setTextureAndRect(std::move(sheet), frame, "bench.png");
    }
};

// Paints a 512x512 RGBA sheet of 8 by 8 cells, 64 pixels each, with a disc in every cell; tint
// fills the blue channel and tells the two sheets apart.
std::shared_ptr<const engine::Texture> makeSheet(const std::string& name, std::uint8_t tint) {
    const int side = 512;
    std::vector<std::uint8_t> px(static_cast<std::size_t>(side * side * 4));
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            std::uint8_t* p = &px[static_cast<std::size_t>((y * side + x) * 4)];
            // Offset from the centre of the pixel's own cell, from -32 to 31. Pixel (70, 10) gives
            // dx = 6 - 32 = -26 and dy = -22; 676 + 484 = 1160 is not below 900, so it is a
            // transparent corner.
            const int dx = x % 64 - 32, dy = y % 64 - 32;
            const bool inside = dx * dx + dy * dy < 30 * 30;  // round sprites with transparent corners
            p[0] = static_cast<std::uint8_t>(x / 2);
            p[1] = static_cast<std::uint8_t>(y / 2);
            p[2] = tint;
            p[3] = inside ? 255 : 0;
        }
    return std::make_shared<engine::Texture>(name, side, side, std::move(px));
}

// Takes a copy because sorting reorders it. With an even count it returns the upper of the two
// middle values: for 12 rounds, v[6], the seventh smallest. The vector must not be empty.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The plain loop: GL state, vertex upload and one draw per texture run, as a hand-written
// renderer would do it.
struct PlainLoop {
    const engine::GlFunctions& gl;
    GLuint program = 0, vbo = 0, ibo = 0;
    GLint scale = -1;
    // Five slots make a 20-byte vertex. The fifth only carries four colour bytes and is not to be
    // read as a number.
    std::vector<float> vertices;  // x y u v + colour packed as a float-sized slot
    std::vector<GLuint> runTextures;

    // Sets all the state it needs on every call, because engine frames run on the same context
    // between its rounds and may leave other programs, buffers or textures bound.
    void frame(int fw, int fh, float dw, float dh, const engine::Viewport& vp) const {
        gl.Viewport(0, 0, fw, fh);
        gl.ClearColor(0, 0, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.Viewport(static_cast<GLint>(std::lround(vp.x)), static_cast<GLint>(std::lround(vp.y)),
                    static_cast<GLsizei>(std::lround(vp.width)),
                    static_cast<GLsizei>(std::lround(vp.height)));
        gl.UseProgram(program);
        // The shader computes position * scale - 1, so with dw = 480 an x of 0 lands at -1, 240 at
        // 0 and 480 at 1.
        gl.Uniform2f(scale, 2.0f / dw, 2.0f / dh);
        gl.Enable(GL_BLEND);
        gl.BlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        gl.ActiveTexture(GL_TEXTURE0);
        gl.BindBuffer(GL_ARRAY_BUFFER, vbo);
        // The vertices never change, yet they are uploaded every frame so that the upload counts
        // in the plain time.
        gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)),
                      vertices.data(), GL_STREAM_DRAW);
        gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
        for (GLuint a = 0; a < 3; ++a) gl.EnableVertexAttribArray(a);
        const GLsizei stride = 5 * sizeof(float);
        gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, nullptr);
        gl.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride,
                               reinterpret_cast<const void*>(2 * sizeof(float)));
        // GL_TRUE maps each byte from 0..255 to 0..1. The offset of 16 bytes skips x, y, u and v.
        gl.VertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                               reinterpret_cast<const void*>(4 * sizeof(float)));
        for (std::size_t r = 0; r < runTextures.size(); ++r) {
            gl.BindTexture(GL_TEXTURE_2D, runTextures[r]);
            // The last argument is a byte offset into the bound index buffer: run 3 starts at 3 *
            // 100 * 6 * 2 = 3600.
            gl.DrawElements(GL_TRIANGLES, kRun * 6, GL_UNSIGNED_SHORT,
                            reinterpret_cast<const void*>(r * kRun * 6 * sizeof(GLushort)));
        }
        gl.Finish();
    }
};

GLuint compile(const engine::GlFunctions& gl, GLenum kind, const char* src) {
    const GLuint s = gl.CreateShader(kind);
    gl.ShaderSource(s, 1, &src, nullptr);
    gl.CompileShader(s);
    return s;
}

}  // namespace

int main() {
    std::string error;
    auto ctx = engine::OffscreenContext::create(960, 640, error);
    if (!ctx) {
        std::fprintf(stderr, "render_bench: %s\n", error.c_str());
        return 1;
    }
    engine::Director& director = engine::Director::get();
    director.reset();
    director.setFrameSize(engine::Size(960, 640));
    director.setDesignResolution(engine::Size(480, 320));

    auto sheetA = makeSheet("a", 60);
    auto sheetB = makeSheet("b", 220);
    auto scene = std::make_unique<engine::Scene>();
    for (int i = 0; i < kSprites; ++i) {
        // Sprites 0 to 99 use sheet A, 100 to 199 sheet B, and so on; sprite 250 is in run 2 and
        // so uses A. The runTextures list below has to alternate in the same way.
        const auto& sheet = (i / kRun) % 2 == 0 ? sheetA : sheetB;
        // Picks a cell of the sheet: sprite 5 gets column 35 % 8 = 3 and row 15 % 8 = 7, so (192,
        // 448). The pattern repeats every eight sprites.
        const float fx = static_cast<float>((i * 7) % 8) * 64.0f,
                    fy = static_cast<float>((i * 3) % 8) * 64.0f;
        auto* s = scene->addChild(std::make_unique<SheetSprite>(sheet, engine::Rect(fx, fy, 64, 64)));
        s->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
        s->setPosition(static_cast<float>((i * 37) % 480), static_cast<float>((i * 53) % 320));
        s->setRotation(static_cast<float>((i * 11) % 360));
        s->setScale(0.5f);
    }
    director.runWithScene(std::move(scene));
    engine::Renderer& renderer = ctx->renderer();
    const engine::GlFunctions& gl = renderer.gl();

    // The plain loop gets the same vertices (taken from the engine once, before timing), the
    // same shader and textures uploaded by hand.
    engine::DrawList list;
    // Needs the scene to be running already, and stays outside the timing, so the plain loop pays
    // nothing for computing vertices.
    director.buildDrawList(list);
    PlainLoop plain{gl, 0, 0, 0, -1, {}, {}};
    const char* vs =
        "#version 100\nattribute vec2 aPosition; attribute vec2 aTexCoord; attribute vec4 aColor;\n"
        "uniform vec2 uScale; varying vec2 vTexCoord; varying vec4 vColor;\n"
        "void main() { gl_Position = vec4(aPosition * uScale - 1.0, 0.0, 1.0); vTexCoord = aTexCoord; vColor "
        "= aColor; }\n";
    const char* fs =
        "#version 100\nprecision mediump float; uniform sampler2D uTexture; varying vec2 vTexCoord; varying "
        "vec4 vColor;\n"
        "void main() { gl_FragColor = texture2D(uTexture, vTexCoord) * vColor; }\n";
    plain.program = gl.CreateProgram();
    gl.AttachShader(plain.program, compile(gl, GL_VERTEX_SHADER, vs));
    gl.AttachShader(plain.program, compile(gl, GL_FRAGMENT_SHADER, fs));
    // Attribute locations take effect at link time, so they are bound before LinkProgram. The
    // numbers 0, 1 and 2 must match the pointers set in PlainLoop::frame.
    gl.BindAttribLocation(plain.program, 0, "aPosition");
    gl.BindAttribLocation(plain.program, 1, "aTexCoord");
    gl.BindAttribLocation(plain.program, 2, "aColor");
    gl.LinkProgram(plain.program);
    gl.UseProgram(plain.program);
    // Uniform1i writes to the program in use, hence UseProgram first. The value 0 is the texture
    // unit that frame() makes active.
    gl.Uniform1i(gl.GetUniformLocation(plain.program, "uTexture"), 0);
    plain.scale = gl.GetUniformLocation(plain.program, "uScale");
    GLuint textures[2];
    gl.GenTextures(2, textures);
    for (int t = 0; t < 2; ++t) {
        const engine::Texture& sheet = t == 0 ? *sheetA : *sheetB;
        gl.BindTexture(GL_TEXTURE_2D, textures[t]);
        // No mipmaps are uploaded, and the default minifying filter would need them for the
        // texture to be complete.
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, sheet.width, sheet.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                      sheet.pixels().data());
    }
    for (int r = 0; r < kSprites / kRun; ++r) plain.runTextures.push_back(textures[r % 2]);
    // Copies the quads in list order. The plain loop relies on 1000 quads in the order the sprites
    // were added, since it picks textures by position alone.
    for (const engine::Quad& q : list)
        for (const engine::Vertex& v : q.v) {
            float colour = 0;
            const std::uint8_t rgba[4] = {v.r, v.g, v.b, v.a};
            // Copies the bytes unconverted, so they sit in memory as r, g, b, a, the order the
            // colour attribute reads.
            std::memcpy(&colour, rgba, sizeof colour);
            plain.vertices.insert(plain.vertices.end(), {v.x, v.y, v.u, v.v, colour});
        }
    std::vector<GLushort> indices;
    for (int q = 0; q < kSprites; ++q) {
        // Two triangles share a quad's diagonal: quad 2 gives 8, 9, 10 and 8, 10, 11. The highest
        // index is 3999.
        const auto b = static_cast<GLushort>(q * 4);
        indices.insert(indices.end(), {b, static_cast<GLushort>(b + 1), static_cast<GLushort>(b + 2), b,
                                       static_cast<GLushort>(b + 2), static_cast<GLushort>(b + 3)});
    }
    gl.GenBuffers(1, &plain.vbo);
    gl.GenBuffers(1, &plain.ibo);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, plain.ibo);
    gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(GLushort)),
                  indices.data(), GL_STATIC_DRAW);
    const engine::Viewport vp = director.getViewport();

    using Clock = std::chrono::steady_clock;
    // Returns the mean milliseconds per frame over one round, so the medians below are medians of
    // round averages. Each frame passed in must finish its own GPU work.
    auto timeFrames = [](auto&& frame) {
        const auto start = Clock::now();
        for (int f = 0; f < kFramesPerRound; ++f) frame();
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kFramesPerRound;
    };
    auto engineFrame = [&] {
        renderer.drawDirector();
        gl.Finish();
    };
    auto plainFrame = [&] { plain.frame(960, 640, 480, 320, vp); };
    timeFrames(engineFrame);  // warm-up: uploads, shader compiles, driver caches
    timeFrames(plainFrame);
    std::vector<double> engineMs, plainMs;
    // Alternating the two loops lets slow drift, such as a change in clock speed, fall on both
    // alike.
    for (int r = 0; r < kRounds; ++r) {
        engineMs.push_back(timeFrames(engineFrame));
        plainMs.push_back(timeFrames(plainFrame));
    }
    engine::DrawList scratch;
    // A single round without GL calls; clearing first makes each build start from an empty list.
    const double buildMs = timeFrames([&] {
        scratch.clear();
        director.buildDrawList(scratch);
    });
    renderer.drawDirector();
    const int calls = renderer.drawCalls();
    const double e = median(engineMs), p = median(plainMs);
    std::printf("render_bench: %d sprites, 2 sheets, %d draw calls per frame, 960x640 offscreen\n", kSprites,
                calls);
    std::printf("  engine frame (draw list + renderer): %.3f ms (median of %d rounds of %d frames)\n", e,
                kRounds, kFramesPerRound);
    std::printf("  plain GL loop, same calls:           %.3f ms\n", p);
    std::printf("  of the engine's frame, building the draw list alone: %.3f ms\n", buildMs);
    // The verdict uses the unrounded ratio, so 1.304 prints as 1.30 but counts as MISSED. It is
    // only printed; the exit status stays 0.
    std::printf("  ratio engine / plain: %.2f (target <= 1.30: %s)\n", e / p,
                e / p <= 1.3 ? "met" : "MISSED");
    // The Director outlives main's locals, so it is reset here while the GL context still exists.
    director.reset();
    return 0;
}
