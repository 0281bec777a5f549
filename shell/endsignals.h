#pragma once

// Makes the signals that ask this program to end (SIGTERM, SIGHUP, SIGINT on Unix) end the event
// loop, so that the program comes down as when its window is closed: its desktops' clients are
// ended with the pages that own them, not left running for the next person at the terminal.
// Call once the application object exists. Returns false where the platform has no such signals
// or they could not be caught. Implemented once per platform.
bool quitOnEndSignals();
