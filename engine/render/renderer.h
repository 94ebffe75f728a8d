// Renderer: the one sprite batcher. Draws a DrawList (quads in window design points) with one
// GLSL ES 100 shader (a GLSL 120 header variant on desktop GL 2.1) into the frame, the design area
// placed by the "show all" viewport. Quads that bleed (Quad::bleeds: scenery) also cover the
// borders around it; all others are clipped to it with a scissor. What nothing covers stays black.
//
// - Consecutive quads of one texture go out in one draw call, so draw calls per frame equal the
//   texture changes in draw order (plus one per 16,384 quads, the limit of 16-bit indices, and one
//   where quads change between bleeding and clipped, or between opaque and blended).
// - Each Texture is uploaded once, keyed by Texture::id (LINEAR, CLAMP_TO_EDGE, no mipmaps, so any
//   size works), with its colour premultiplied by alpha; alpha-only and two-tone textures go up
//   as luminance-alpha (2 bytes a texel), the shader turning two-tone texels into their colours.
//   A texture from a file then drops its CPU copy. Changed rows of an in-memory texture
//   go up again at its next draw. The GPU copy is freed after the Texture is destroyed (through
//   Texture::destroyedHook(), applied at the next draw or at destruction).
// - uploadReadyTextures() uploads images that the asset decoder has finished in the background
//   (images a scene asked for but has not drawn yet) within a time budget, so the frame that
//   first draws them finds them there; prepareScene() does the same for a scene about to be shown.
//   Before a scene change waits for images it lacks, the old scene's images that the new one does
//   not use are freed first, so the two screens' images are never on the GPU together: the old
//   scene, as last drawn, is copied into one texture of the frame's size (only when that frees
//   more than it takes) and drawn in its place, under the overlay, until the change has taken
//   effect. The old scene is never drawn from its own images again.
//   A large image goes up in row bands (its storage first, then about kBandBytes of rows at a
//   time), over as many frames as the budget needs; it counts as on the GPU, and is drawn from
//   there, only once wholly uploaded (a draw that needs it earlier uploads the rest at once).
// - Blending is GL_ONE, GL_ONE_MINUS_SRC_ALPHA with premultiplied texels and vertex colours, so
//   soft edges of art never show dark fringes and opacity fades colour and coverage together.
// - A quad without texture is drawn as a flat rectangle of its vertex colour.
// - Fewer pixels: opaque quads (an image without alpha, all corners at full opacity) are drawn with
//   blending off; what opaque quads and the opaque areas of images above a quad hide of it, and
//   the clear margins of its image, are not drawn (see occlusion.h). Neither changes the picture.
// - Texts fading with the board they lie on (inlay.h) are drawn with the board in one pass, from
//   two pictures of them drawn once (textures of the frame pixels they cover, 8 bytes a pixel),
//   again only when they change; a Director frame that no longer shows them frees their pictures.
//   Without framebuffer objects, or when the pictures cannot be made, each quad is drawn alone.
// - Draw only what changed: drawDirectorIfChanged() draws the running scene only when its pixels
//   would differ from the last frame drawn: the draw list is built (cheap) and compared with the
//   one drawn last, quad by quad (the same images, none edited in memory since, the same corners,
//   texture coordinates and colours), along with the frame size and the design resolution. So a
//   node that moved, a sprite whose frame changed, an action or an animation that showed anything,
//   an image that arrived, or a resized window all draw; a screen at rest draws nothing.
//
// The GL context must be current whenever a Renderer is made, draws, reads or is destroyed.
// Knows nothing of SDL: the shell hands in its GL loader.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/assets/texture.h"
#include "engine/base/geometry.h"
#include "engine/core/draw_list.h"
#include "engine/render/gl_functions.h"
#include "engine/render/inlay.h"

namespace engine {

struct Texture;
class Node;

// A platform's own decoder of image files (a browser's, which decodes off the main thread), which
// the renderer asks first for an image from a file that it has to put on the GPU while one is set
// (Renderer::setPlatformImages). The image's file has been read (and its content checked) by the
// time status() is asked.
class PlatformImages {
  public:
    enum class Status { NotTaken, Decoding, Ready };
    virtual ~PlatformImages() = default;
    // NotTaken leaves `texture` to the engine's decoder; the first call may start decoding it.
    virtual Status status(const Texture& texture) = 0;
    // Uploads a Ready image whole into the texture bound to GL_TEXTURE_2D (its storage made
    // here) and gives the format it went up in; nullopt when it could not, and the engine's
    // decoder takes the image over.
    virtual std::optional<PixelFormat> uploadBound(const Texture& texture) = 0;
    // The texture went up another way, or is gone: its decode is of no more use.
    virtual void forget(std::uint64_t textureId) = 0;
};

class Renderer {
  public:
    // `gles`: true for a GL ES 2 (or later) context, false for desktop GL 2.1. Returns nullptr with
    // `error` set when a GL function is missing or the shader does not build.
    static std::unique_ptr<Renderer> create(GlProcLoader loader, bool gles, std::string& error);
    // create() in two halves, so that the caller can go on while the context builds the shader
    // program (a browser's GPU process does it in parallel): start() sends the shaders and the
    // link, finishStart() checks them and makes the rest, false with `error` set as create()
    // would fail. Nothing else may be called in between but building(), which tells, without
    // waiting, whether finishStart() would still wait for the program; ask it only of a context
    // with KHR_parallel_shader_compile enabled (elsewhere the query itself waits, or fails).
    static std::unique_ptr<Renderer> start(GlProcLoader loader, bool gles, std::string& error);
    bool building() const;
    bool finishStart(std::string& error);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Clears the whole frame (pixels) to black and draws `quads` into it, the design area at its
    // show-all viewport (within the `safe` insets): bleeding quads wherever they reach, the others
    // inside the viewport only.
    void draw(const DrawList& quads, Size framePixels, Size design, const Insets& safe = {});
    // Builds and draws the Director's running scene for its frame size and design resolution.
    void drawDirector();
    // Draws the Director's running scene unless it would give the same pixels as the last frame
    // that drawDirector() or this drew; true when it drew (and the shell should present).
    bool drawDirectorIfChanged();
    // Forgets the last frame drawn, so the next drawDirectorIfChanged() draws: for a shell that
    // drew something else over the frame, or whose frame's contents were lost.
    void forgetDrawnFrame() { drawnValid_ = false; }
    // Frames drawn since the renderer was made (every draw, whatever called it).
    std::uint64_t framesDrawn() const { return framesDrawn_; }
    // The pixels the last draw drew, over the frame's (as occlusion.h's overdraw() counts them),
    // the pictures of inlays it drew included.
    double lastOverdraw() const { return lastOverdraw_; }
    // What the pictures of inlays kept on the GPU take, about (4 bytes a texel).
    std::size_t inlayBytes() const;

    // The frame's pixels as RGBA rows, top row first (alpha as held by the framebuffer).
    std::vector<std::uint8_t> readPixels(int width, int height);

    // Uploads decoded images of the Director's assets not yet on the GPU, band by band, until
    // `budgetSeconds` is spent (at least one band when any image is ready).
    void uploadReadyTextures(double budgetSeconds);
    // Brings the images that `scene`'s first frame shows onto the GPU without waiting: images whose
    // pixels are ready go up band by band within `budgetSeconds`; the others are left decoding
    // (asked for again if their pixels were released). True once every one of them is there (images
    // that cannot be shown, or whose decoding failed, count as there: drawing them reports it;
    // images whose files have not arrived, Assets::hasArrived, count as not there). A shell
    // with decode threads makes it the Director's scene readiness, so a new scene's first frame
    // finds its images on the GPU.
    // An image whose every quad in that frame lies under opaque images (scenery, occlusion.h) is
    // neither waited for nor uploaded ahead: its decode is dropped, or what was made of it freed. A
    // later frame that shows it decodes and uploads it then (a backdrop kept behind a scrolling
    // world is never shown at all).
    bool prepareScene(const Node& scene, double budgetSeconds);
    // Whether the old scene is being shown from its copy while a scene change waits (see above).
    bool showsSceneSnapshot() const { return snapshot_.name != 0; }
    // Frees the GPU copy (and any CPU copy) of every image of the Director's assets that nothing
    // holds and that nobody has asked for since the running scene was asked for
    // (Assets::forEachUnusedTexture): a shell calls it after a scene change, so only what the
    // running scene uses stays resident. An evicted image decodes from its file again when a
    // later scene asks for it.
    void releaseUnusedTextures();
    // While `images` is set (not owned; nullptr for none), prepareScene() takes the images it
    // decodes from it (an image it is still decoding keeps the scene waiting) and a draw takes
    // those it has ready; a draw that needs one still decoding decodes it in the engine.
    void setPlatformImages(PlatformImages* images) { platformImages_ = images; }
    static constexpr std::size_t kBandBytes = 256 * 1024;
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
        std::size_t bytes = 0;      // what the GPU keeps of it, about
    };

    // An image from a file whose rows are going up band by band.
    struct PartialUpload {
        GLuint name = 0;
        int rowsDone = 0;
    };

    Renderer() = default;
    bool startInit(GlProcLoader loader, bool gles, std::string& error);
    GLuint textureFor(const Texture* texture);
    // False (with a warning, once) for a texture the GPU cannot hold.
    bool uploadable(const Texture& texture);
    GLuint newTextureName();  // generated, bound, with the renderer's sampling parameters
    // The next `rows` rows of a banded upload (started if need be); true once the image is whole.
    bool uploadRows(const Texture& texture, int rows);
    // Bands of a decoded image until it is whole (true) or `deadline` has passed (at least one band).
    bool uploadBands(const Texture& texture, std::chrono::steady_clock::time_point deadline);
    bool prepare(const DrawList& quads, double budgetSeconds);
    // Before the Director's running scene gives way to a scene drawing `next`: when `next` needs
    // images not on the GPU (but those left behind scenery), and freeing the running scene's
    // images that `next` neither draws nor asked for frees more than a copy of the frame takes,
    // copies the running scene into snapshot_ and frees them.
    void makeRoomFor(const DrawList& next);
    // Into leftBehindScenery_: the images from files, not shown by the frame drawn last, whose
    // every quad in `next` lies in the frame under opaque images above it (occlusion.h); their
    // decodes are dropped, their decoded pixels or GPU copies freed.
    void leaveImagesBehindScenery(const DrawList& next);
    void freeTexture(const Texture& texture);
    void dropSnapshot();
    // The Director's frame into frame_: its running scene and overlay, or only the overlay while
    // the scene is shown from snapshot_.
    void buildDirectorFrame();
    // draw(), with `under` (a texture of the frame's size, 0 for none) covering the whole frame first.
    // `directorFrame`: the Director's running scene, whose frame frees the pictures of inlays it
    // no longer shows.
    void drawOver(GLuint under, const DrawList& quads, Size framePixels, Size design, const Insets& safe,
                  bool directorFrame);
    // Records a wholly uploaded image as on the GPU and drops its CPU copy; returns `name`.
    GLuint completeUpload(const Texture& texture, GLuint name);
    // Uploads a texture that platformImages_ has Ready; its GL name, 0 when it could not.
    GLuint uploadFromPlatform(const Texture& texture);
    const std::uint8_t* uploadablePixels(const Texture& texture, int firstRow, int rows);
    void releaseScratch();
    // The shader's map from texel to premultiplied colour: identity, or a two-tone texture's.
    struct Tone {
        std::array<float, 3> scale{1, 1, 1};
        std::array<float, 3> base{0, 0, 0};
    };
    void useTone(const Tone& tone);
    void freeDestroyedTextures();
    // Where a draw puts the design area, in the frame's whole pixels (GL's origin, bottom left).
    struct FramePlace {
        int fw = 0, fh = 0;
        int left = 0, bottom = 0, width = 0, height = 0;
        Size design;
    };
    // Sends vertices_ to the vertex buffer and turns on the quad attributes.
    void streamVertices();
    // Points the quad attributes at the vertex buffer, from OFFSET bytes on.
    void pointVertexAttributes(std::size_t offset);
    // Quads as they stand (visibleQuads()'s output) into the bound framebuffer, the frame's pixels
    // moved by (-shiftX, -shiftY); `under` as drawOver(); boards of inlays drawn with their
    // pictures when `fromPictures`.
    void drawQuads(const DrawList& visible, const FramePlace& at, int shiftX, int shiftY, GLuint under,
                   bool fromPictures);
    // The pictures of an inlay group (inlay.h): its riders drawn at full opacity into textures of
    // the frame pixels they cover (x, y from the frame's bottom left).
    struct InlayLayer {
        std::uint32_t group = 0;
        DrawList riders;
        std::vector<std::uint64_t> riderTextureIds;
        Size frame, design;
        Insets safe;
        GLuint texture = 0;   // the riders composited at full opacity
        GLuint overlaps = 0;  // half the riders' sum, for where they overlap (see the shader)
        int x = 0, y = 0, w = 0, h = 0;
    };
    // Keeps a picture of every group in pictures_ (drawing those missing or changed) and, when
    // `freeOthers`, frees the rest; false when one that the frame draws from could not be made.
    bool keepInlayLayers(const FramePlace& at, const DrawableAreas& areas, Size framePixels,
                         const Insets& safe, bool freeOthers);
    bool sameRiders(const InlayLayer& layer, const InlayPicture& picture, Size framePixels,
                    const FramePlace& at, const Insets& safe) const;
    bool drawInlayPicture(InlayLayer& layer, const InlayPicture& picture, const FramePlace& at,
                          const DrawableAreas& areas);
    // The riders into the bound framebuffer at the pictures' place: as the frame would draw them
    // (`picture`), or half of each, added up.
    void drawRiders(const InlayLayer& layer, const DrawList& riders, const FramePlace& at, bool picture);
    void freeLayer(InlayLayer& layer);
    const InlayLayer* findLayer(std::uint32_t group) const;
    // The programs that draw a board with its pictures and add up half of each rider (made on
    // first use); false (for good) when they do not build.
    struct InlayProgram {
        GLuint program = 0;
        bool failed = false;
        GLint scale = -1, offset = -1, toneScale = -1, toneBase = -1, layerScale = -1, layerOffset = -1;
    };
    bool buildInlayPrograms();
    // The design area's map onto the frame's clip space.
    struct FrameScale {
        float x = 0, y = 0, offsetX = 0, offsetY = 0;
    };
    static FrameScale frameScale(const FramePlace& at);
    void setInlayUniforms(const InlayProgram& program, const InlayLayer& layer, const FramePlace& at,
                          const FrameScale& scale);
    void useInlayProgram(const InlayLayer& layer, const Tone& tone, const FramePlace& at,
                         const FrameScale& scale);
    // Draws frame_ (the running scene's list) and remembers it as the frame drawn.
    void drawAndRemember(Size framePixels, Size design, const Insets& safe);
    bool sameAsDrawn(const DrawList& quads, Size framePixels, Size design, const Insets& safe) const;
    void forget(std::unordered_map<std::uint64_t, GpuTexture>::iterator it);

    GlFunctions gl_;
    bool gles_ = false;
    GLuint program_ = 0;
    GLuint vertexShader_ = 0, fragmentShader_ = 0;  // from start() until finishStart()
    GLuint vertexBuffer_ = 0;
    GLuint indexBuffer_ = 0;
    GLuint whiteTexture_ = 0;
    GLint scaleUniform_ = -1;
    GLint offsetUniform_ = -1;
    GLint toneScaleUniform_ = -1;
    GLint toneBaseUniform_ = -1;
    std::unordered_map<GLuint, Tone> tones_;  // two-tone textures only
    Tone currentTone_;
    bool toneSet_ = false;
    GLint maxTextureSize_ = 0;
    PlatformImages* platformImages_ = nullptr;
    std::unordered_map<std::uint64_t, GpuTexture> textures_;
    std::unordered_map<std::uint64_t, PartialUpload> partial_;
    std::vector<std::uint64_t> destroyed_;
    std::vector<std::uint8_t> scratch_;
    struct GpuVertex {
        float x, y, u, v;
        std::uint8_t r, g, b, a;  // premultiplied
    };
    std::vector<GpuVertex> vertices_;
    std::vector<GLuint> batchNames_;         // texture of each drawn quad, in draw order
    std::vector<bool> batchBleeds_;          // whether each drawn quad bleeds, in draw order
    std::vector<bool> batchOpaque_;          // whether it is drawn with blending off
    std::vector<std::uint32_t> batchInlay_;  // the inlay group whose picture it is drawn with, or 0
    // Inlays: their programs, the pictures kept, and what the last draw planned.
    InlayProgram inlay_, half_;
    bool inlaysWork_ = true;  // false once this context could not make a picture
    std::vector<InlayLayer> layers_;
    DrawList planned_;
    std::vector<InlayPicture> pictures_;
    DrawList pictureQuads_;
    double lastOverdraw_ = 0.0;
    DrawList frame_;
    DrawList nextFrame_;                                    // of a scene being prepared
    std::unordered_set<const Texture*> leftBehindScenery_;  // of the scene being prepared
    // The old scene as last drawn, while a scene change waits (0: none); taken at the Director's
    // sceneChanges() count `atChange`, dropped once that count moves.
    struct Snapshot {
        GLuint name = 0;
        std::uint64_t atChange = 0;
    };
    Snapshot snapshot_;
    DrawList visible_;  // what draw() draws of its list (occlusion.h)
    // The last frame drawn from the Director, with the ids of its quads' textures (a destroyed
    // texture's address may come back for another one).
    DrawList drawn_;
    std::vector<std::uint64_t> drawnTextureIds_;
    Size drawnFrameSize_, drawnDesign_;
    Insets drawnSafe_;
    bool drawnSnapshot_ = false;  // the last frame drawn showed snapshot_
    bool drawnValid_ = false;
    std::uint64_t framesDrawn_ = 0;
    int drawCalls_ = 0;
    bool warnedTooLarge_ = false;
};

}  // namespace engine
