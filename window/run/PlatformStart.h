#pragma once

// While the toolkit starts its window-system platform: with no display to show the window on
// (DISPLAY not set, a server that cannot be reached, no platform plugin) Qt would print several
// lines and abort. Instead the program ends with one line on stderr and status 1. Watch from just
// before the application object is created until just after.
void watchPlatformStart();
void endPlatformWatch();
