/*
 * Warms up the GL driver on a worker thread: run() builds a temporary EGL context, links a small
 * program in it, publishes the outcome and then sleeps until released. WarmUpContext stays on that
 * thread from make() to its destructor, because an EGL context is current per thread. GlWarmUp's
 * flags are shared under mutex_, and one condition variable serves both waits: run() for
 * released_, waitWarmedUp() for done_.
 */
#include "engine/platform/sdl/gl_warm_up.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <dlfcn.h>

#include <utility>

#include "engine/platform/sdl/gl_drivers.h"

namespace engine {

namespace {

const char* const kVertexSource =
    "#version 100\n"
    "attribute vec2 aPosition;\nattribute vec2 aTexCoord;\nvarying vec2 vTexCoord;\n"
    "void main() { vTexCoord = aTexCoord; gl_Position = vec4(aPosition, 0.0, 1.0); }\n";
const char* const kFragmentSource =
    "#version 100\nprecision mediump float;\n"
    "uniform sampler2D uTexture;\nvarying vec2 vTexCoord;\n"
    "void main() { gl_FragColor = texture2D(uTexture, vTexCoord); }\n";

// The thread's EGL: the library is opened, never closed (the window's context uses the same
// driver), and every entry point is looked up through eglGetProcAddress, so nothing links EGL.
class WarmUpContext {
  public:
    // Makes a surfaceless GL ES 2 context current on this thread; false when there is none.
    bool make() {
        void* egl = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (egl == nullptr) return false;
        getProc_ = reinterpret_cast<PFNEGLGETPROCADDRESSPROC>(dlsym(egl, "eglGetProcAddress"));
        if (getProc_ == nullptr) return false;
        const auto getPlatformDisplay = load<PFNEGLGETPLATFORMDISPLAYEXTPROC>("eglGetPlatformDisplayEXT");
        const auto initialize = load<PFNEGLINITIALIZEPROC>("eglInitialize");
        const auto bindApi = load<PFNEGLBINDAPIPROC>("eglBindAPI");
        const auto chooseConfig = load<PFNEGLCHOOSECONFIGPROC>("eglChooseConfig");
        const auto createContext = load<PFNEGLCREATECONTEXTPROC>("eglCreateContext");
        makeCurrent_ = load<PFNEGLMAKECURRENTPROC>("eglMakeCurrent");
        destroyContext_ = load<PFNEGLDESTROYCONTEXTPROC>("eglDestroyContext");
        terminate_ = load<PFNEGLTERMINATEPROC>("eglTerminate");
        releaseThread_ = load<PFNEGLRELEASETHREADPROC>("eglReleaseThread");
        // All pointers are checked before display_ is set, so a display_ other than EGL_NO_DISPLAY
        // tells the destructor that its cleanup functions are loaded.
        if (!getPlatformDisplay || !initialize || !bindApi || !chooseConfig || !createContext ||
            !makeCurrent_ || !destroyContext_ || !terminate_ || !releaseThread_)
            return false;
        display_ = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display_ == EGL_NO_DISPLAY) return false;
        if (initialize(display_, nullptr, nullptr) == EGL_FALSE) {
            // Nothing was initialised, so the destructor must find no display to terminate.
            display_ = EGL_NO_DISPLAY;
            return false;
        }
        if (bindApi(EGL_OPENGL_ES_API) == EGL_FALSE) return false;
        // Left out, EGL_SURFACE_TYPE defaults to EGL_WINDOW_BIT and would demand window configs;
        // no surface is made here at all.
        const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                           EGL_OPENGL_ES2_BIT, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint configs = 0;
        // eglChooseConfig also succeeds when nothing matches, so the count must be checked as
        // well.
        if (chooseConfig(display_, configAttributes, &config, 1, &configs) == EGL_FALSE || configs == 0)
            return false;
        const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
        context_ = createContext(display_, config, EGL_NO_CONTEXT, contextAttributes);
        if (context_ == EGL_NO_CONTEXT) return false;
        // If this fails, context_ is already set and the destructor still destroys it.
        return makeCurrent_(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) != EGL_FALSE;
    }

    // Compiles and links a program like the renderer's; true when it links.
    bool compileProgram() const {
        const auto createShader = load<PFNGLCREATESHADERPROC>("glCreateShader");
        const auto shaderSource = load<PFNGLSHADERSOURCEPROC>("glShaderSource");
        const auto compileShader = load<PFNGLCOMPILESHADERPROC>("glCompileShader");
        const auto deleteShader = load<PFNGLDELETESHADERPROC>("glDeleteShader");
        const auto createProgram = load<PFNGLCREATEPROGRAMPROC>("glCreateProgram");
        const auto attachShader = load<PFNGLATTACHSHADERPROC>("glAttachShader");
        const auto linkProgram = load<PFNGLLINKPROGRAMPROC>("glLinkProgram");
        const auto getProgramiv = load<PFNGLGETPROGRAMIVPROC>("glGetProgramiv");
        const auto deleteProgram = load<PFNGLDELETEPROGRAMPROC>("glDeleteProgram");
        if (!createShader || !shaderSource || !compileShader || !deleteShader || !createProgram ||
            !attachShader || !linkProgram || !getProgramiv || !deleteProgram)
            return false;
        const GLuint program = createProgram();
        for (const auto& [kind, source] : {std::pair{GLenum{GL_VERTEX_SHADER}, kVertexSource},
                                           std::pair{GLenum{GL_FRAGMENT_SHADER}, kFragmentSource}}) {
            const GLuint shader = createShader(kind);
            shaderSource(shader, 1, &source, nullptr);
            compileShader(shader);
            attachShader(program, shader);
            deleteShader(shader);  // freed with the program
        }
        linkProgram(program);
        GLint linked = GL_FALSE;
        // Compile errors are not queried one by one: a shader that failed to compile makes the
        // link fail, so this status covers both.
        getProgramiv(program, GL_LINK_STATUS, &linked);
        deleteProgram(program);
        return linked != GL_FALSE;
    }

    // Frees the context and the display (whatever make() got to).
    ~WarmUpContext() {
        if (display_ == EGL_NO_DISPLAY) return;
        // Unbound first, since EGL only marks a context for deletion while it is still current.
        makeCurrent_(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (context_ != EGL_NO_CONTEXT) destroyContext_(display_, context_);
        terminate_(display_);
        releaseThread_();
    }

  private:
    template <class Fn>
    Fn load(const char* name) const {
        return reinterpret_cast<Fn>(getProc_(name));
    }

    PFNEGLGETPROCADDRESSPROC getProc_ = nullptr;
    PFNEGLMAKECURRENTPROC makeCurrent_ = nullptr;
    PFNEGLDESTROYCONTEXTPROC destroyContext_ = nullptr;
    PFNEGLTERMINATEPROC terminate_ = nullptr;
    PFNEGLRELEASETHREADPROC releaseThread_ = nullptr;
    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
};

}  // namespace

// thread_ is declared last, so the mutex, the condition variable and the flags exist before run()
// can touch them.
GlWarmUp::GlWarmUp() : thread_([this] { run(); }) {}

GlWarmUp::~GlWarmUp() {
    // Must come before the join: run() waits for released_ even when the warm-up failed, so
    // joining first would hang.
    release();
    thread_.join();
}

void GlWarmUp::run() {
    WarmUpContext context;
    const bool warmedUp = context.make() && context.compileProgram();
    // Done here because it needs the context current, and before done_ is set, so whoever
    // waitWarmedUp() lets go finds it finished.
    if (warmedUp) keepGlDriversLoaded();
    // Locked only after the slow work, so release() never blocks for the length of the warm-up.
    std::unique_lock<std::mutex> lock(mutex_);
    done_ = true;
    warmedUp_ = warmedUp;
    changed_.notify_all();
    // The predicate keeps an early release from being lost: if release() ran during the compile,
    // released_ is already true and this returns at once. Waiting gives up the mutex, which lets
    // waitWarmedUp() read the result.
    changed_.wait(lock, [this] { return released_; });
    // The context is freed here, on the thread that made it, as `context` goes.
}

void GlWarmUp::release() {
    const std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    // Both kinds of waiter share changed_, so waking just one could pick a thread waiting for the
    // other flag.
    changed_.notify_all();
}

bool GlWarmUp::waitWarmedUp() {
    std::unique_lock<std::mutex> lock(mutex_);
    // A wake-up from release() alone does not end this wait. done_ is never reset, so later calls
    // return at once.
    changed_.wait(lock, [this] { return done_; });
    return warmedUp_;
}

}  // namespace engine
