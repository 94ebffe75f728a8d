// A replay as a link, so a run can be shown to someone else: the replay file (replay_file.h),
// deflate-compressed as a zlib stream (whose Adler-32 check tells a link that came through whole
// from one cut or altered on the way) and written in base64url after "#replay=" in the page's
// address:
//
//   https://example.org/fletchway/#replay=eNpLy0ktKc...
//
//   const std::string link = replayLink(pageUrl, recording.replay());
//   const Replay again = decodeReplayLink(link, "the link");   // throws ReplayError
//
// decodeReplayLink() takes the whole link (and any text before it), the part from "#replay=" on,
// or the bare payload; spaces and line breaks in the payload are ignored (mail and chat break long
// lines). What is not a link,
// what does not unpack and what unpacks to a replay this game does not read are ReplayErrors whose
// reason() says which.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "engine/platform/host/replay_file.h"

namespace engine {

constexpr std::string_view kReplayLinkMarker = "#replay=";
// The largest replay file a link may unpack to (a real championship is a few kilobytes); a link
// that would unpack to more is refused before it fills the memory.
constexpr std::size_t kMaxReplayLinkText = 8u << 20;

// The base64url payload (no padding) of `replay`.
std::string replayLinkPayload(const Replay& replay);
// `pageUrl` with any fragment it has replaced by "#replay=" and the payload.
std::string replayLink(std::string_view pageUrl, const Replay& replay);

// The replay a link holds. `name` names the link in errors (a file's path, or "the link").
Replay decodeReplayLink(std::string_view link, const std::string& name);

// Whether `text` (what a file holds) is meant as a link: it holds "#replay=", or it is one bare
// base64url payload that begins as a zlib stream does. A replay file never is.
bool isReplayLinkText(std::string_view text);

// For a replay file that may hold a link in place of the replay: the link when `file` holds one
// (read whole, at most kMaxReplayLinkFile bytes); otherwise nullopt, with `file` back at its start.
constexpr std::size_t kMaxReplayLinkFile = 4u << 20;
std::optional<std::string> readReplayLinkText(std::istream& file);

}  // namespace engine
