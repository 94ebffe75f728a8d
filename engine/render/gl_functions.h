// The GL ES 2 entry points the renderer uses, loaded at run time through a shell-supplied loader
// (SDL_GL_GetProcAddress on desktop and headless), so nothing links libGL directly. The same set
// exists in desktop GL 2.1, so one table serves both kinds of context.
#pragma once

// Builds a table of GL function pointers from one macro list, so that the members and the code
// that fills them cannot drift apart. The list is expanded once here to declare a member per entry
// and once more in GlFunctions::load to look each of them up by name. Nothing in the table may be
// called before load has returned true. The define below has to come before the GL header: with it
// at 0 the header gives the constants and the pointer types but declares no functions that would
// need linking.
#define GL_GLES_PROTOTYPES 0
#include <GLES2/gl2.h>

#include <string>

namespace engine {

using GlProcLoader = void* (*)(const char* name);

#define FLETCH_GL_FUNCTIONS(X)                                   \
    X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                     \
    X(PFNGLATTACHSHADERPROC, AttachShader)                       \
    X(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation)           \
    X(PFNGLBINDBUFFERPROC, BindBuffer)                           \
    X(PFNGLBINDTEXTUREPROC, BindTexture)                         \
    X(PFNGLBLENDFUNCPROC, BlendFunc)                             \
    X(PFNGLBUFFERDATAPROC, BufferData)                           \
    X(PFNGLCLEARPROC, Clear)                                     \
    X(PFNGLCLEARCOLORPROC, ClearColor)                           \
    X(PFNGLCOMPILESHADERPROC, CompileShader)                     \
    X(PFNGLCOPYTEXIMAGE2DPROC, CopyTexImage2D)                   \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram)                     \
    X(PFNGLCREATESHADERPROC, CreateShader)                       \
    X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                     \
    X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                     \
    X(PFNGLDELETESHADERPROC, DeleteShader)                       \
    X(PFNGLDELETETEXTURESPROC, DeleteTextures)                   \
    X(PFNGLDISABLEPROC, Disable)                                 \
    X(PFNGLDRAWELEMENTSPROC, DrawElements)                       \
    X(PFNGLENABLEPROC, Enable)                                   \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray) \
    X(PFNGLFINISHPROC, Finish)                                   \
    X(PFNGLGENBUFFERSPROC, GenBuffers)                           \
    X(PFNGLGENTEXTURESPROC, GenTextures)                         \
    X(PFNGLGETERRORPROC, GetError)                               \
    X(PFNGLGETINTEGERVPROC, GetIntegerv)                         \
    X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)             \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                       \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)               \
    X(PFNGLGETSHADERIVPROC, GetShaderiv)                         \
    X(PFNGLGETSTRINGPROC, GetString)                             \
    X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)           \
    X(PFNGLLINKPROGRAMPROC, LinkProgram)                         \
    X(PFNGLPIXELSTOREIPROC, PixelStorei)                         \
    X(PFNGLREADPIXELSPROC, ReadPixels)                           \
    X(PFNGLSCISSORPROC, Scissor)                                 \
    X(PFNGLSHADERSOURCEPROC, ShaderSource)                       \
    X(PFNGLTEXIMAGE2DPROC, TexImage2D)                           \
    X(PFNGLTEXPARAMETERIPROC, TexParameteri)                     \
    X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D)                     \
    X(PFNGLUNIFORM1IPROC, Uniform1i)                             \
    X(PFNGLUNIFORM2FPROC, Uniform2f)                             \
    X(PFNGLUNIFORM3FPROC, Uniform3f)                             \
    X(PFNGLUSEPROGRAMPROC, UseProgram)                           \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)         \
    X(PFNGLVIEWPORTPROC, Viewport)

// Framebuffer objects: core in GL ES 2 and WebGL 1, and in every desktop GL of the last fifteen
// years, but not in GL 2.1 itself, so the renderer starts without them (and draws without what
// needs them).
#define FLETCH_GL_FRAMEBUFFER_FUNCTIONS(X)                     \
    X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)               \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus) \
    X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)         \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)     \
    X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)

struct GlFunctions {
#define FLETCH_GL_MEMBER(type, name) type name = nullptr;
    FLETCH_GL_FUNCTIONS(FLETCH_GL_MEMBER)
    FLETCH_GL_FRAMEBUFFER_FUNCTIONS(FLETCH_GL_MEMBER)
#undef FLETCH_GL_MEMBER
    bool hasFramebuffers = false;  // every one of FLETCH_GL_FRAMEBUFFER_FUNCTIONS was found

    // Loads every entry point; false with `missing` naming the first one not found. The
    // framebuffer functions are looked for too, and may be missing.
    bool load(GlProcLoader loader, std::string& missing);
};

}  // namespace engine
