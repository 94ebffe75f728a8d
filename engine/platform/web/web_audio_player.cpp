#include "engine/platform/web/web_audio_player.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <system_error>
#include <vector>

#include "engine/assets/asset_pack.h"
#include "engine/assets/assets.h"
#include "engine/assets/wav.h"

namespace engine {

namespace {

// Makes Module.fletchwayAudio = {context, buffers, voices, open} and the gesture listeners that
// resume the context. The context itself is made by open(), at the first gesture: making one takes
// a long task, and none could sound before a gesture anyway. Sounds decode into buffers of their
// own (the AudioBuffer constructor) meanwhile; only a browser without it waits for the context.
// 0 when the browser has no Web Audio.
// clang-format off
EM_JS(int, fw_audio_open, (), {
    var Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return 0;
    var audio = {context : null, buffers : {}, decodedAt : {}, voices : 0, decodedAll : false, muted : false};
    audio.open = function() {
        if (audio.context || audio.failed) return audio.context;
        try {
            audio.context = new Context();
            // Every effect sounds through one gain, which muting turns to zero.
            audio.master = audio.context.createGain();
            audio.master.gain.value = audio.muted ? 0 : 1;
            audio.master.connect(audio.context.destination);
        } catch (e) {
            console.warn("Fletchway: no audio (" + e + "); playing silent");
            audio.failed = true;
            audio.context = null;
        }
        return audio.context;
    };
    Module.fletchwayAudio = audio;
    var resume = function() {
        var context = audio.open();
        if (context && context.state !== "running" && context.resume) context.resume();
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
        var buffer = null;
        try {
            buffer = new AudioBuffer({numberOfChannels : channels, length : frames, sampleRate : rate});
        } catch (e) {
            if (!audio.open()) return;  // no constructor: the context makes it
            buffer = audio.context.createBuffer(channels, frames, rate);
        }
        var first = samples >> 1;
        for (var c = 0; c < channels; c++) {
            var out = buffer.getChannelData(c);
            for (var i = 0; i < frames; i++) out[i] = HEAP16[first + i * channels + c] / 32768;
        }
        audio.buffers[key] = buffer;
        audio.decodedAt[key] = performance.now();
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
    if (!audio || !audio.context || audio.context.state !== "running" || audio.voices >= voices) return;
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
    if (!audio) return;
    audio.muted = !!muted;
    if (audio.master) audio.master.gain.value = muted ? 0 : 1;
});
// clang-format on

// Decodes the waiting sounds in the background, one a task, from the task after this one (the
// shell calls it once the game's first frame is drawn), so that no task grows long; a sound whose file is
// still to come (a bundle on its way) is decoded once it is there. Sets audio.decodedAll when done.
// clang-format off
EM_JS(void, fw_audio_decode_later, (), {
    var audio = Module.fletchwayAudio;
    var step = function() {
        var left = Module._fletchway_decode_next_sound();
        if (left === 1) setTimeout(step, 0);
        else if (left === 2) setTimeout(step, 250);  // the files still to decode have not arrived
        else audio.decodedAll = true;
    };
    setTimeout(step, 0);
});
// clang-format on

bool isWav(const std::filesystem::path& path) {
    return path.extension() == ".wav";
}

WebAudioSoundPlayer* gPlayer = nullptr;  // the one that decodes in the background

}  // namespace

WebAudioSoundPlayer::WebAudioSoundPlayer(Assets& assets) : assets_(assets) {
    open_ = fw_audio_open() != 0;
    if (!open_) std::fprintf(stderr, "sound: this browser has no Web Audio; playing silent\n");
}

std::vector<std::string> WebAudioSoundPlayer::allSounds() const {
    std::vector<std::string> sounds;
    // Every sound the manifest lists (some may arrive later, in a bundle), else the folder's.
    if (assets_.exists(kAssetManifest)) {
        for (const ManifestEntry& entry : assets_.manifest())
            if (entry.kind == "sound") sounds.push_back(entry.name);
    } else {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(assets_.folder(), ec))
            if (entry.is_regular_file(ec) && isWav(entry.path()))
                sounds.push_back(entry.path().filename().string());
    }
    std::sort(sounds.begin(), sounds.end());
    return sounds;
}

void WebAudioSoundPlayer::decodeInBackground() {
    if (!open_ || gPlayer == this) return;
    gPlayer = this;
    // The preloaded ones (all that waiting_ holds so far) first, then the others in name order.
    for (std::string& file : allSounds())
        if (std::find(waiting_.begin(), waiting_.end(), file) == waiting_.end())
            waiting_.push_back(std::move(file));
    fw_audio_decode_later();
}

WebAudioSoundPlayer::~WebAudioSoundPlayer() {
    if (gPlayer == this) gPlayer = nullptr;
}

WebAudioSoundPlayer::Decoding WebAudioSoundPlayer::decodeNext() {
    std::erase_if(waiting_, [&](const std::string& file) { return decoding_.count(file) != 0; });
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
        if (!assets_.hasArrived(*it)) continue;  // its bundle is still on its way
        const std::string file = *it;
        waiting_.erase(it);
        preloaded_ = std::min(preloaded_, waiting_.size());
        decode(file);
        return waiting_.empty() ? Decoding::Done : Decoding::More;
    }
    return waiting_.empty() ? Decoding::Done : Decoding::WaitingForFiles;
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
    if (!open_) return;
    // Played before its turn in the background: decoded now, or silent while its file is to come.
    if (assets_.hasArrived(file)) decode(file);
    fw_audio_play(file.c_str(), kVoices);
}

void WebAudioSoundPlayer::setMuted(bool muted) {
    RecordingSoundPlayer::setMuted(muted);
    if (open_) fw_audio_mute(muted ? 1 : 0);
}

void WebAudioSoundPlayer::preloadEffect(const std::string& file) {
    RecordingSoundPlayer::preloadEffect(file);
    // First in the background decoding, still after the first frame.
    if (!open_ || decoding_.count(file) != 0) return;
    preloaded_ = std::min(preloaded_, waiting_.size());
    waiting_.insert(waiting_.begin() + static_cast<std::ptrdiff_t>(preloaded_++), file);
}

}  // namespace engine

extern "C" {

// The next step of the background decoding (fw_audio_decode_later): 0 when every sound is decoded,
// 1 when more wait, 2 when those that wait have not arrived yet.
EMSCRIPTEN_KEEPALIVE int fletchway_decode_next_sound() {
    if (engine::gPlayer == nullptr) return 0;
    switch (engine::gPlayer->decodeNext()) {
        case engine::WebAudioSoundPlayer::Decoding::Done:
            return 0;
        case engine::WebAudioSoundPlayer::Decoding::More:
            return 1;
        case engine::WebAudioSoundPlayer::Decoding::WaitingForFiles:
            return 2;
    }
    return 0;
}
}
