// The runner's command language, one command a line, run on a platform host (Host::command): the
// headless runner's script lines and the web page's window.fletchway.command(line):
//
//   tick N · wait SECONDS · tap X Y · down X Y · up X Y · move X Y · key CODE · press CODE · pause ·
//   background · foreground · dump · store · sounds · screenshot FILE
//
// Input commands queue the input and run one tick; they meet the player's pause as the player's
// own input does (while paused, the input only resumes). `pause` is the player's pause (as P);
// `background` and `foreground` are the host's; `dump` tells whether the game is paused;
// `dump`, `store` and `sounds` return one JSON document; blank lines and lines starting with '#' do
// nothing. A bad command or argument throws CommandError with a message that names it. Once a tick
// ends the game (Director::end), no more ticks run and ended() turns true.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace engine {

class Host;
class RecordingSoundPlayer;

class CommandError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class CommandInterpreter {
  public:
    // Writes the running frame to a PNG file; throws std::runtime_error when it cannot.
    using Screenshot = std::function<void(const std::string& path)>;

    // `sounds` is the player installed in the Director (the `sounds` command reads it);
    // without `screenshot` the screenshot command is refused with a CommandError.
    CommandInterpreter(Host& host, RecordingSoundPlayer& sounds, Screenshot screenshot = nullptr);

    // Runs one command line. Returns what it prints: one JSON document without a line break, or
    // "" for commands that print nothing.
    std::string execute(std::string_view line);
    bool ended() const;

  private:
    Host& host_;
    RecordingSoundPlayer& sounds_;
    Screenshot screenshot_;
};

}  // namespace engine
