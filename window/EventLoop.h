#pragma once

// Chooses Qt's own event dispatcher over the GLib one, unless the environment already says which
// (QT_NO_GLIB). The panel wakes for every received byte, up to 960 times a second, and the GLib
// dispatcher costs about half as much again per wake-up; the panel uses nothing that needs GLib's
// loop. Call before the application object is created.
void chooseEventDispatcher();
