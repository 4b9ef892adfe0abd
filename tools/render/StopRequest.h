#pragma once

/** Ctrl-C (SIGINT) and SIGTERM ask a run to stop: the renders in progress end at their next
    block, leaving no file behind, and no new one starts. A second signal ends the process at
    once. */
void installStopSignals();

/** The signal that asked to stop, 0 while none did. */
int stopSignal();

/** For tests: ask to stop as a signal would, or take the request back. */
void requestStop (int signal);
void clearStopRequest();
