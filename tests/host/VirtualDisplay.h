#pragma once

namespace host
{
/** A bare X server (Xvfb under CI) runs no window manager, so the atoms that one would
    create do not exist. JUCE's X11 code, in this host and in the loaded plug-in alike,
    looks some of them up without creating them and then sets window properties with
    atom 0, which the server refuses by ending the program. This creates them, and keeps
    a connection open so that the server keeps them. Does nothing without a display. */
void prepareDisplayWithoutWindowManager();
} // namespace host
