#pragma once

// Ends the process at once with the given status: no handler, no destructor and no further event
// runs. The serial port is released as the process goes, and what it took on the device outside
// the process (the exclusive mode, the lock file) is given back on the way out; the line keeps
// its settings. EXIT's way out.
[[noreturn]] void endProcess(int status);

// The same after an error or a stop signal: every open port is closed first, so that the line
// also gets back the settings it had before the panel opened it.
[[noreturn]] void endProcessClosingPorts(int status);
