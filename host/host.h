// The host side of the main loop: SDL start and end, one event at a time
// turned into input state and window reactions, the idle wait, the quit
// request, the cursor shape, message boxes. Windows themselves: host/window.h.
#pragma once
#include <cstdint>

struct window_widget_t;

// Message boxes through SDL from now on; usable before host_open.
void host_install_message_box();

// Tells the user in a box that a file could not be taken because its name
// (bytes from the operating system) is not UTF-8 text.
void host_refuse_file_name(const char* name);

// Starts SDL's video; false (with the reason logged) when there is no display.
// Installs the message box, the scene's hide hook and the frame tick that a
// press on a caption runs before the window system takes over the drag.
bool host_open(void (*frame_tick)());
void host_close();

// Any code ends the run with this; the main loop sees it after the current event.
void host_post_quit();
bool host_quit_posted();
// The signal (SIGTERM, SIGINT, SIGHUP) that asked the program to end, 0 when
// none did. A box that is up when one arrives is taken down at once.
int host_termination_signal();
// True once after F4 went down while Alt was held, even when both keys were
// released again before the frame tick looked at the key arrays.
bool host_take_alt_f4();

// Takes one waiting event and handles it; false when none was waiting.
bool host_dispatch_one();
// Sleeps ms unless an event is waiting; true when one is waiting (not taken).
bool host_wait_event(int ms);

// Start of a frame tick: settles what the event stream left open (a focus
// loss that no window of ours took over, a move or resize by the program itself).
void host_begin_frame();
// Shows the cursor that this frame's hit tests asked for (cursor kind).
void host_apply_cursor(int32_t kind);

// The window system moves and resizes windows itself when it can; this
// says whether the program does it instead (no window manager to ask).
bool host_moves_windows();

// The pairing of SDL windows and window widgets (host/window.cpp).
void host_attach_window(window_widget_t* window);
void host_detach_window(window_widget_t* window);
