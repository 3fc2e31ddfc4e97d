#pragma once

// Chooses the Qt back ends that cost the panel least, unless the environment already names them.
// Call before the application object is created.
//
// - Qt's own event dispatcher over the GLib one (QT_NO_GLIB): the panel wakes for every tick and
//   every read of the line, hundreds of times a second, and the GLib dispatcher costs about half
//   as much again per wake-up; the panel uses nothing that needs GLib's loop.
// - Window images sent over the X connection rather than in shared memory (QT_XCB_NO_MITSHM): the
//   readout box repaints up to once a display refresh, and with shared memory every repaint first
//   waits a round trip for the X server to finish showing the previous one (three wake-ups: the
//   panel, its X reader thread and the server). A repaint is one small box of a few kilobytes.
void chooseQtBackends();
