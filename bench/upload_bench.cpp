// What one texture upload costs on the offscreen GL context (llvmpipe on a machine without GPU):
// for the pack's largest images (the backgrounds, the font pages, the biggest sheets), the decode
// on one thread, one whole glTexImage2D, and the longest single band when the same image goes up in
// row bands of about 256 KiB (the storage allocated first, then glTexSubImage2D band by band), each
// followed by glFinish. Medians of a few rounds.
//
//   upload_bench [--rounds N] [--assets DIR]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/assets/assets.h"
#include "engine/platform/headless/offscreen.h"
#include "engine/render/renderer.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 5;
    std::string folder = FLETCHWAY_ASSET_DIR;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--rounds") rounds = std::max(1, std::atoi(argv[++i]));
        if (std::string(argv[i]) == "--assets") folder = argv[++i];
    }
    std::string error;
    auto ctx = engine::OffscreenContext::create(960, 640, error);
    if (!ctx) {
        std::fprintf(stderr, "upload_bench: no offscreen GL context: %s\n", error.c_str());
        return 1;
    }
    const engine::GlFunctions& gl = ctx->renderer().gl();
    engine::Assets assets(folder);

    // The images of at least 256 KiB as stored, largest first.
    std::vector<std::pair<std::size_t, std::string>> images;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".png") continue;
        const std::string name = entry.path().filename().string();
        auto tex = assets.texture(name);
        const std::size_t bytes = tex->decoded().bytes.size();
        if (bytes >= 256 * 1024) images.emplace_back(bytes, name);
        tex->releasePixels();
    }
    std::sort(images.rbegin(), images.rend());

    std::printf("upload_bench: %d rounds, medians, ms\n", rounds);
    std::printf("%-24s %11s %9s %8s %8s %11s %12s %10s\n", "image", "size", "stored", "decode", "whole",
                "first whole", "worst band", "first draw");
    for (const auto& [bytes, name] : images) {
        auto tex = assets.texture(name);
        std::vector<double> decode, whole, band, cold;
        for (int r = 0; r < rounds; ++r) {
            tex->releasePixels();
            const Clock::time_point t0 = Clock::now();
            const engine::Pixels& px = tex->decoded();
            decode.push_back(msSince(t0));
            const GLenum format = px.format == engine::PixelFormat::Rgba ? GL_RGBA : GL_LUMINANCE_ALPHA;
            const int rowBytes = tex->width * engine::bytesPerPixel(px.format);
            GLuint name2 = 0;
            gl.GenTextures(1, &name2);
            gl.BindTexture(GL_TEXTURE_2D, name2);
            gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
            Clock::time_point t1 = Clock::now();
            gl.TexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), tex->width, tex->height, 0, format,
                          GL_UNSIGNED_BYTE, px.bytes.data());
            gl.Finish();
            whole.push_back(msSince(t1));
            if (r == 0) cold.push_back(whole.back());
            gl.DeleteTextures(1, &name2);

            gl.GenTextures(1, &name2);
            gl.BindTexture(GL_TEXTURE_2D, name2);
            const int rows = std::max(1, 256 * 1024 / rowBytes);
            double worst = 0;
            t1 = Clock::now();
            gl.TexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), tex->width, tex->height, 0, format,
                          GL_UNSIGNED_BYTE, nullptr);
            for (int y = 0; y < tex->height; y += rows) {
                const int n = std::min(rows, tex->height - y);
                gl.TexSubImage2D(
                    GL_TEXTURE_2D, 0, 0, y, tex->width, n, format, GL_UNSIGNED_BYTE,
                    px.bytes.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(rowBytes));
                gl.Finish();
                worst = std::max(worst, msSince(t1));
                t1 = Clock::now();
            }
            band.push_back(worst);
            gl.DeleteTextures(1, &name2);
        }
        // The renderer's own path, as a screen's first frame meets the image: a fresh texture from
        // the file, decoded beforehand, uploaded (premultiplied) and drawn once over the frame.
        double firstDraw = 0;
        {
            engine::Assets fresh(folder);
            auto file = fresh.texture(name);
            (void)file->decoded();
            engine::Quad q;
            q.texture = file.get();
            const float corners[4][4] = {{0, 0, 0, 1}, {480, 0, 1, 1}, {480, 320, 1, 0}, {0, 320, 0, 0}};
            for (int c = 0; c < 4; ++c) {
                q.v[c].x = corners[c][0];
                q.v[c].y = corners[c][1];
                q.v[c].u = corners[c][2];
                q.v[c].v = corners[c][3];
            }
            const Clock::time_point t0 = Clock::now();
            ctx->renderer().draw({q}, engine::Size(960, 640), engine::Size(480, 320));
            gl.Finish();
            firstDraw = msSince(t0);
        }
        std::printf("%-24s %5dx%-5d %6.0f KiB %8.2f %8.2f %11.2f %12.2f %10.2f\n", name.c_str(), tex->width,
                    tex->height, static_cast<double>(bytes) / 1024.0, median(decode), median(whole), cold[0],
                    median(band), firstDraw);
        tex->releasePixels();
    }
    return 0;
}
