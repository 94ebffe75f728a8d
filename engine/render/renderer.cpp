#include "engine/render/renderer.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "engine/assets/assets.h"
#include "engine/assets/bitmap_font.h"
#include "engine/assets/texture.h"
#include "engine/core/director.h"
#include "engine/core/screen_overlay.h"
#include "engine/render/inlay.h"
#include "engine/render/occlusion.h"

namespace engine {

bool GlFunctions::load(GlProcLoader loader, std::string& missing) {
    if (loader == nullptr) {
        missing = "(no GL loader)";
        return false;
    }
// `fn` is pasted into names, where parentheses cannot go.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define FLETCH_GL_LOAD(type, fn)                   \
    fn = reinterpret_cast<type>(loader("gl" #fn)); \
    if (fn == nullptr) {                           \
        missing = "gl" #fn;                        \
        return false;                              \
    }
#define FLETCH_GL_LOAD_OPTIONAL(type, fn)          \
    fn = reinterpret_cast<type>(loader("gl" #fn)); \
    hasFramebuffers = hasFramebuffers && fn != nullptr;
    // NOLINTEND(bugprone-macro-parentheses)
    FLETCH_GL_FUNCTIONS(FLETCH_GL_LOAD)
#undef FLETCH_GL_LOAD
    hasFramebuffers = true;
    FLETCH_GL_FRAMEBUFFER_FUNCTIONS(FLETCH_GL_LOAD_OPTIONAL)
#undef FLETCH_GL_LOAD_OPTIONAL
    return true;
}

namespace {

// Quads per draw call at most: 4 vertices each must fit 16-bit indices.
constexpr std::size_t kMaxQuadsPerBatch = 16384;

// Fixed attribute slots, shared by init, which binds them to the shader's names, and draw, which
// points them at the vertex buffer.
constexpr GLuint kAttribPosition = 0;
constexpr GLuint kAttribTexCoord = 1;
constexpr GLuint kAttribColor = 2;

const char* const kVertexBody = R"(
attribute vec2 aPosition;
attribute vec2 aTexCoord;
attribute vec4 aColor;
uniform vec2 uScale;
uniform vec2 uOffset;
varying vec2 vTexCoord;
varying vec4 vColor;
void main() {
    gl_Position = vec4(aPosition * uScale + uOffset, 0.0, 1.0);
    vTexCoord = aTexCoord;
    vColor = aColor;
}
)";

// A two-tone texel (tone x alpha, alpha) is turned into its premultiplied colour by the linear map
// rgb * uToneScale + uToneBase * a; for every other texture the map is the identity.
const char* const kFragmentBody = R"(
uniform sampler2D uTexture;
uniform vec3 uToneScale;
uniform vec3 uToneBase;
varying vec2 vTexCoord;
varying vec4 vColor;
void main() {
    vec4 t = texture2D(uTexture, vTexCoord);
    gl_FragColor = vec4(t.rgb * uToneScale + uToneBase * t.a, t.a) * vColor;
#ifdef HALF_OF_EACH
    gl_FragColor *= 0.5;  // half of each text, to be added up with the others (inlay pictures)
#endif
}
)";

// A board drawn with the pictures of its inlays (inlay.h). Over a pixel, texts faded to a each
// (text i of colour Ti and coverage ti, premultiplied, in draw order) give
//     a·T2 + (1 − a·t2)·(a·T1 + (1 − a·t1)·X)
// where two overlap (the outlines of neighbouring letters do), X being the board (colour a·S,
// coverage a·s) over the scene. With L = T2 + (1 − t2)·T1, their composite at full opacity, and
// K = t2·T1 (t2·t1 in alpha), that is a·L + a(1 − a)·K.rgb + (1 − a·l − a(1 − a)·K.a)·X, exactly.
// K is the sum of the texts less their composite (T1 + T2 − L, for any number of texts), so the
// pictures are L and half the sum, each drawn in one pass. The pictures' coordinates follow the
// fragment's place in the frame, one texel a pixel.
const char* const kInlayVertexBody = R"(
attribute vec2 aPosition;
attribute vec2 aTexCoord;
attribute vec4 aColor;
uniform vec2 uScale;
uniform vec2 uOffset;
uniform vec2 uLayerScale;
uniform vec2 uLayerOffset;
varying vec2 vTexCoord;
varying vec4 vColor;
varying vec2 vLayer;
void main() {
    vec2 p = aPosition * uScale + uOffset;
    gl_Position = vec4(p, 0.0, 1.0);
    vTexCoord = aTexCoord;
    vColor = aColor;
    vLayer = p * uLayerScale + uLayerOffset;
}
)";

const char* const kInlayFragmentBody = R"(
uniform sampler2D uTexture;
uniform sampler2D uLayer;
uniform sampler2D uOverlap;
uniform vec3 uToneScale;
uniform vec3 uToneBase;
varying vec2 vTexCoord;
varying vec4 vColor;
varying LAYER_PRECISION vec2 vLayer;
void main() {
    vec4 t = texture2D(uTexture, vTexCoord);
    vec4 board = vec4(t.rgb * uToneScale + uToneBase * t.a, t.a) * vColor;
    float a = vColor.a;
    vec4 texts = texture2D(uLayer, vLayer);
    vec4 overlap = max(2.0 * texture2D(uOverlap, vLayer) - texts, 0.0);
    vec3 ink = a * texts.rgb + a * (1.0 - a) * overlap.rgb;
    float through = 1.0 - a * texts.a - a * (1.0 - a) * overlap.a;
    gl_FragColor = vec4(ink, 1.0 - through) + board * through;
}
)";

// Renderers alive, told about every destroyed Texture. A plain array: it must outlive any
// Texture destroyed during static destruction, so it has no destructor of its own.
constexpr int kMaxRenderers = 8;
Renderer* liveRenderers[kMaxRenderers] = {};

// Whether the table was empty has to be found out before the slot is taken; only then is the hook
// installed.
void registerRenderer(Renderer* r) {
    bool first = true;
    for (Renderer* live : liveRenderers) first = first && live == nullptr;
    for (Renderer*& slot : liveRenderers) {
        if (slot == nullptr) {
            slot = r;
            break;
        }
    }
    if (first) {
        // The lambda captures nothing and walks the table at the time of the call, so renderers
        // added later are told as well.
        Texture::destroyedHook() = [](std::uint64_t id) {
            for (Renderer* live : liveRenderers)
                if (live != nullptr) live->textureDestroyed(id);
        };
    }
}

// Also runs for a renderer whose init failed and that never got a slot; then no slot matches, and
// the hook stays as long as another renderer is alive.
void unregisterRenderer(Renderer* r) {
    bool any = false;
    for (Renderer*& slot : liveRenderers) {
        if (slot == r) slot = nullptr;
        any = any || slot != nullptr;
    }
    if (!any) Texture::destroyedHook() = nullptr;
}

// Guards the uploads, where GL reads as many bytes as the size and format imply, whatever the
// buffer holds. A 100 x 50 RGBA image needs 20000 bytes. The casts come before the products so
// that these are not computed in int.
bool holdsWholeImage(const Texture& texture, const Pixels& pixels) {
    return pixels.bytes.size() >= static_cast<std::size_t>(texture.width) *
                                      static_cast<std::size_t>(texture.height) *
                                      static_cast<std::size_t>(bytesPerPixel(pixels.format));
}

GLenum glFormat(PixelFormat format) {
    switch (format) {
        case PixelFormat::Rgba:
        case PixelFormat::Rgba4444:
            return GL_RGBA;
        case PixelFormat::Rgb:
        case PixelFormat::Rgb565:
            return GL_RGB;
        case PixelFormat::Alpha:
        case PixelFormat::TwoTone:
            break;
    }
    return GL_LUMINANCE_ALPHA;
}

// The two-byte formats go up packed, so the GPU may keep them at two bytes a texel as well.
GLenum glType(PixelFormat format) {
    switch (format) {
        case PixelFormat::Rgb565:
            return GL_UNSIGNED_SHORT_5_6_5;
        case PixelFormat::Rgba4444:
            return GL_UNSIGNED_SHORT_4_4_4_4;
        default:
            break;
    }
    return GL_UNSIGNED_BYTE;
}

// About what a GPU keeps of a texture of `format`: three channels are padded to four.
std::size_t gpuBytes(PixelFormat format, int width, int height) {
    const std::size_t texels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    return texels * (format == PixelFormat::Rgb ? 4u : static_cast<std::size_t>(bytesPerPixel(format)));
}

// Adding 127 rounds to the nearest value instead of down: c = 100, a = 130 gives 13127 / 255 = 51,
// where plain 13000 / 255 would give 50. With a = 255 the colour is unchanged.
std::uint8_t premultiply(std::uint8_t c, std::uint8_t a) {
    return static_cast<std::uint8_t>((static_cast<unsigned>(c) * a + 127u) / 255u);
}

// A shader of `kind` from `source`, compiling (its status is read later, see shaderError).
GLuint startShader(const GlFunctions& gl, GLenum kind, const std::string& source) {
    const GLuint shader = gl.CreateShader(kind);
    const char* text = source.c_str();
    gl.ShaderSource(shader, 1, &text, nullptr);
    gl.CompileShader(shader);
    return shader;
}

// Starts linking a program of `vertex` and `fragment` with the quad attributes at their places; the
// driver may finish it in the background until its link status is asked for.
GLuint startProgram(const GlFunctions& gl, GLuint vertex, GLuint fragment) {
    const GLuint program = gl.CreateProgram();
    gl.AttachShader(program, vertex);
    gl.AttachShader(program, fragment);
    gl.BindAttribLocation(program, kAttribPosition, "aPosition");
    gl.BindAttribLocation(program, kAttribTexCoord, "aTexCoord");
    gl.BindAttribLocation(program, kAttribColor, "aColor");
    gl.LinkProgram(program);
    return program;
}

// Why `shader` did not compile, "" when it did.
std::string shaderError(const GlFunctions& gl, GLuint shader, GLenum kind) {
    GLint ok = 0;
    gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != 0) return {};
    std::array<char, 1024> log{};
    gl.GetShaderInfoLog(shader, static_cast<GLsizei>(log.size()), nullptr, log.data());
    return std::string(kind == GL_VERTEX_SHADER ? "vertex" : "fragment") +
           " shader does not compile: " + log.data();
}

// The query of KHR_parallel_shader_compile: whether a program's link has finished, without waiting.
constexpr GLenum kCompletionStatus = 0x91B1;

}  // namespace

std::unique_ptr<Renderer> Renderer::create(GlProcLoader loader, bool gles, std::string& error) {
    std::unique_ptr<Renderer> r = start(loader, gles, error);
    if (!r || !r->finishStart(error)) return nullptr;
    return r;
}

std::unique_ptr<Renderer> Renderer::start(GlProcLoader loader, bool gles, std::string& error) {
    std::unique_ptr<Renderer> r(new Renderer());
    if (!r->startInit(loader, gles, error)) return nullptr;
    registerRenderer(r.get());
    return r;
}

bool Renderer::startInit(GlProcLoader loader, bool gles, std::string& error) {
    std::string missing;
    if (!gl_.load(loader, missing)) {
        error = "GL function " + missing + " not available";
        return false;
    }
    gles_ = gles;
    const std::string vertexHeader = gles ? "#version 100\n" : "#version 120\n";
    const std::string fragmentHeader = gles ? "#version 100\nprecision mediump float;\n" : "#version 120\n";
    vertexShader_ = startShader(gl_, GL_VERTEX_SHADER, vertexHeader + kVertexBody);
    fragmentShader_ = startShader(gl_, GL_FRAGMENT_SHADER, fragmentHeader + kFragmentBody);
    program_ = startProgram(gl_, vertexShader_, fragmentShader_);
    return true;
}

bool Renderer::building() const {
    if (vertexShader_ == 0) return false;  // finished
    GLint done = 1;
    gl_.GetProgramiv(program_, kCompletionStatus, &done);
    return done == 0;
}

bool Renderer::finishStart(std::string& error) {
    if (vertexShader_ == 0) return program_ != 0;
    GLint linked = 0;
    gl_.GetProgramiv(program_, GL_LINK_STATUS, &linked);
    if (linked == 0) {
        error = shaderError(gl_, vertexShader_, GL_VERTEX_SHADER);
        if (error.empty()) error = shaderError(gl_, fragmentShader_, GL_FRAGMENT_SHADER);
        if (error.empty()) {
            std::array<char, 1024> log{};
            gl_.GetProgramInfoLog(program_, static_cast<GLsizei>(log.size()), nullptr, log.data());
            error = std::string("shader program does not link: ") + log.data();
        }
    }
    gl_.DeleteShader(vertexShader_);
    gl_.DeleteShader(fragmentShader_);
    vertexShader_ = fragmentShader_ = 0;
    if (linked == 0) {
        gl_.DeleteProgram(program_);
        program_ = 0;
        return false;
    }
    gl_.UseProgram(program_);
    gl_.Uniform1i(gl_.GetUniformLocation(program_, "uTexture"), 0);
    scaleUniform_ = gl_.GetUniformLocation(program_, "uScale");
    offsetUniform_ = gl_.GetUniformLocation(program_, "uOffset");
    toneScaleUniform_ = gl_.GetUniformLocation(program_, "uToneScale");
    toneBaseUniform_ = gl_.GetUniformLocation(program_, "uToneBase");

    // One index buffer for the largest batch: quad i uses vertices 4i .. 4i+3 as two triangles.
    std::vector<GLushort> indices(kMaxQuadsPerBatch * 6);
    for (std::size_t q = 0; q < kMaxQuadsPerBatch; ++q) {
        const auto base = static_cast<GLushort>(q * 4);
        const GLushort quad[6] = {base, static_cast<GLushort>(base + 1), static_cast<GLushort>(base + 2),
                                  base, static_cast<GLushort>(base + 2), static_cast<GLushort>(base + 3)};
        std::copy(std::begin(quad), std::end(quad), indices.begin() + static_cast<std::ptrdiff_t>(q * 6));
    }
    gl_.GenBuffers(1, &indexBuffer_);
    gl_.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
    gl_.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(GLushort)),
                   indices.data(), GL_STATIC_DRAW);
    gl_.GenBuffers(1, &vertexBuffer_);

    // Untextured quads sample one opaque white texel, with the sampling every image has (white
    // wherever it is sampled), so they need no shader variant of their own.
    const std::uint8_t white[4] = {255, 255, 255, 255};
    whiteTexture_ = newTextureName();
    gl_.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);

    gl_.GetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize_);
    return true;
}

Renderer::~Renderer() {
    unregisterRenderer(this);
    if (vertexShader_ != 0) {  // started, never finished
        gl_.DeleteShader(vertexShader_);
        gl_.DeleteShader(fragmentShader_);
        gl_.DeleteProgram(program_);
        return;
    }
    if (program_ == 0) return;  // init failed: nothing was made on the GPU beyond what it freed
    for (const auto& [id, gpu] : textures_) gl_.DeleteTextures(1, &gpu.name);
    for (const auto& [id, partial] : partial_) gl_.DeleteTextures(1, &partial.name);
    dropSnapshot();
    for (const InlayLayer& layer : layers_) {
        gl_.DeleteTextures(1, &layer.texture);
        gl_.DeleteTextures(1, &layer.overlaps);
    }
    if (inlay_.program != 0) gl_.DeleteProgram(inlay_.program);
    if (half_.program != 0) gl_.DeleteProgram(half_.program);
    gl_.DeleteTextures(1, &whiteTexture_);
    gl_.DeleteBuffers(1, &vertexBuffer_);
    gl_.DeleteBuffers(1, &indexBuffer_);
    gl_.DeleteProgram(program_);
}

void Renderer::textureDestroyed(std::uint64_t id) {
    if (platformImages_ != nullptr) platformImages_->forget(id);
    if (textures_.count(id) != 0 || partial_.count(id) != 0) destroyed_.push_back(id);
}

// Looks each id up again, because its GPU copy may have been released since it was queued.
void Renderer::freeDestroyedTextures() {
    for (std::uint64_t id : destroyed_) {
        auto it = textures_.find(id);
        if (it != textures_.end()) forget(it);
        auto partial = partial_.find(id);
        if (partial != partial_.end()) {
            gl_.DeleteTextures(1, &partial->second.name);
            partial_.erase(partial);
        }
    }
    destroyed_.clear();
}

// The tone goes with the name, since GL may hand a deleted name out again and a stale tone would
// then colour another image. The map entry is erased last because the lines before it still read
// the name from it.
void Renderer::forget(std::unordered_map<std::uint64_t, GpuTexture>::iterator it) {
    gl_.DeleteTextures(1, &it->second.name);
    tones_.erase(it->second.name);
    textures_.erase(it);
}

// `rows` rows of `texture` from `firstRow` in its upload format: straight-alpha RGBA premultiplied
// (opaque rows, and RGBA decoded premultiplied, are used as they are); alpha-only pixels as
// luminance-alpha white coverage; two-tone pixels as they are (luminance-alpha); RGB and the packed
// two-byte formats (premultiplied already) as they are.
const std::uint8_t* Renderer::uploadablePixels(const Texture& texture, int firstRow, int rows) {
    const std::vector<std::uint8_t>& src = texture.pixels();
    const std::size_t count = static_cast<std::size_t>(texture.width) * static_cast<std::size_t>(rows);
    const std::size_t first = static_cast<std::size_t>(texture.width) * static_cast<std::size_t>(firstRow);
    if (bytesPerPixel(texture.format()) == 2) return src.data() + first * 2;  // TwoTone, Rgb565, Rgba4444
    if (texture.format() == PixelFormat::Rgb) return src.data() + first * 3;
    if (texture.format() == PixelFormat::Alpha) {
        // Luminance and alpha both the coverage: premultiplied white.
        scratch_.resize(count * 2);
        for (std::size_t i = 0; i < count; ++i) scratch_[i * 2] = scratch_[i * 2 + 1] = src[first + i];
        return scratch_.data();
    }
    const std::uint8_t* in = src.data() + first * 4;
    if (texture.decoded().premultiplied) return in;
    bool opaque = true;
    for (std::size_t i = 3; i < count * 4 && opaque; i += 4) opaque = in[i] == 255;
    if (opaque) return in;
    scratch_.resize(count * 4);
    for (std::size_t i = 0; i < count * 4; i += 4) {
        const std::uint8_t a = in[i + 3];
        scratch_[i] = premultiply(in[i], a);
        scratch_[i + 1] = premultiply(in[i + 1], a);
        scratch_[i + 2] = premultiply(in[i + 2], a);
        scratch_[i + 3] = a;
    }
    return scratch_.data();
}

GLuint Renderer::textureFor(const Texture* texture) {
    if (texture == nullptr) return whiteTexture_;
    auto it = textures_.find(texture->id);
    // An in-memory texture that changed size (a glyph atlas that grew) goes up whole again.
    if (it != textures_.end() &&
        (it->second.width != texture->width || it->second.height != texture->height)) {
        forget(it);
        it = textures_.end();
    }
    if (it != textures_.end()) {
        const auto [first, end] = texture->takeChangedRows();
        if (first < end) {
            gl_.BindTexture(GL_TEXTURE_2D, it->second.name);
            gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
            gl_.TexSubImage2D(GL_TEXTURE_2D, 0, 0, first, texture->width, end - first,
                              glFormat(texture->format()), glType(texture->format()),
                              uploadablePixels(*texture, first, end - first));
            releaseScratch();
        }
        return it->second.name;
    }
    if (!uploadable(*texture)) return 0;
    // An image whose file has not arrived is drawn as nothing until it has.
    if (texture->isFromFile() && !Director::get().assets().hasArrived(texture->name)) return 0;
    if (texture->isFromFile() && platformImages_ != nullptr &&
        platformImages_->status(*texture) == PlatformImages::Status::Ready) {
        const GLuint name = uploadFromPlatform(*texture);
        if (name != 0) return name;
    }
    // Needed now: the rest of a banded upload, or the whole image in one call.
    const auto partial = partial_.find(texture->id);
    if (partial != partial_.end()) return uploadRows(*texture, texture->height) ? textureFor(texture) : 0;
    const Pixels& pixels = texture->decoded();
    if (!holdsWholeImage(*texture, pixels)) return 0;
    (void)texture->takeChangedRows();  // the whole image goes up now
    const GLuint name = newTextureName();
    const GLenum format = glFormat(pixels.format);
    gl_.TexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), texture->width, texture->height, 0, format,
                   glType(pixels.format), uploadablePixels(*texture, 0, texture->height));
    releaseScratch();
    return completeUpload(*texture, name);
}

// False for an empty image or one over the GPU's limit. The flag is shared by all images, so only
// the first oversized one is reported.
bool Renderer::uploadable(const Texture& texture) {
    if (texture.width <= 0 || texture.height <= 0) return false;
    if (texture.width > maxTextureSize_ || texture.height > maxTextureSize_) {
        if (!warnedTooLarge_) {
            std::fprintf(stderr, "fletchway: image \"%s\" (%dx%d) exceeds the GPU's %d px limit; not drawn\n",
                         texture.name.c_str(), texture.width, texture.height, maxTextureSize_);
            warnedTooLarge_ = true;
        }
        return false;
    }
    return true;
}

// Leaves the new texture bound, which the callers' TexImage2D relies on. ES 2 samples images whose
// sides are not powers of two only with clamped edges and a filter without mipmaps.
GLuint Renderer::newTextureName() {
    GLuint name = 0;
    gl_.GenTextures(1, &name);
    gl_.BindTexture(GL_TEXTURE_2D, name);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    return name;
}

bool Renderer::uploadRows(const Texture& texture, int rows) {
    const Pixels& pixels = texture.decoded();
    if (!holdsWholeImage(texture, pixels)) return false;
    const GLenum format = glFormat(pixels.format);
    auto it = partial_.find(texture.id);
    if (it == partial_.end()) {
        // The storage first; the rows follow band by band.
        const GLuint name = newTextureName();
        gl_.TexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), texture.width, texture.height, 0, format,
                       glType(pixels.format), nullptr);
        it = partial_.emplace(texture.id, PartialUpload{name, 0}).first;
    }
    PartialUpload& upload = it->second;
    const int first = upload.rowsDone;
    const int count = std::min(rows, texture.height - first);
    gl_.BindTexture(GL_TEXTURE_2D, upload.name);
    gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl_.TexSubImage2D(GL_TEXTURE_2D, 0, 0, first, texture.width, count, format, glType(pixels.format),
                      uploadablePixels(texture, first, count));
    releaseScratch();
    upload.rowsDone += count;
    if (upload.rowsDone < texture.height) return false;
    const GLuint name = upload.name;
    partial_.erase(it);
    (void)texture.takeChangedRows();
    completeUpload(texture, name);
    return true;
}

GLuint Renderer::completeUpload(const Texture& texture, GLuint name) {
    const Pixels& pixels = texture.decoded();
    if (pixels.format == PixelFormat::TwoTone) {
        Tone tone;
        for (std::size_t c = 0; c < 3; ++c) {
            tone.base[c] = static_cast<float>(pixels.low[c]) / 255.0f;
            tone.scale[c] = (static_cast<float>(pixels.high[c]) - static_cast<float>(pixels.low[c])) / 255.0f;
        }
        tones_[name] = tone;
    }
    // The GPU copy is the one drawn from now on; an image from a file can be decoded again.
    const std::size_t bytes = gpuBytes(pixels.format, texture.width, texture.height);
    texture.releasePixels();
    textures_.emplace(texture.id, GpuTexture{name, texture.width, texture.height, bytes});
    if (platformImages_ != nullptr) platformImages_->forget(texture.id);
    return name;
}

GLuint Renderer::uploadFromPlatform(const Texture& texture) {
    const GLuint name = newTextureName();
    const std::optional<PixelFormat> format = platformImages_->uploadBound(texture);
    if (!format) {
        gl_.DeleteTextures(1, &name);
        return 0;
    }
    // Never decoded here: a job queued to decode it is dropped.
    texture.releasePixels();
    textures_.emplace(texture.id, GpuTexture{name, texture.width, texture.height,
                                             gpuBytes(*format, texture.width, texture.height)});
    return name;
}

// Skips the uniform calls when the program already holds this tone. toneSet_ is false until the
// first tone of a frame is set, which forces that one through.
void Renderer::useTone(const Tone& tone) {
    if (toneSet_ && tone.scale == currentTone_.scale && tone.base == currentTone_.base) return;
    gl_.Uniform3f(toneScaleUniform_, tone.scale[0], tone.scale[1], tone.scale[2]);
    gl_.Uniform3f(toneBaseUniform_, tone.base[0], tone.base[1], tone.base[2]);
    currentTone_ = tone;
    toneSet_ = true;
}

void Renderer::releaseScratch() {
    // A buffer the size of a whole background is not kept between uploads.
    constexpr std::size_t kKeptScratchBytes = 256 * 1024;
    // Swapping with an empty vector gives the memory back; clear or resize would keep the
    // capacity.
    if (scratch_.capacity() > kKeptScratchBytes) std::vector<std::uint8_t>().swap(scratch_);
}

// An image still going up in bands does not count.
bool Renderer::isOnGpu(const Texture& texture) const {
    return textures_.count(texture.id) != 0;
}

namespace {
using Clock = std::chrono::steady_clock;
// Uses the steady clock, so a change of the system time cannot stretch or cut a budget.
Clock::time_point deadlineAfter(double seconds) {
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}
}  // namespace

// Sends at least one band before it looks at the clock, so repeated calls make progress even with
// a budget of zero. False means that time ran out; a later call goes on from partial_.
bool Renderer::uploadBands(const Texture& texture, Clock::time_point deadline) {
    // Bands of about kBandBytes, so that no frame spends much more than its budget on one image.
    const int rowBytes = texture.width * bytesPerPixel(texture.decoded().format);
    // At least one row, even when a single row is larger than kBandBytes.
    const int band = std::max(1, static_cast<int>(kBandBytes) / std::max(1, rowBytes));
    for (;;) {
        if (uploadRows(texture, band)) return true;
        if (Clock::now() >= deadline) return false;
    }
}

void Renderer::uploadReadyTextures(double budgetSeconds) {
    const Clock::time_point deadline = deadlineAfter(budgetSeconds);
    bool spent = false;
    // The callback cannot end the walk, so once the time is used up `spent` makes it pass over the
    // remaining textures.
    Director::get().assets().forEachTexture([&](const std::shared_ptr<const Texture>& texture) {
        if (spent || isOnGpu(*texture) || !texture->isFromFile() || !texture->pixelsReady()) return;
        // Prepared in advance, perhaps for nothing: a decode error is the business of a screen
        // that draws the image (drawing it raises the error).
        if (texture->decodeFailed() || !uploadable(*texture)) return;
        // The result is not needed: an unfinished image is still not on the GPU and is picked up
        // again by the next call.
        uploadBands(*texture, deadline);
        spent = Clock::now() >= deadline;
    });
}

void Renderer::releaseUnusedTextures() {
    Director& director = Director::get();
    director.assets().forEachUnusedTexture(director.runningSceneAskedAt(),
                                           [this](const Texture& texture) { freeTexture(texture); });
}

void Renderer::freeTexture(const Texture& texture) {
    auto it = textures_.find(texture.id);
    if (it != textures_.end()) forget(it);
    auto partial = partial_.find(texture.id);
    if (partial != partial_.end()) {
        gl_.DeleteTextures(1, &partial->second.name);
        partial_.erase(partial);
    }
    texture.releasePixels();
}

bool Renderer::prepareScene(const Node& scene, double budgetSeconds) {
    Director::buildDrawList(scene, nextFrame_);
    leaveImagesBehindScenery(nextFrame_);
    makeRoomFor(nextFrame_);
    return prepare(nextFrame_, budgetSeconds);
}

void Renderer::leaveImagesBehindScenery(const DrawList& next) {
    // Only scenery hides for good: images without alpha (a world's backdrops, which tile it as it
    // scrolls). A panel, a sign or a fading layer over an image goes away again, and what it hid
    // must then be there at once, so those images are prepared as any other.
    Director& director = Director::get();
    const DrawableAreas areas =
        drawableAreas(director.getFrameSize(), director.getWinSize(), director.getSafeArea());
    // Each image's quads, each with the scenery above it: only scenery may count as its cover.
    std::vector<std::size_t> scenery;
    for (std::size_t i = 0; i < next.size(); ++i)
        if (next[i].texture != nullptr && isOpaqueQuad(next[i])) scenery.push_back(i);
    // What the frame drawn last shows stays; anything else may have been decoded or uploaded ahead
    // (the workers and uploadReadyTextures run between the tick that built the scene and this).
    std::unordered_set<const Texture*> shown;
    for (const Quad& q : visible_) shown.insert(q.texture);
    std::unordered_map<const Texture*, bool> leave;  // true while every quad so far is behind scenery
    DrawList under;
    for (std::size_t i = 0; i < next.size(); ++i) {
        const Texture* texture = next[i].texture;
        if (texture == nullptr || !texture->isFromFile() || shown.count(texture) != 0) continue;
        bool behind = false;
        const Rect area = drawnArea(next[i], areas);
        if (area.size.width > 0 && area.size.height > 0) {
            under.assign(1, next[i]);
            for (std::size_t s : scenery)
                if (s > i) under.push_back(next[s]);
            behind = under.size() > 1 && findHiddenQuads(under, areas)[0];
        }
        const auto [it, first] = leave.emplace(texture, behind);
        if (!first) it->second = it->second && behind;
    }
    leftBehindScenery_.clear();
    for (const auto& [texture, left] : leave) {
        if (!left) continue;
        freeTexture(*texture);
        leftBehindScenery_.insert(texture);
    }
}

void Renderer::makeRoomFor(const DrawList& next) {
    Director& director = Director::get();
    const Scene* running = director.getRunningScene();
    if (snapshot_.name != 0 || running == nullptr || program_ == 0) return;
    std::unordered_set<const Texture*> kept;
    bool lacksImages = false;
    for (const Quad& q : next) {
        if (q.texture == nullptr) continue;
        kept.insert(q.texture);
        lacksImages = lacksImages || (q.texture->isFromFile() && !isOnGpu(*q.texture) &&
                                      leftBehindScenery_.count(q.texture) == 0);
    }
    if (!lacksImages) return;  // the change takes effect at once: nothing to make room for
    // The overlay goes on being drawn over the copy: what it shows now, and its font (the loading
    // mark), stay.
    const ScreenOverlay& overlay = director.overlay();
    DrawList overlayQuads;
    overlay.appendTo(overlayQuads, director.getFrameSize(), director.getWinSize(), director.getSafeArea());
    for (const Quad& q : overlayQuads) kept.insert(q.texture);
    if (const BitmapFont* font = overlay.font())
        for (const auto& page : font->pages) kept.insert(page.get());
    // What the running scene alone uses: on the GPU, neither drawn by the next scene nor asked for
    // since it was (a screen asks for its images when it is built, and may draw some only later).
    Assets& assets = director.assets();
    const std::uint64_t askedAt = director.runningSceneAskedAt();
    std::vector<std::shared_ptr<const Texture>> unshared;
    std::size_t unsharedBytes = 0;
    assets.forEachTexture([&](const std::shared_ptr<const Texture>& texture) {
        if (!texture->isFromFile() || kept.count(texture.get()) != 0 || assets.askedSince(*texture, askedAt))
            return;
        const auto it = textures_.find(texture->id);
        if (it == textures_.end()) return;
        unshared.push_back(texture);
        unsharedBytes += it->second.bytes;
    });
    const Size frame = director.getFrameSize();
    const int fw = static_cast<int>(std::lround(frame.width));
    const int fh = static_cast<int>(std::lround(frame.height));
    if (fw <= 0 || fh <= 0 || fw > maxTextureSize_ || fh > maxTextureSize_ ||
        unsharedBytes <= gpuBytes(PixelFormat::Rgba, fw, fh))
        return;
    // The running scene as a frame would show it now, overlay aside (drawn over the copy as it
    // changes), into the back buffer, and from there into the copy; the frame itself is drawn
    // afresh before it is shown.
    DrawList scene;
    Director::buildDrawList(*running, scene);
    draw(scene, frame, director.getWinSize(), director.getSafeArea());
    // Sampled as every image is (one texel a pixel, each pixel's centre on its texel's, so linear
    // filtering gives the pixels back exactly), so the copy needs no shader variant of its own.
    const GLuint name = newTextureName();
    gl_.CopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, fw, fh, 0);
    snapshot_ = Snapshot{name, director.sceneChanges()};
    for (const auto& texture : unshared) freeTexture(*texture);
}

void Renderer::dropSnapshot() {
    if (snapshot_.name == 0) return;
    gl_.DeleteTextures(1, &snapshot_.name);
    snapshot_ = {};
}

bool Renderer::prepare(const DrawList& quads, double budgetSeconds) {
    const Clock::time_point deadline = deadlineAfter(budgetSeconds);
    Assets& assets = Director::get().assets();
    bool ready = true;
    for (const Quad& q : quads) {
        const Texture* texture = q.texture;
        if (texture == nullptr || !texture->isFromFile() || isOnGpu(*texture) ||
            leftBehindScenery_.count(texture) != 0)
            continue;
        if (!assets.hasArrived(texture->name)) {  // its file is still on its way
            ready = false;
            continue;
        }
        if (platformImages_ != nullptr && uploadable(*texture)) {
            // The platform's decoder may read the file, make its pixels or upload them here: once
            // the budget is spent, that waits for the next step too.
            if (Clock::now() >= deadline) {
                ready = false;
                continue;
            }
            const PlatformImages::Status status = platformImages_->status(*texture);
            if (status == PlatformImages::Status::Decoding) {
                ready = false;
                continue;
            }
            if (status == PlatformImages::Status::Ready && uploadFromPlatform(*texture) != 0) continue;
        }
        // Without decode threads decodeAhead decodes here: one image past the budget at most.
        if (!texture->pixelsReady() && (assets.decodeThreads() > 0 || Clock::now() < deadline))
            assets.decodeAhead(*texture);
        if (texture->decodeFailed() || !uploadable(*texture)) continue;
        if (!texture->pixelsReady() || Clock::now() >= deadline || !uploadBands(*texture, deadline))
            ready = false;
    }
    return ready;
}

void Renderer::draw(const DrawList& quads, Size framePixels, Size design, const Insets& safe) {
    drawOver(0, quads, framePixels, design, safe, false);
}

void Renderer::drawOver(GLuint under, const DrawList& quads, Size framePixels, Size design,
                        const Insets& safe, bool directorFrame) {
    drawCalls_ = 0;
    ++framesDrawn_;
    lastOverdraw_ = 0.0;
    drawnValid_ = false;  // drawAndRemember() records what it drew
    freeDestroyedTextures();

    FramePlace at;
    at.fw = static_cast<int>(std::lround(framePixels.width));
    at.fh = static_cast<int>(std::lround(framePixels.height));
    if (at.fw <= 0 || at.fh <= 0) return;
    const Viewport vp = computeShowAllViewport(framePixels, design, safe);
    // Whole pixels: the viewport's edges rounded, GL's origin at the bottom left.
    at.left = static_cast<int>(std::lround(vp.x));
    const int top = static_cast<int>(std::lround(vp.y));
    at.width = static_cast<int>(std::lround(vp.x + vp.width)) - at.left;
    at.height = static_cast<int>(std::lround(vp.y + vp.height)) - top;
    at.bottom = at.fh - top - at.height;
    at.design = design;
    const bool drawsAnything =
        vp.scale > 0.0f && at.width > 0 && at.height > 0 && (!quads.empty() || under != 0);

    // The pictures of inlays first: drawing them takes the framebuffer for a while.
    const DrawableAreas areas = drawableAreas(framePixels, design, safe);
    bool fromPictures = drawsAnything && inlaysWork_;
    if (fromPictures)
        planInlays(quads, areas, planned_, pictures_);
    else
        pictures_.clear();
    // Without every picture the frame draws from, it draws its quads on their own.
    fromPictures = keepInlayLayers(at, areas, framePixels, safe, directorFrame) && fromPictures;
    const DrawList* list = fromPictures ? &planned_ : &quads;

    gl_.Disable(GL_SCISSOR_TEST);
    gl_.Viewport(0, 0, at.fw, at.fh);
    gl_.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    gl_.Clear(GL_COLOR_BUFFER_BIT);
    if (!drawsAnything) return;

    // Quads that opaque ones above hide are left out, and the hidden ends of others cut off.
    visibleQuads(*list, areas, visible_);
    lastOverdraw_ += pixelShare(visible_, areas);
    drawQuads(visible_, at, 0, 0, under, fromPictures);
}

void Renderer::streamVertices() {
    gl_.BindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    gl_.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices_.size() * sizeof(GpuVertex)),
                   vertices_.data(), GL_STREAM_DRAW);
    gl_.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
    gl_.EnableVertexAttribArray(kAttribPosition);
    gl_.EnableVertexAttribArray(kAttribTexCoord);
    gl_.EnableVertexAttribArray(kAttribColor);
}

void Renderer::pointVertexAttributes(std::size_t offset) {
    const auto field = [offset](std::size_t within) {
        return reinterpret_cast<const void*>(offset + within);  // NOLINT: GL buffer offsets
    };
    gl_.VertexAttribPointer(kAttribPosition, 2, GL_FLOAT, GL_FALSE, sizeof(GpuVertex),
                            field(offsetof(GpuVertex, x)));
    gl_.VertexAttribPointer(kAttribTexCoord, 2, GL_FLOAT, GL_FALSE, sizeof(GpuVertex),
                            field(offsetof(GpuVertex, u)));
    gl_.VertexAttribPointer(kAttribColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(GpuVertex),
                            field(offsetof(GpuVertex, r)));
}

void Renderer::drawQuads(const DrawList& visible, const FramePlace& at, int shiftX, int shiftY, GLuint under,
                         bool fromPictures) {
    // Vertices in draw order with premultiplied colour; texture names resolved (uploading new ones).
    vertices_.clear();
    vertices_.reserve(visible.size() * 4 + 4);
    std::vector<GLuint>& names = batchNames_;
    names.clear();
    names.reserve(visible.size() + 1);
    batchBleeds_.clear();
    batchOpaque_.clear();
    batchInlay_.clear();
    const Size design = at.design;
    if (under != 0) {
        // The whole frame, in design points: texel rows bottom up as the frame's were copied. Blended
        // over the black clear, as translucent images are, which leaves its colours as they are.
        const float w = design.width / static_cast<float>(at.width),
                    h = design.height / static_cast<float>(at.height);
        const float x0 = static_cast<float>(-at.left) * w, x1 = static_cast<float>(at.fw - at.left) * w;
        const float y0 = static_cast<float>(-at.bottom) * h, y1 = static_cast<float>(at.fh - at.bottom) * h;
        names.push_back(under);
        batchBleeds_.push_back(true);
        batchOpaque_.push_back(false);
        batchInlay_.push_back(0);
        for (const auto& [x, y, u, v] :
             {std::array<float, 4>{x0, y0, 0, 0}, std::array<float, 4>{x1, y0, 1, 0},
              std::array<float, 4>{x1, y1, 1, 1}, std::array<float, 4>{x0, y1, 0, 1}})
            vertices_.push_back({x, y, u, v, 255, 255, 255, 255});
    }
    for (const Quad& q : visible) {
        const GLuint name = textureFor(q.texture);
        if (name == 0) continue;  // an image that cannot be shown
        names.push_back(name);
        batchBleeds_.push_back(q.bleeds);
        batchOpaque_.push_back(isOpaqueQuad(q));
        batchInlay_.push_back(fromPictures && q.inlayBoard ? q.inlay : 0);
        for (const Vertex& v : q.v) {
            vertices_.push_back({v.x, v.y, v.u, v.v, premultiply(v.r, v.a), premultiply(v.g, v.a),
                                 premultiply(v.b, v.a), v.a});
        }
    }
    if (names.empty()) return;

    // The whole frame is drawn into; design points map onto the viewport's whole pixels, and the
    // scissor keeps every quad that does not bleed inside them. (At a frame of the design's shape
    // the factors are exactly 2 / W and 2 / H and the offset -1, as for a viewport of the frame.)
    // A picture of inlays is the frame shifted by whole pixels: the same pixels, in its own place.
    gl_.Viewport(-shiftX, -shiftY, at.fw, at.fh);
    gl_.Scissor(at.left - shiftX, at.bottom - shiftY, at.width, at.height);
    gl_.UseProgram(program_);
    const FrameScale scale = frameScale(at);
    gl_.Uniform2f(scaleUniform_, scale.x, scale.y);
    gl_.Uniform2f(offsetUniform_, scale.offsetX, scale.offsetY);
    bool clipped = false;
    toneSet_ = false;
    gl_.Enable(GL_BLEND);
    gl_.BlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    bool blending = true;
    gl_.Disable(GL_DEPTH_TEST);
    gl_.Disable(GL_CULL_FACE);
    gl_.ActiveTexture(GL_TEXTURE0);
    streamVertices();

    const std::size_t count = names.size();
    for (std::size_t chunk = 0; chunk < count; chunk += kMaxQuadsPerBatch) {
        const std::size_t end = std::min(count, chunk + kMaxQuadsPerBatch);
        const std::size_t offset = chunk * 4 * sizeof(GpuVertex);
        pointVertexAttributes(offset);
        std::size_t runStart = chunk;
        while (runStart < end) {
            std::size_t runEnd = runStart + 1;
            const bool bleeds = batchBleeds_[runStart];
            const bool opaque = batchOpaque_[runStart];
            const std::uint32_t inlay = batchInlay_[runStart];
            while (runEnd < end && names[runEnd] == names[runStart] && batchBleeds_[runEnd] == bleeds &&
                   batchOpaque_[runEnd] == opaque && batchInlay_[runEnd] == inlay)
                ++runEnd;
            if (clipped == bleeds) {
                if (bleeds)
                    gl_.Disable(GL_SCISSOR_TEST);
                else
                    gl_.Enable(GL_SCISSOR_TEST);
                clipped = !bleeds;
            }
            // Opaque quads replace what lies under them: blending would only cost fill.
            if (opaque == blending) {
                blending = !opaque;
                if (blending)
                    gl_.Enable(GL_BLEND);
                else
                    gl_.Disable(GL_BLEND);
            }
            gl_.BindTexture(GL_TEXTURE_2D, names[runStart]);
            const auto tone = tones_.find(names[runStart]);
            const Tone& runTone = tone == tones_.end() ? Tone{} : tone->second;
            const InlayLayer* layer = inlay != 0 ? findLayer(inlay) : nullptr;
            if (layer != nullptr) {
                useInlayProgram(*layer, runTone, at, scale);
            } else {
                useTone(runTone);
            }
            gl_.DrawElements(GL_TRIANGLES, static_cast<GLsizei>((runEnd - runStart) * 6), GL_UNSIGNED_SHORT,
                             // NOLINTNEXTLINE(performance-no-int-to-ptr): GL takes the offset as a pointer
                             reinterpret_cast<const void*>((runStart - chunk) * 6 * sizeof(GLushort)));
            if (layer != nullptr) gl_.UseProgram(program_);
            ++drawCalls_;
            runStart = runEnd;
        }
    }
}

std::size_t Renderer::inlayBytes() const {
    std::size_t bytes = 0;
    for (const InlayLayer& layer : layers_)
        bytes += static_cast<std::size_t>(layer.w) * static_cast<std::size_t>(layer.h) * 8u;  // two pictures
    return bytes;
}

void Renderer::freeLayer(InlayLayer& layer) {
    if (layer.texture != 0) gl_.DeleteTextures(1, &layer.texture);
    if (layer.overlaps != 0) gl_.DeleteTextures(1, &layer.overlaps);
    layer.texture = layer.overlaps = 0;
}

const Renderer::InlayLayer* Renderer::findLayer(std::uint32_t group) const {
    for (const InlayLayer& layer : layers_)
        if (layer.group == group && layer.texture != 0) return &layer;
    return nullptr;
}

bool Renderer::sameRiders(const InlayLayer& layer, const InlayPicture& picture, Size framePixels,
                          const FramePlace& at, const Insets& safe) const {
    if (layer.riders.size() != picture.riders.size() || !(layer.frame == framePixels) ||
        !(layer.design == at.design) || !(layer.safe == safe))
        return false;
    for (std::size_t i = 0; i < picture.riders.size(); ++i) {
        const Quad& now = picture.riders[i];
        const Quad& then = layer.riders[i];
        if (now.texture != then.texture || now.bleeds != then.bleeds) return false;
        if (now.texture && (now.texture->id != layer.riderTextureIds[i] || now.texture->hasChangedRows()))
            return false;
        // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): bit for bit is what is meant
        if (std::memcmp(now.v, then.v, sizeof now.v) != 0) return false;
    }
    return true;
}

bool Renderer::keepInlayLayers(const FramePlace& at, const DrawableAreas& areas, Size framePixels,
                               const Insets& safe, bool freeOthers) {
    bool allThere = true;
    std::vector<InlayLayer> kept;
    for (const InlayPicture& picture : pictures_) {
        auto it = std::find_if(layers_.begin(), layers_.end(),
                               [&](const InlayLayer& l) { return l.group == picture.group; });
        if (it != layers_.end() && sameRiders(*it, picture, framePixels, at, safe)) {
            kept.push_back(std::move(*it));
            layers_.erase(it);
            continue;
        }
        if (it != layers_.end()) {
            freeLayer(*it);
            layers_.erase(it);
        }
        InlayLayer layer;
        layer.group = picture.group;
        layer.riders = picture.riders;
        for (const Quad& q : picture.riders) layer.riderTextureIds.push_back(q.texture ? q.texture->id : 0);
        layer.frame = framePixels;
        layer.design = at.design;
        layer.safe = safe;
        if (drawInlayPicture(layer, picture, at, areas)) {
            kept.push_back(std::move(layer));
        } else if (picture.drawnFromIt) {
            allThere = false;
        }
    }
    // Pictures of groups the running scene no longer shows go with them; other lists drawn in
    // between (a bench's floor, a test's) leave them be.
    if (freeOthers) {
        for (InlayLayer& gone : layers_) freeLayer(gone);
        layers_.clear();
    }
    for (InlayLayer& layer : kept) layers_.push_back(std::move(layer));
    return allThere;
}

bool Renderer::drawInlayPicture(InlayLayer& layer, const InlayPicture& picture, const FramePlace& at,
                                const DrawableAreas& areas) {
    if (!gl_.hasFramebuffers || !buildInlayPrograms()) {
        inlaysWork_ = false;
        return false;
    }
    // The riders' design points in frame pixels, rounded out, with a clear texel all round: a
    // board's pixel outside them reads a clear texel (the textures clamp to their edges).
    const float perX = static_cast<float>(at.width) / at.design.width;
    const float perY = static_cast<float>(at.height) / at.design.height;
    const Rect& b = picture.bounds;
    const auto pixel = [](int origin, float point, float per) {
        return static_cast<float>(origin) + point * per;
    };
    const int x0 = std::max(0, static_cast<int>(std::floor(pixel(at.left, b.getMinX(), perX))) - 1);
    const int y0 = std::max(0, static_cast<int>(std::floor(pixel(at.bottom, b.getMinY(), perY))) - 1);
    const int x1 = std::min(at.fw, static_cast<int>(std::ceil(pixel(at.left, b.getMaxX(), perX))) + 1);
    const int y1 = std::min(at.fh, static_cast<int>(std::ceil(pixel(at.bottom, b.getMaxY(), perY))) + 1);
    if (x1 <= x0 || y1 <= y0 || x1 - x0 > maxTextureSize_ || y1 - y0 > maxTextureSize_) return false;
    layer.x = x0, layer.y = y0, layer.w = x1 - x0, layer.h = y1 - y0;

    // Drawn into a framebuffer's texture, then copied: llvmpipe samples a texture that was drawn
    // into on a slower path than one filled by a copy (the fade's frame measured a quarter
    // dearer), and the copies are what the frames sample.
    GLint previous = 0;
    gl_.GetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    GLuint framebuffer = 0;
    gl_.GenFramebuffers(1, &framebuffer);
    const GLuint drawnInto = newTextureName();
    gl_.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, layer.w, layer.h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl_.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl_.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, drawnInto, 0);
    const bool complete = gl_.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    for (int pass = 0; pass < 2 && complete; ++pass) {
        gl_.Disable(GL_SCISSOR_TEST);
        gl_.Viewport(0, 0, layer.w, layer.h);
        gl_.ClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        gl_.Clear(GL_COLOR_BUFFER_BIT);
        drawRiders(layer, picture.riders, at, pass == 0);
        GLuint& copy = pass == 0 ? layer.texture : layer.overlaps;
        copy = newTextureName();
        // One texel a pixel, read at texel centres: the nearest texel is the one meant, whatever
        // the precision of the fragment's coordinates.
        gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl_.CopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, layer.w, layer.h, 0);
    }
    gl_.BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    gl_.DeleteFramebuffers(1, &framebuffer);
    gl_.DeleteTextures(1, &drawnInto);
    if (!complete) {
        inlaysWork_ = false;  // a context that cannot draw into an RGBA texture never will
        return false;
    }
    // Each rider is drawn twice: into the picture and into the sum.
    lastOverdraw_ += 2.0 * pixelShare(picture.riders, areas);
    return true;
}

void Renderer::drawRiders(const InlayLayer& layer, const DrawList& riders, const FramePlace& at,
                          bool picture) {
    vertices_.clear();
    batchNames_.clear();
    for (const Quad& q : riders) {
        const GLuint name = textureFor(q.texture);
        if (name == 0) continue;  // an image that cannot be shown
        batchNames_.push_back(name);
        for (const Vertex& v : q.v)
            vertices_.push_back({v.x, v.y, v.u, v.v, premultiply(v.r, v.a), premultiply(v.g, v.a),
                                 premultiply(v.b, v.a), v.a});
    }
    if (batchNames_.empty()) return;
    // The frame's pixels, moved to the pictures' place; riders never bleed.
    gl_.Viewport(-layer.x, -layer.y, at.fw, at.fh);
    gl_.Scissor(at.left - layer.x, at.bottom - layer.y, at.width, at.height);
    gl_.Enable(GL_SCISSOR_TEST);
    gl_.Enable(GL_BLEND);
    gl_.Disable(GL_DEPTH_TEST);
    gl_.Disable(GL_CULL_FACE);
    gl_.ActiveTexture(GL_TEXTURE0);
    streamVertices();
    pointVertexAttributes(0);
    const FrameScale scale = frameScale(at);
    // The picture: the riders in order, as the frame would draw them. Half their sum: added up.
    gl_.UseProgram(picture ? program_ : half_.program);
    gl_.Uniform2f(picture ? scaleUniform_ : half_.scale, scale.x, scale.y);
    gl_.Uniform2f(picture ? offsetUniform_ : half_.offset, scale.offsetX, scale.offsetY);
    gl_.BlendFunc(GL_ONE, picture ? GL_ONE_MINUS_SRC_ALPHA : GL_ONE);
    toneSet_ = false;
    for (std::size_t start = 0; start < batchNames_.size();) {
        std::size_t end = start + 1;
        while (end < batchNames_.size() && batchNames_[end] == batchNames_[start]) ++end;
        gl_.BindTexture(GL_TEXTURE_2D, batchNames_[start]);
        const auto found = tones_.find(batchNames_[start]);
        const Tone tone = found == tones_.end() ? Tone{} : found->second;
        if (picture) {
            useTone(tone);
        } else {
            gl_.Uniform3f(half_.toneScale, tone.scale[0], tone.scale[1], tone.scale[2]);
            gl_.Uniform3f(half_.toneBase, tone.base[0], tone.base[1], tone.base[2]);
        }
        gl_.DrawElements(GL_TRIANGLES, static_cast<GLsizei>((end - start) * 6), GL_UNSIGNED_SHORT,
                         // NOLINTNEXTLINE(performance-no-int-to-ptr): GL takes the offset as a pointer
                         reinterpret_cast<const void*>(start * 6 * sizeof(GLushort)));
        ++drawCalls_;
        start = end;
    }
}

Renderer::FrameScale Renderer::frameScale(const FramePlace& at) {
    const float fwf = static_cast<float>(at.fw), fhf = static_cast<float>(at.fh);
    return {2.0f / at.design.width * (static_cast<float>(at.width) / fwf),
            2.0f / at.design.height * (static_cast<float>(at.height) / fhf),
            2.0f * static_cast<float>(at.left) / fwf - 1.0f,
            2.0f * static_cast<float>(at.bottom) / fhf - 1.0f};
}

void Renderer::setInlayUniforms(const InlayProgram& program, const InlayLayer& layer, const FramePlace& at,
                                const FrameScale& scale) {
    gl_.Uniform2f(program.scale, scale.x, scale.y);
    gl_.Uniform2f(program.offset, scale.offsetX, scale.offsetY);
    // From the frame's clip space to the pictures' texels: pixel = (p + 1) / 2 · frame, then their
    // place and size in the frame.
    const float fw = static_cast<float>(at.fw), fh = static_cast<float>(at.fh);
    const float w = static_cast<float>(layer.w), h = static_cast<float>(layer.h);
    gl_.Uniform2f(program.layerScale, fw / (2.0f * w), fh / (2.0f * h));
    gl_.Uniform2f(program.layerOffset, (fw / 2.0f - static_cast<float>(layer.x)) / w,
                  (fh / 2.0f - static_cast<float>(layer.y)) / h);
}

void Renderer::useInlayProgram(const InlayLayer& layer, const Tone& tone, const FramePlace& at,
                               const FrameScale& scale) {
    gl_.UseProgram(inlay_.program);
    setInlayUniforms(inlay_, layer, at, scale);
    gl_.Uniform3f(inlay_.toneScale, tone.scale[0], tone.scale[1], tone.scale[2]);
    gl_.Uniform3f(inlay_.toneBase, tone.base[0], tone.base[1], tone.base[2]);
    gl_.ActiveTexture(GL_TEXTURE1);
    gl_.BindTexture(GL_TEXTURE_2D, layer.texture);
    gl_.ActiveTexture(GL_TEXTURE2);
    gl_.BindTexture(GL_TEXTURE_2D, layer.overlaps);
    gl_.ActiveTexture(GL_TEXTURE0);
}

bool Renderer::buildInlayPrograms() {
    if (inlay_.program != 0) return true;
    if (inlay_.failed) return false;
    const std::string vertexHeader = gles_ ? "#version 100\n" : "#version 120\n";
    const std::string fragmentHeader =
        gles_ ? "#version 100\nprecision mediump float;\n"
                "#ifdef GL_FRAGMENT_PRECISION_HIGH\n#define LAYER_PRECISION highp\n#else\n"
                "#define LAYER_PRECISION mediump\n#endif\n"
              : "#version 120\n#define LAYER_PRECISION\n";
    const GLuint inlayVertex = startShader(gl_, GL_VERTEX_SHADER, vertexHeader + kInlayVertexBody);
    const GLuint plainVertex = startShader(gl_, GL_VERTEX_SHADER, vertexHeader + kVertexBody);
    std::string error;
    const auto link = [&](GLuint vertex, const std::string& fragmentBody, InlayProgram& out) {
        const GLuint fragment = startShader(gl_, GL_FRAGMENT_SHADER, fragmentHeader + fragmentBody);
        const GLuint program = startProgram(gl_, vertex, fragment);
        GLint linked = 0;
        gl_.GetProgramiv(program, GL_LINK_STATUS, &linked);
        if (linked == 0 && error.empty()) {
            error = shaderError(gl_, vertex, GL_VERTEX_SHADER);
            if (error.empty()) error = shaderError(gl_, fragment, GL_FRAGMENT_SHADER);
            if (error.empty()) error = "their shader program does not link";
        }
        gl_.DeleteShader(fragment);
        if (linked == 0) {
            gl_.DeleteProgram(program);
            return;
        }
        out.program = program;
        gl_.UseProgram(program);
        gl_.Uniform1i(gl_.GetUniformLocation(program, "uTexture"), 0);
        gl_.Uniform1i(gl_.GetUniformLocation(program, "uLayer"), 1);
        gl_.Uniform1i(gl_.GetUniformLocation(program, "uOverlap"), 2);
        out.scale = gl_.GetUniformLocation(program, "uScale");
        out.offset = gl_.GetUniformLocation(program, "uOffset");
        out.toneScale = gl_.GetUniformLocation(program, "uToneScale");
        out.toneBase = gl_.GetUniformLocation(program, "uToneBase");
        out.layerScale = gl_.GetUniformLocation(program, "uLayerScale");
        out.layerOffset = gl_.GetUniformLocation(program, "uLayerOffset");
    };
    link(inlayVertex, kInlayFragmentBody, inlay_);
    link(plainVertex, std::string("#define HALF_OF_EACH\n") + kFragmentBody, half_);
    gl_.DeleteShader(inlayVertex);
    gl_.DeleteShader(plainVertex);
    if (inlay_.program != 0 && half_.program != 0) return true;
    std::fprintf(stderr, "fletchway: texts on boards are drawn on their own: %s\n", error.c_str());
    if (inlay_.program != 0) gl_.DeleteProgram(inlay_.program);
    if (half_.program != 0) gl_.DeleteProgram(half_.program);
    inlay_ = {};
    half_ = {};
    inlay_.failed = true;
    return false;
}

void Renderer::buildDirectorFrame() {
    Director& director = Director::get();
    if (snapshot_.name != 0 && director.sceneChanges() != snapshot_.atChange) dropSnapshot();
    if (snapshot_.name == 0) {
        director.buildDrawList(frame_);
        return;
    }
    frame_.clear();
    director.overlay().appendTo(frame_, director.getFrameSize(), director.getWinSize(),
                                director.getSafeArea());
}

void Renderer::drawDirector() {
    Director& director = Director::get();
    buildDirectorFrame();
    drawAndRemember(director.getFrameSize(), director.getWinSize(), director.getSafeArea());
}

bool Renderer::drawDirectorIfChanged() {
    Director& director = Director::get();
    buildDirectorFrame();
    if (sameAsDrawn(frame_, director.getFrameSize(), director.getWinSize(), director.getSafeArea()))
        return false;
    drawAndRemember(director.getFrameSize(), director.getWinSize(), director.getSafeArea());
    return true;
}

void Renderer::drawAndRemember(Size framePixels, Size design, const Insets& safe) {
    drawOver(snapshot_.name, frame_, framePixels, design, safe, true);
    drawnSnapshot_ = snapshot_.name != 0;
    drawn_.swap(frame_);
    drawnTextureIds_.clear();
    for (const Quad& q : drawn_) drawnTextureIds_.push_back(q.texture ? q.texture->id : 0);
    drawnFrameSize_ = framePixels;
    drawnDesign_ = design;
    drawnSafe_ = safe;
    drawnValid_ = true;
}

bool Renderer::sameAsDrawn(const DrawList& quads, Size framePixels, Size design, const Insets& safe) const {
    if (!drawnValid_ || !(framePixels == drawnFrameSize_) || !(design == drawnDesign_) ||
        !(safe == drawnSafe_) || drawnSnapshot_ != (snapshot_.name != 0) || quads.size() != drawn_.size())
        return false;
    for (std::size_t i = 0; i < quads.size(); ++i) {
        const Quad& now = quads[i];
        const Quad& then = drawn_[i];
        if (now.texture != then.texture || now.bleeds != then.bleeds || now.inlay != then.inlay ||
            now.inlayBoard != then.inlayBoard)
            return false;
        // Only `now`'s texture is looked at: it is alive, and if it has the address of the one
        // drawn then, its id tells whether it is that one.
        if (now.texture && (now.texture->id != drawnTextureIds_[i] || now.texture->hasChangedRows()))
            return false;
        // Bit for bit: a corner at -0 instead of 0 draws again, which changes no pixel but is safe.
        // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): bit for bit is what is meant
        if (std::memcmp(now.v, then.v, sizeof now.v) != 0) return false;
    }
    return true;
}

// Reads the bottom left width x height pixels of the current framebuffer as RGBA, top row first. A
// side of zero or less gives an empty result.
std::vector<std::uint8_t> Renderer::readPixels(int width, int height) {
    if (width <= 0 || height <= 0) return {};
    const std::size_t row = static_cast<std::size_t>(width) * 4u;
    std::vector<std::uint8_t> bottomUp(row * static_cast<std::size_t>(height));
    gl_.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl_.ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    std::vector<std::uint8_t> topDown(bottomUp.size());
    for (int y = 0; y < height; ++y) {
        // GL returns the bottom row first, so with a height of 3 the top row, y = 0, comes from
        // row 2.
        std::memcpy(topDown.data() + static_cast<std::size_t>(y) * row,
                    bottomUp.data() + static_cast<std::size_t>(height - 1 - y) * row, row);
    }
    return topDown;
}

}  // namespace engine
