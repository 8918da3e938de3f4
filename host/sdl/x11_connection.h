// The window's connection to the X server, where SDL draws through X11:
// the descriptor the main thread sleeps on, and what happens when the
// connection is lost (the window destroyed by another program, the server
// ended). Xlib's own answer is to print a line and end the process at once;
// here the loss is only recorded, and the machine ends the game as a closed
// window does.
#pragma once

#include <SDL.h>

namespace vq::host {

// The connection's descriptor, -1 when the window is not on X11. From then
// on a lost connection no longer ends the process.
int X11ConnectionOf(SDL_Window* window);

// Whether a connection to the X server was lost.
bool X11ConnectionLost();

}  // namespace vq::host
