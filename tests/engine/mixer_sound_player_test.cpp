// The desktop's sound player on SDL's disk audio driver: SDL2_mixer is loaded only when the device
// opens, and an effect played then reaches the device.
#include "engine/platform/desktop/mixer_sound_player.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/director.h"
#include "tests/engine/assets_fixture.h"

namespace {

// A mono 16-bit PCM WAV at 22.05 kHz: a tenth of a second of a loud square wave.
std::string squareWave() {
    // At 22050 samples a second, 2205 samples last 0.1 s; at two bytes each they make 4410 bytes
    // of data.
    const std::uint32_t samples = 2205, bytes = samples * 2;
    std::string wav;
    // WAV numbers are little-endian, so the low byte goes first whatever the host's own byte
    // order.
    const auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) wav.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    const auto u16 = [&](std::uint16_t v) {
        wav.push_back(static_cast<char>(v & 0xff));
        wav.push_back(static_cast<char>(v >> 8));
    };
    wav += "RIFF";
    // The RIFF size leaves out its own eight-byte header: 4 for "WAVE", 24 for the format chunk
    // and 8 for the data header make 36, so 4446 here.
    u32(36 + bytes);
    wav += "WAVEfmt ";
    u32(16);
    // PCM, one channel, the sample rate, bytes a second (22050 * 2), bytes a sample frame, bits a
    // sample.
    u16(1), u16(1), u32(22050), u32(44100), u16(2), u16(16);
    wav += "data";
    u32(bytes);
    // The sign flips every 25 samples, so a period is 50 samples, or 441 Hz.
    for (std::uint32_t i = 0; i < samples; ++i)
        u16((i / 25) % 2 ? 20000 : static_cast<std::uint16_t>(-20000));
    return wav;
}

// A file that is missing or still empty gives false, so it can be polled before the device has
// written anything.
bool anyNonZero(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    for (char c; in.get(c);)
        if (c != 0) return true;
    return false;
}

TEST(MixerSoundPlayer, LoadsTheMixerWithTheDeviceAndPlaysThroughIt) {
    assettest::TempFolder dir;
    dir.write("tone.wav", squareWave());
    const std::string out = (dir.path() / "audio.raw").string();
    // SDL picks its driver when audio is opened, so both variables must be set before
    // openDevice().
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    engine::Director& director = engine::Director::get();
    director.setAssets(std::make_unique<engine::Assets>(dir.str()));
    {
        engine::MixerSoundPlayer player(false);
        player.preloadEffect("tone.wav");
        player.playEffect("tone.wav");  // before the device: dropped
        // RTLD_NOLOAD returns a handle only if the library is already in the process, so the check
        // cannot load it itself.
        EXPECT_EQ(dlopen("libSDL2_mixer-2.0.so.0", RTLD_NOW | RTLD_NOLOAD), nullptr)
            << "the mixer is loaded only with the device";
        player.openDevice();
        bool sounded = false;
        // Audio is written outside this loop's control, so the effect is repeated every 50 ms
        // until a sample shows, for ten seconds at most.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!sounded && std::chrono::steady_clock::now() < deadline) {
            player.playEffect("tone.wav");
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            sounded = anyNonZero(out);
        }
        EXPECT_TRUE(sounded) << "no sample reached the disk device";
        EXPECT_NE(dlopen("libSDL2_mixer-2.0.so.0", RTLD_NOW | RTLD_NOLOAD), nullptr);
    }
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
}

}  // namespace
