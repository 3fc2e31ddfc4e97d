#pragma once

// The board's start on the window system. Qt ends a program that finds no display with a message
// of its own and an abort; the board says instead, in one line, why there is none and that
// --headless needs none, and ends with status 1. Where the board needs no runtime folder (always:
// it keeps nothing there), Qt's warning that XDG_RUNTIME_DIR is not set is dropped.
void watchDisplayStart();
void endDisplayWatch();
