// The window's connection to the X server, where SDL draws through X11:
// the descriptor the main thread sleeps on, and what happens when the
// connection or the window is lost (the window destroyed by another
// program, the server ended). Xlib's own answer to either is to print a
// line and end the process at once; here the loss is only recorded, and the
// machine ends the game as a closed window does.
#pragma once

#include <SDL.h>

namespace vq::host {

// The connection's descriptor, -1 when the window is not on X11. From then
// on a lost connection no longer ends the process, nor does an error about
// this window once it no longer exists.
int X11ConnectionOf(SDL_Window* window);

// Whether a connection to the X server was lost.
bool X11ConnectionLost();

// Whether the window last given to X11ConnectionOf no longer exists: the
// server said so, of a request about it or in an event.
bool X11WindowLost();

// The same, asking the server now, for a window destroyed a moment ago.
// SDL must never be asked to close a window that is gone: it would wait for
// ever for the window's answer.
bool X11WindowGone();

// Whether events of the window's connection wait in Xlib's queue, read off
// the connection already (an answer to a request brings in the events sent
// before it), where a sleep on its descriptor would never see them.
bool X11EventsRead();

// Whether full screen can be had for `window`: true but on X11, where only
// a window manager can grant it, and says on the root window that it does.
bool X11FullScreenOffered(SDL_Window* window);

// Asks the X server to map `window` now, without waiting for it: a window
// manager starts the long work of framing it (reading the window's every
// property, one question at a time) while the window's pixels are made
// ready. SDL_ShowWindow, called later, then finds the window mapped or
// waits for it as it would. Nothing happens but on X11.
void X11AskToMapNow(SDL_Window* window);

// Takes in an event of the window system that SDL passed on
// (SDL_SYSWMEVENT), which X11ConnectionOf asks SDL for.
void X11TakeSystemEvent(const SDL_SysWMmsg& message);

// Once the machine is done with that window, closed or gone: the server's
// answers still on their way about it are taken in while they count as its
// own, and it is forgotten.
void X11LetGoOfWindow();

}  // namespace vq::host
