#include "VirtualDisplay.h"

#include <X11/Xlib.h>

namespace host
{
void prepareDisplayWithoutWindowManager()
{
    static Display* connection = XOpenDisplay (nullptr);

    if (connection == nullptr)
        return;

    // The atoms JUCE's X11 window code only looks up (they come from a window manager).
    const char* const names[] = {
        "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
        "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
        "_NET_WM_STATE_FULLSCREEN", "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_MOTIF_WM_HINTS",
    };

    for (auto* name : names)
        XInternAtom (connection, name, False);

    XSync (connection, False);
}
} // namespace host
