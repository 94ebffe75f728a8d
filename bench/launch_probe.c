/* Preloaded into the desktop game by launch_bench: notes when the start-up steps of the shell
 * return (SDL_Init, the window, the GL context, the audio device) and when the first frame has been
 * swapped, as milliseconds since FLETCHWAY_PROBE_T0_NS (CLOCK_REALTIME, set just before exec).
 * With FLETCHWAY_PROBE_SECONDS=S the game runs on for S seconds after the first frame; with
 * FLETCHWAY_PROBE_REPLAY_END=1 until a replay played in the window is over (the shell then sets the
 * window's title). Then the memory is noted too (peak resident, resident anonymous and file-backed
 * now), with the worst frame after the first: the time from one swap to the next, less the time
 * the shell slept in SDL_Delay, and the frames swapped more than a second after the first (a
 * screen at rest swaps none). The line goes to the file FLETCHWAY_PROBE_OUT and the process
 * exits. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static double sinceStart(void) {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    const char* t0 = getenv("FLETCHWAY_PROBE_T0_NS");
    const double start = t0 ? strtod(t0, NULL) : 0.0;
    return ((double)ts.tv_sec * 1e9 + (double)ts.tv_nsec - start) / 1e6;
}

static double sdlInitMs = -1, windowMs = -1, contextMs = -1, audioMs = -1, firstFrameMs = -1;
static long frames = 0, framesAfterFirstSecond = 0;
static double lastSwapMs = -1, sleptMs = 0, worstFrameMs = 0;
static long worstFrameIndex = 0;

static long statusKb(const char* key) {
    FILE* f = fopen("/proc/self/status", "r");
    char line[256];
    long value = 0;
    const size_t n = strlen(key);
    while (f && fgets(line, sizeof line, f))
        if (strncmp(line, key, n) == 0 && line[n] == ':') value = atol(line + n + 1);
    if (f) fclose(f);
    return value;
}

static void report(void) {
    const char* path = getenv("FLETCHWAY_PROBE_OUT");
    FILE* out = path ? fopen(path, "a") : stderr;
    if (!out) _exit(9);
    fprintf(out,
            "sdl_init %.2f window %.2f context %.2f audio %.2f first_frame %.2f frames %ld vmhwm_kb %ld "
            "rssanon_kb %ld rssfile_kb %ld worst_frame %.2f worst_frame_index %ld frames_after_1s %ld\n",
            sdlInitMs, windowMs, contextMs, audioMs, firstFrameMs, frames, statusKb("VmHWM"),
            statusKb("RssAnon"), statusKb("RssFile"), worstFrameMs, worstFrameIndex, framesAfterFirstSecond);
    if (out != stderr) fclose(out);
    _exit(0);
}

#define NEXT(name) ((name##_fn)dlsym(RTLD_NEXT, #name))

typedef int (*SDL_Init_fn)(uint32_t);
int SDL_Init(uint32_t flags) {
    const int r = NEXT(SDL_Init)(flags);
    sdlInitMs = sinceStart();
    return r;
}

typedef void* (*SDL_CreateWindow_fn)(const char*, int, int, int, int, uint32_t);
void* SDL_CreateWindow(const char* title, int x, int y, int w, int h, uint32_t flags) {
    void* r = NEXT(SDL_CreateWindow)(title, x, y, w, h, flags);
    windowMs = sinceStart();
    return r;
}

typedef void* (*SDL_GL_CreateContext_fn)(void*);
void* SDL_GL_CreateContext(void* window) {
    void* r = NEXT(SDL_GL_CreateContext)(window);
    contextMs = sinceStart();
    return r;
}

typedef int (*Mix_OpenAudio_fn)(int, uint16_t, int, int);
int Mix_OpenAudio(int frequency, uint16_t format, int channels, int chunk) {
    const int r = NEXT(Mix_OpenAudio)(frequency, format, channels, chunk);
    audioMs = sinceStart();
    return r;
}

typedef int (*SDL_InitSubSystem_fn)(uint32_t);
int SDL_InitSubSystem(uint32_t flags) {
    const int r = NEXT(SDL_InitSubSystem)(flags);
    if (flags & 0x10u) audioMs = sinceStart(); /* SDL_INIT_AUDIO: noted even when the mixer never opens */
    return r;
}

/* Reports once FLETCHWAY_PROBE_SECONDS have passed since the first frame (not in replay mode). */
static void reportWhenDue(double now) {
    if (firstFrameMs < 0 || getenv("FLETCHWAY_PROBE_REPLAY_END")) return;
    const char* seconds = getenv("FLETCHWAY_PROBE_SECONDS");
    const double runFor = seconds ? atof(seconds) * 1000.0 : 0.0;
    if (now - firstFrameMs >= runFor) report();
}

/* A screen at rest presents nothing: the shell then sleeps here between ticks, so the time is
 * also checked here. */
typedef void (*SDL_Delay_fn)(uint32_t);
void SDL_Delay(uint32_t ms) {
    const double start = sinceStart();
    NEXT(SDL_Delay)(ms);
    sleptMs += sinceStart() - start;
    reportWhenDue(sinceStart());
}

typedef void (*SDL_SetWindowTitle_fn)(void*, const char*);
void SDL_SetWindowTitle(void* window, const char* title) {
    NEXT(SDL_SetWindowTitle)(window, title);
    if (getenv("FLETCHWAY_PROBE_REPLAY_END") && strstr(title, "replay over")) report();
}

typedef void (*SDL_GL_SwapWindow_fn)(void*);
void SDL_GL_SwapWindow(void* window) {
    NEXT(SDL_GL_SwapWindow)(window);
    ++frames;
    const double now = sinceStart();
    if (firstFrameMs < 0) firstFrameMs = now;
    if (lastSwapMs >= 0 && now - lastSwapMs - sleptMs > worstFrameMs) {
        worstFrameMs = now - lastSwapMs - sleptMs;
        worstFrameIndex = frames;
    }
    if (now - firstFrameMs > 1000.0) ++framesAfterFirstSecond;
    lastSwapMs = now;
    sleptMs = 0;
    reportWhenDue(now);
}
