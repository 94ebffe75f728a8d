#include "engine/platform/web/web_audio_player.h"

#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <system_error>
#include <vector>

#include "engine/assets/assets.h"
#include "engine/assets/wav.h"

namespace engine {

namespace {

// Makes Module.fletchwayAudio = {context, buffers, voices} and the gesture listeners that resume
// the context. 0 when the browser has no Web Audio.
// clang-format off
EM_JS(int, fw_audio_open, (), {
    var Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return 0;
    var audio;
    try {
        audio = {context : new Context(), buffers : {}, voices : 0};
        // Every effect sounds through one gain, which muting turns to zero.
        audio.master = audio.context.createGain();
        audio.master.connect(audio.context.destination);
    } catch (e) {
        return 0;
    }
    Module.fletchwayAudio = audio;
    var resume = function() {
        if (audio.context.state !== "running" && audio.context.resume) audio.context.resume();
    };
    [ "touchend", "mousedown", "keydown" ].forEach(
        function(type) { document.addEventListener(type, resume, true); });
    return 1;
});
// clang-format on

// Makes an audio buffer of `frames` frames of 16-bit samples (interleaved) held in wasm memory,
// under `name`. The WAVs are decoded here rather than by decodeAudioData, which not every browser
// does for IMA ADPCM.
// clang-format off
EM_JS(void, fw_audio_buffer, (const char* name, const int16_t* samples, int frames, int channels, int rate), {
    var audio = Module.fletchwayAudio;
    var key = UTF8ToString(name);
    try {
        var buffer = audio.context.createBuffer(channels, frames, rate);
        var first = samples >> 1;
        for (var c = 0; c < channels; c++) {
            var out = buffer.getChannelData(c);
            for (var i = 0; i < frames; i++) out[i] = HEAP16[first + i * channels + c] / 32768;
        }
        audio.buffers[key] = buffer;
    } catch (e) {
        console.warn("sound " + key + " cannot be played (" + e + "); it stays silent");
    }
});
// clang-format on

// Plays a decoded effect once; nothing while the context is suspended, while the effect is still
// decoding, or when every voice is busy.
// clang-format off
EM_JS(void, fw_audio_play, (const char* name, int voices), {
    var audio = Module.fletchwayAudio;
    if (!audio || audio.context.state !== "running" || audio.voices >= voices) return;
    var buffer = audio.buffers[UTF8ToString(name)];
    if (!buffer) return;
    var source = audio.context.createBufferSource();
    source.buffer = buffer;
    source.connect(audio.master);
    audio.voices++;
    source.onended = function() {
        audio.voices--;
        source.disconnect();
    };
    source.start(0);
});
// clang-format on

// clang-format off
EM_JS(void, fw_audio_mute, (int muted), {
    var audio = Module.fletchwayAudio;
    if (audio) audio.master.gain.value = muted ? 0 : 1;
});
// clang-format on

bool isWav(const std::filesystem::path& path) {
    return path.extension() == ".wav";
}

}  // namespace

WebAudioSoundPlayer::WebAudioSoundPlayer(Assets& assets) : assets_(assets) {
    open_ = fw_audio_open() != 0;
    if (!open_) {
        std::fprintf(stderr, "sound: this browser has no Web Audio; playing silent\n");
        return;
    }
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(assets_.folder(), ec)) {
        if (entry.is_regular_file(ec) && isWav(entry.path())) decode(entry.path().filename().string());
    }
}

void WebAudioSoundPlayer::decode(const std::string& file) {
    if (!decoding_.insert(file).second) return;  // once per file
    try {
        const PcmSound sound = decodeWav(file, assets_.readFile(file));
        const int frames = static_cast<int>(sound.samples.size()) / sound.channels;
        fw_audio_buffer(file.c_str(), sound.samples.data(), frames, sound.channels, sound.rate);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sound: %s\n", e.what());  // that effect stays silent
    }
}

void WebAudioSoundPlayer::playEffect(const std::string& file) {
    RecordingSoundPlayer::playEffect(file);
    if (open_) fw_audio_play(file.c_str(), kVoices);
}

void WebAudioSoundPlayer::setMuted(bool muted) {
    RecordingSoundPlayer::setMuted(muted);
    if (open_) fw_audio_mute(muted ? 1 : 0);
}

void WebAudioSoundPlayer::preloadEffect(const std::string& file) {
    RecordingSoundPlayer::preloadEffect(file);
    if (open_) decode(file);
}

}  // namespace engine
