// What reaches the engine from outside, one kind each: the touch's three phases and a key going
// down or up (queued by the Director for the next tick), and the application going to the
// background and coming back (handled by the platform host). The Director's input queue, its input
// observer and the replay file all speak these.
#pragma once

namespace engine {

enum class InputKind { TouchBegan, TouchMoved, TouchEnded, KeyPressed, KeyReleased, Background, Foreground };

}  // namespace engine
