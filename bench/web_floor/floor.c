// The floor the web build's start-up is measured against: the smallest emscripten page that draws
// with WebGL. It makes a WebGL 1 context on the canvas, clears it on every animation frame and
// notes window.floor.drawnAt = performance.now() after its first frame, as the game's page notes
// window.fletchway.startedAt.
#include <GLES2/gl2.h>
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

static int frames = 0;

static void frame(void) {
    glClearColor(0.11f, 0.21f, 0.34f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (++frames == 1) EM_ASM(window.floor = {drawnAt : performance.now()};);
}

int main(void) {
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.alpha = EM_FALSE;
    attributes.depth = EM_FALSE;
    attributes.antialias = EM_FALSE;
    attributes.majorVersion = 1;
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_create_context("#canvas", &attributes);
    if (context <= 0) return 1;
    emscripten_webgl_make_context_current(context);
    emscripten_set_main_loop(frame, 0, 0);
    return 0;
}
