#include "engine/platform/web/web_audio_player.h"

#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <system_error>
#include <vector>

#include "engine/assets/assets.h"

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

// Decodes a WAV held in wasm memory (copied out first) under `name`; the callback form of
// decodeAudioData works in every browser.
// clang-format off
EM_JS(void, fw_audio_decode, (const char* name, const uint8_t* bytes, int size), {
    var audio = Module.fletchwayAudio;
    var key = UTF8ToString(name);
    var copy = HEAPU8.slice(bytes, bytes + size).buffer;
    var failed = function() {
        console.warn("sound " + key + " cannot be decoded; it stays silent");
    };
    try {
        var done = audio.context.decodeAudioData(
            copy, function(buffer) { audio.buffers[key] = buffer; }, failed);
        if (done && done.catch) done.catch(function(){});
    } catch (e) {
        failed();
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
    source.connect(audio.context.destination);
    audio.voices++;
    source.onended = function() {
        audio.voices--;
        source.disconnect();
    };
    source.start(0);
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
        const std::vector<std::uint8_t> bytes = assets_.readFile(file);
        fw_audio_decode(file.c_str(), bytes.data(), static_cast<int>(bytes.size()));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sound: %s\n", e.what());  // that effect stays silent
    }
}

void WebAudioSoundPlayer::playEffect(const std::string& file) {
    RecordingSoundPlayer::playEffect(file);
    if (open_) fw_audio_play(file.c_str(), kVoices);
}

void WebAudioSoundPlayer::preloadEffect(const std::string& file) {
    RecordingSoundPlayer::preloadEffect(file);
    if (open_) decode(file);
}

}  // namespace engine
