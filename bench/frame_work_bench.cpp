// The work of every screen's frames, through the headless runner, at every frame size a player
// meets: the runner scripts (tests/e2e) are replayed one tick at a time, and after every tick the
// running scene is offered to the real renderer (an offscreen GL context of the frame's size) as a
// shell offers it, drawn only when it changed. Prints, per frame size and screen:
//   ticks, drawn      ticks run and frames drawn on the screen
//   at rest           ticks and frames drawn after the screen's first second, during stretches of
//                     at least a second without input (a screen that shows nothing new draws 0)
//   overdraw          pixels drawn / pixels of the frame, median and largest over the frames drawn,
//                     as the renderer draws them (hidden quads left out, covered parts cut off,
//                     texts fading with their board drawn with it, their pictures counted when drawn),
//                     and (all) with every quad counted whole, as before the occlusion pass
//   cull us           the occlusion pass over that frame on the CPU, in microseconds (median)
//   frame ÷ quad      the cost of the screen's frame of most overdraw, drawn again and again,
//                     over one opaque full-window quad drawn in between (medians of alternating
//                     draws, each waited for with glFinish)
//   frame ÷ clear     the same frame over a frame with nothing to draw but the clear, drawn in
//                     the same rounds
//   alone ÷ quad      the same frame with every quad drawn on its own (texts fading with their
//                     board drawn after it, not from its pictures), over the quad, in the same rounds
// and, per size, the most the pictures of texts on boards held on the GPU at once; then, per size
// and screen, the largest areas drawn in the frame of most overdraw.
//
//   frame_work_bench [--assets DIR] [--size WxH]... [--draws N] [--shots DIR] [SCRIPT...]
//
// --shots DIR writes each screen's frame of most overdraw there as SCREEN_WxH.png.
// Without --size: the three design sizes' frames (960x640, 1136x640, 1024x768) and a phone's
// 2532x1170, whose frame has borders. The scripts are written for 960x640 (design 480x320); at
// another size each tap goes to the button it hit at 960x640 (the same point of it), and a tap on
// no button keeps its place relative to the centre of the design area. The championship taps
// through its results and its ceremony at once; the bench holds each of them for three seconds.
//
// Without scripts: the championship and the screens around it (as the other script benchmarks)
// and bench/screens_at_rest.script, which leaves every screen alone for three seconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/script_ticks.h"
#include "engine/assets/texture.h"
#include "engine/core/director.h"
#include "engine/core/menu.h"
#include "engine/core/random.h"
#include "engine/platform/headless/offscreen.h"
#include "engine/render/inlay.h"
#include "engine/render/occlusion.h"
#include "engine/render/renderer.h"
#include "screens/Final.h"
#include "screens/Results.h"

namespace {

constexpr int kScriptWidth = 960, kScriptHeight = 640;  // the frame the scripts are written for
constexpr int kHoldTicks = 3 * engine::kTicksPerSecond;
// The screens after the championship's last event, and how to show one directly.
struct HeldScreen {
    const char* name;
    std::unique_ptr<engine::Scene> (*create)();
};
const HeldScreen kHeldScreens[] = {{"Results", &Results::createScene}, {"Final", &Final::createScene}};

struct ScreenWork {
    int ticks = 0, drawn = 0;
    int restTicks = 0, restDrawn = 0;
    std::vector<double> overdraw, overdrawAll;
    std::string worst;         // the largest areas drawn in the frame of most overdraw
    std::size_t worstRun = 0;  // which script run and tick drew it
    long worstTick = -1;
    double frameOverQuad = 0;   // its cost over one full-window quad
    double frameOverClear = 0;  // and over the clear alone
    double aloneOverQuad = 0;   // the frame with every quad drawn on its own, over the quad
    double cullMicros = 0;      // the occlusion pass on it (visibleQuads), on the CPU
};

// Which image of an atlas a quad shows: from atlases.json, by the centre of its texture coordinates.
class AtlasNames {
  public:
    explicit AtlasNames(const std::string& assetsDir) {
        std::ifstream in(assetsDir + "/atlases.json");
        if (!in) return;
        const nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
        if (!doc.is_object() || !doc.contains("atlases")) return;
        for (const auto& [atlas, images] : doc["atlases"].items())
            for (const auto& [image, r] : images.items())
                places_[atlas].push_back(
                    {image, r.value("x", 0), r.value("y", 0), r.value("w", 0), r.value("h", 0)});
    }
    std::string of(const engine::Quad& q) const {
        if (q.texture == nullptr) return "(flat)";
        const auto it = places_.find(q.texture->name);
        if (it == places_.end()) return q.texture->name;
        float u = 0, v = 0;
        for (const engine::Vertex& c : q.v) u += c.u / 4, v += c.v / 4;
        const float x = u * static_cast<float>(q.texture->width),
                    y = v * static_cast<float>(q.texture->height);
        for (const Place& p : it->second)
            if (x >= static_cast<float>(p.x) && x < static_cast<float>(p.x + p.w) &&
                y >= static_cast<float>(p.y) && y < static_cast<float>(p.y + p.h))
                return p.image;
        return q.texture->name;
    }

  private:
    struct Place {
        std::string image;
        int x, y, w, h;
    };
    std::map<std::string, std::vector<Place>> places_;
};

// What `quads` draws, as the renderer draws it, summed by image: the largest shares of the frame
// as "image share" pairs (* for an image drawn blended).
std::string largestAreas(const engine::DrawList& quads, const engine::DrawableAreas& areas,
                         const AtlasNames& names) {
    engine::DrawList planned, visible;
    std::vector<engine::InlayPicture> pictures;
    engine::planInlays(quads, areas, planned, pictures);
    engine::visibleQuads(planned, areas, visible);
    std::map<std::string, double> byImage;
    const double frame =
        static_cast<double>(areas.frame.size.width) * static_cast<double>(areas.frame.size.height);
    for (const engine::Quad& q : visible) {
        const engine::Rect r = engine::drawnArea(q, areas);
        byImage[names.of(q) + (engine::isOpaqueQuad(q) ? "" : "*")] +=
            static_cast<double>(r.size.width) * static_cast<double>(r.size.height) / frame;
    }
    std::vector<std::pair<double, std::string>> drawn;
    for (const auto& [image, share] : byImage) drawn.emplace_back(share, image);
    std::sort(drawn.rbegin(), drawn.rend());
    std::string out;
    char buf[128];
    for (std::size_t i = 0; i < drawn.size() && i < 7; ++i) {
        std::snprintf(buf, sizeof buf, "%s%s %.2f", i ? ", " : "", drawn[i].second.c_str(), drawn[i].first);
        out += buf;
    }
    return out;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}
double largest(const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
}

// Every quad counted, none hidden.
double overdrawOfAll(const engine::DrawList& quads, const engine::DrawableAreas& areas) {
    double drawn = 0;
    for (const engine::Quad& q : quads) {
        const engine::Rect r = engine::drawnArea(q, areas);
        drawn += static_cast<double>(r.size.width) * static_cast<double>(r.size.height);
    }
    return drawn /
           (static_cast<double>(areas.frame.size.width) * static_cast<double>(areas.frame.size.height));
}

// The button a tap hit: its image, which of the buttons showing that image it is (in draw order),
// and where in its box the tap lay (0..1).
struct TapTarget {
    std::string image;
    int index = 0;
    float fx = 0, fy = 0;
};

void collectButtons(const engine::Node& node, std::vector<const engine::Button*>& out) {
    if (!node.isVisible()) return;
    if (const auto* button = dynamic_cast<const engine::Button*>(&node); button && button->takesInput())
        out.push_back(button);
    for (const engine::Node* child : node.getChildren()) collectButtons(*child, out);
}

std::vector<const engine::Button*> buttonsShown() {
    std::vector<const engine::Button*> buttons;
    if (const engine::Scene* scene = engine::Director::get().getRunningScene())
        collectButtons(*scene, buttons);
    return buttons;
}

std::optional<TapTarget> buttonAt(engine::Vec2 p) {
    const std::vector<const engine::Button*> buttons = buttonsShown();
    for (std::size_t i = buttons.size(); i-- > 0;) {
        const engine::Rect box = buttons[i]->getWorldBoundingBox();
        if (!box.containsPoint(p) || box.size.width <= 0 || box.size.height <= 0) continue;
        TapTarget t{buttons[i]->getNormalImage(), 0, (p.x - box.getMinX()) / box.size.width,
                    (p.y - box.getMinY()) / box.size.height};
        for (std::size_t j = 0; j < i; ++j) t.index += buttons[j]->getNormalImage() == t.image ? 1 : 0;
        return t;
    }
    return std::nullopt;
}

std::optional<engine::Vec2> pointOf(const TapTarget& t) {
    int seen = 0;
    for (const engine::Button* b : buttonsShown()) {
        if (b->getNormalImage() != t.image || seen++ != t.index) continue;
        const engine::Rect box = b->getWorldBoundingBox();
        return engine::Vec2(box.getMinX() + t.fx * box.size.width, box.getMinY() + t.fy * box.size.height);
    }
    return std::nullopt;
}

bool isPointerLine(const std::string& command) {
    return command == "tap" || command == "down" || command == "up" || command == "move";
}

bool isHeld(const std::string& screen) {
    return std::any_of(std::begin(kHeldScreens), std::end(kHeldScreens),
                       [&](const HeldScreen& h) { return screen == h.name; });
}

// Hands the runner a script's tick lines one at a time, holding the screens in kHeldScreens for
// kHoldTicks and moving pointer lines to the frame's layout; `afterLine(tick)` runs after each line
// has run. With `finale`, a script that ends without having shown the held screens (a championship
// whose last event went otherwise at this frame's size) shows each of them directly at its end.
class ScriptFeed : public std::streambuf {
  public:
    ScriptFeed(std::vector<std::string> lines, std::map<std::size_t, TapTarget>& targets, bool reference,
               bool finale, std::function<void(bool tick)> afterLine)
        : lines_(std::move(lines)),
          targets_(targets),
          reference_(reference),
          finale_(finale),
          afterLine_(std::move(afterLine)) {}

  protected:
    int_type underflow() override {
        if (handedAny_) afterLine_(lastWasTick_);
        handedAny_ = true;
        const std::string screen = screenName();
        if (isHeld(screen) && std::find(shown_.begin(), shown_.end(), screen) == shown_.end())
            shown_.push_back(screen);
        if (holding_ == 0 && lastWasInput_ && next_ < lines_.size() && lines_[next_] != "tick 1" &&
            isHeld(screen))
            holding_ = kHoldTicks;
        if (holding_ == 0 && next_ >= lines_.size() && finale_) {
            for (const HeldScreen& h : kHeldScreens) {
                if (std::find(shown_.begin(), shown_.end(), h.name) != shown_.end()) continue;
                engine::Director::get().replaceScene(h.create());
                shown_.emplace_back(h.name);
                holding_ = kHoldTicks + 1;  // the change itself takes a tick
                break;
            }
        }
        std::string line;
        if (holding_ > 0) {
            --holding_;
            line = "tick 1";
        } else if (next_ < lines_.size()) {
            line = placed(next_, lines_[next_]);
            ++next_;
        } else {
            return traits_type::eof();
        }
        lastWasTick_ = line == "tick 1";
        lastWasInput_ = !lastWasTick_;
        current_ = line + "\n";
        setg(current_.data(), current_.data(), current_.data() + current_.size());
        return traits_type::to_int_type(current_[0]);
    }

  private:
    // The line as this frame's layout needs it: pointer lines moved to the button they hit at the
    // scripts' size, or kept in place relative to the design area's centre.
    std::string placed(std::size_t index, const std::string& line) {
        std::istringstream words(line);
        std::string command;
        float x = 0, y = 0;
        words >> command >> x >> y;
        if (!isPointerLine(command)) return line;
        if (reference_) {
            if (auto target = buttonAt({x, y})) targets_[index] = *target;
            return line;
        }
        engine::Vec2 p(x, y);
        const engine::Size design = engine::Director::get().getWinSize();
        const auto target = targets_.find(index);
        if (const auto at = target == targets_.end() ? std::nullopt : pointOf(target->second)) {
            p = *at;
        } else {
            p.x += (design.width - kScriptWidth / 2.0f) / 2;
            p.y += (design.height - kScriptHeight / 2.0f) / 2;
        }
        char buf[96];
        std::snprintf(buf, sizeof buf, "%s %.3f %.3f", command.c_str(), p.x, p.y);
        return buf;
    }

    std::vector<std::string> lines_;
    std::map<std::size_t, TapTarget>& targets_;
    bool reference_, finale_;
    std::function<void(bool)> afterLine_;
    std::size_t next_ = 0;
    int holding_ = 0;
    std::vector<std::string> shown_;  // the held screens shown so far
    bool handedAny_ = false, lastWasTick_ = false, lastWasInput_ = false;
    std::string current_;
};

// Every run plays the game's random numbers from their start, as a fresh process does.
int runScript(ScriptFeed& feed, const std::string& script, const std::string& assetsDir, int width,
              int height) {
    auto numbers = std::make_shared<engine::DefaultRandom>();
    engine::setRandomSource([numbers] { return numbers->next(); });
    const int status = runHeadless(feed, script, assetsDir, width, height);
    engine::resetRandomSource();
    return status;
}

using Clock = std::chrono::steady_clock;

double drawSeconds(engine::Renderer& renderer, const engine::DrawList& quads, engine::Size frame,
                   engine::Size design, const engine::Insets& safe) {
    const Clock::time_point start = Clock::now();
    renderer.draw(quads, frame, design, safe);
    renderer.gl().Finish();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct FrameCost {
    double overQuad = 0, overClear = 0;
    double aloneOverQuad = 0;  // with every quad drawn on its own, over the quad
};

// The frame `quads` over one opaque quad covering the whole frame and over the clear alone: medians
// of `draws` rounds of the four drawn in turn (the frame twice: as drawn, and with every quad on its
// own, texts fading with their board included).
FrameCost frameCost(engine::Renderer& renderer, const engine::DrawList& quads, int draws) {
    const engine::Director& director = engine::Director::get();
    const engine::Size frame = director.getFrameSize(), design = director.getWinSize();
    const engine::DrawableAreas areas = engine::drawableAreas(frame, design, director.getSafeArea());
    engine::Quad full;
    const engine::Rect& f = areas.frame;
    full.v[0].x = full.v[3].x = f.getMinX();
    full.v[1].x = full.v[2].x = f.getMaxX();
    full.v[0].y = full.v[1].y = f.getMinY();
    full.v[2].y = full.v[3].y = f.getMaxY();
    full.bleeds = true;
    const engine::DrawList floor{full}, nothing;
    engine::DrawList alone = quads;  // every quad drawn on its own: no board with its texts' pictures
    for (engine::Quad& q : alone) q.inlay = 0, q.inlayBoard = false;
    std::vector<double> screen, quad, clear, screenAlone;
    for (int i = 0; i < draws; ++i) {
        clear.push_back(drawSeconds(renderer, nothing, frame, design, director.getSafeArea()));
        quad.push_back(drawSeconds(renderer, floor, frame, design, director.getSafeArea()));
        screen.push_back(drawSeconds(renderer, quads, frame, design, director.getSafeArea()));
        screenAlone.push_back(drawSeconds(renderer, alone, frame, design, director.getSafeArea()));
    }
    renderer.forgetDrawnFrame();
    return {median(screen) / median(quad), median(screen) / median(clear),
            median(screenAlone) / median(quad)};
}

bool finale(const std::string& script) {
    const std::string championship = "championship_full.script";
    return script.size() >= championship.size() &&
           script.compare(script.size() - championship.size(), championship.size(), championship) == 0;
}

// The occlusion pass over `quads`, in microseconds: the median of `runs`.
double cullMicros(const engine::DrawList& quads, int runs) {
    const engine::Director& director = engine::Director::get();
    const engine::DrawableAreas areas =
        engine::drawableAreas(director.getFrameSize(), director.getWinSize(), director.getSafeArea());
    engine::DrawList out;
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const Clock::time_point start = Clock::now();
        engine::visibleQuads(quads, areas, out);
        times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    return median(times);
}

struct SizeRun {
    int width, height;
    std::map<std::string, ScreenWork> screens;
    std::size_t inlayBytes = 0;  // the most the pictures of inlays held on the GPU at once
};

}  // namespace

int main(int argc, char** argv) {
    std::string assetsDir = FLETCHWAY_ASSET_DIR;
    std::vector<std::string> scripts;
    std::vector<std::pair<int, int>> sizes;
    int draws = 15;
    std::string shots;  // where to write each screen's frame of most overdraw, if anywhere
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        int w = 0, h = 0;
        if (arg == "--assets" && i + 1 < argc) {
            assetsDir = argv[++i];
        } else if (arg == "--size" && i + 1 < argc && std::sscanf(argv[i + 1], "%dx%d", &w, &h) == 2 &&
                   w > 0 && h > 0) {
            sizes.emplace_back(w, h);
            ++i;
        } else if (arg == "--shots" && i + 1 < argc) {
            shots = argv[++i];
        } else if (arg == "--draws" && i + 1 < argc) {
            draws = std::max(1, std::atoi(argv[++i]));
        } else if (arg.rfind("--", 0) == 0) {
            std::fprintf(stderr,
                         "usage: frame_work_bench [--assets DIR] [--size WxH]... [--draws N] [--shots DIR] "
                         "[SCRIPT...]\n");
            return 2;
        } else {
            scripts.push_back(arg);
        }
    }
    if (sizes.empty()) sizes = {{960, 640}, {1136, 640}, {1024, 768}, {2532, 1170}};
    if (scripts.empty()) {
        scripts = defaultScripts();
        scripts.push_back(std::string(FLETCHWAY_SOURCE_DIR) + "/bench/screens_at_rest.script");
    }
    const AtlasNames names(assetsDir);
    std::vector<std::vector<std::string>> scriptLines;
    for (const std::string& script : scripts)
        scriptLines.push_back(scriptTickLines(script, "frame_work_bench"));

    // The buttons the scripts' taps hit at their own size, found once at that size.
    std::vector<std::map<std::size_t, TapTarget>> targets(scripts.size());
    {
        std::string error;
        auto offscreen = engine::OffscreenContext::create(kScriptWidth, kScriptHeight, error);
        for (std::size_t s = 0; s < scripts.size(); ++s) {
            ScriptFeed feed(scriptLines[s], targets[s], true, finale(scripts[s]), [](bool) {});
            if (runScript(feed, scripts[s], assetsDir, kScriptWidth, kScriptHeight) != 0) {
                std::fprintf(stderr, "frame_work_bench: %s failed\n", scripts[s].c_str());
                return 4;
            }
        }
    }

    std::vector<SizeRun> runs;
    for (const auto& [width, height] : sizes) {
        std::string error;
        auto offscreen = engine::OffscreenContext::create(width, height, error);
        if (!offscreen) {
            std::fprintf(stderr, "frame_work_bench: no offscreen GL context of %dx%d: %s\n", width, height,
                         error.c_str());
            return 3;
        }
        engine::Renderer& renderer = offscreen->renderer();
        SizeRun run{width, height, {}};
        // Two passes: the first finds each screen's frame of most overdraw, the second times it.
        for (int pass = 0; pass < 2; ++pass) {
            for (std::size_t s = 0; s < scripts.size(); ++s) {
                std::string current;
                int ticksOnScreen = 0, ticksSinceInput = 0;
                long tick = 0;
                renderer.forgetDrawnFrame();
                ScriptFeed feed(scriptLines[s], targets[s], false, finale(scripts[s]), [&](bool wasTick) {
                    ticksSinceInput = wasTick ? ticksSinceInput + 1 : 0;
                    if (!wasTick) return;  // the tick an input ran is drawn with the next one
                    ++tick;
                    engine::Director& director = engine::Director::get();
                    const std::string name = screenName();
                    if (name != current) current = name, ticksOnScreen = 0;
                    ++ticksOnScreen;
                    ScreenWork& w = run.screens[name];
                    if (pass == 1) {
                        if (w.worstRun == s && w.worstTick == tick) {
                            engine::DrawList frame;
                            director.buildDrawList(frame);
                            const FrameCost cost = frameCost(renderer, frame, draws);
                            w.frameOverQuad = cost.overQuad;
                            w.frameOverClear = cost.overClear;
                            w.aloneOverQuad = cost.aloneOverQuad;
                            w.cullMicros = cullMicros(frame, draws);
                            if (!shots.empty()) {
                                std::string error;
                                const std::string path = shots + "/" + name + "_" + std::to_string(width) +
                                                         "x" + std::to_string(height) + ".png";
                                if (!offscreen->screenshot(path, error))
                                    std::fprintf(stderr, "frame_work_bench: %s\n", error.c_str());
                                renderer.forgetDrawnFrame();
                            }
                        }
                        return;
                    }
                    ++w.ticks;
                    const bool drew = renderer.drawDirectorIfChanged();
                    run.inlayBytes = std::max(run.inlayBytes, renderer.inlayBytes());
                    if (drew) {
                        ++w.drawn;
                        engine::DrawList frame;
                        director.buildDrawList(frame);
                        const engine::DrawableAreas areas = engine::drawableAreas(
                            director.getFrameSize(), director.getWinSize(), director.getSafeArea());
                        w.overdraw.push_back(renderer.lastOverdraw());
                        if (w.overdraw.back() > largest({w.overdraw.begin(), w.overdraw.end() - 1}) ||
                            w.overdraw.size() == 1) {
                            w.worst = largestAreas(frame, areas, names);
                            w.worstRun = s;
                            w.worstTick = tick;
                        }
                        w.overdrawAll.push_back(overdrawOfAll(frame, areas));
                    }
                    if (ticksOnScreen > engine::kTicksPerSecond &&
                        ticksSinceInput > engine::kTicksPerSecond) {
                        ++w.restTicks;
                        if (drew) ++w.restDrawn;
                    }
                });
                if (runScript(feed, scripts[s], assetsDir, width, height) != 0) {
                    std::fprintf(stderr, "frame_work_bench: %s failed at %dx%d\n", scripts[s].c_str(), width,
                                 height);
                    return 4;
                }
            }
        }
        runs.push_back(std::move(run));
    }

    std::printf(
        "frame_work_bench: every tick of the scripts offered to the renderer; frame / quad and frame /\n"
        "clear: the frame of most overdraw over one full-window quad and over the clear alone, medians\n"
        "of %d alternating draws\n",
        draws);
    for (const SizeRun& run : runs) {
        std::printf("\n%dx%d\n%-14s %6s %6s %8s %8s %17s %17s %10s %11s %10s %8s\n", run.width, run.height,
                    "screen", "ticks", "drawn", "rest tks", "rest drn", "overdraw med/max", "(all) med/max",
                    "frame/quad", "frame/clear", "alone/quad", "cull us");
        for (const auto& [name, s] : run.screens) {
            std::printf("%-14s %6d %6d %8d %8d %8.3f / %-6.3f %7.2f / %-6.2f %10.2f %11.2f %10.2f %8.0f\n",
                        name.c_str(), s.ticks, s.drawn, s.restTicks, s.restDrawn, median(s.overdraw),
                        largest(s.overdraw), median(s.overdrawAll), largest(s.overdrawAll), s.frameOverQuad,
                        s.frameOverClear, s.aloneOverQuad, s.cullMicros);
        }
        std::printf("pictures of texts on boards: at most %.0f KiB on the GPU\n",
                    static_cast<double>(run.inlayBytes) / 1024.0);
    }
    std::printf(
        "\nthe largest areas drawn in each screen's frame of most overdraw (share of the frame; * "
        "blended):\n");
    for (const SizeRun& run : runs) {
        std::printf("%dx%d\n", run.width, run.height);
        for (const auto& [name, s] : run.screens) std::printf("  %-12s %s\n", name.c_str(), s.worst.c_str());
    }
    return 0;
}
