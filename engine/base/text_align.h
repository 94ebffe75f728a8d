// How a line of text sits against its anchor (labels) and how lines are laid out (fonts).
#pragma once

namespace engine {

enum class TextAlign { Left, Center, Right };
enum class VerticalAlign { Top, Center, Bottom };

}  // namespace engine
