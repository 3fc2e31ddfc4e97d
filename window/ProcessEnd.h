#pragma once

// Ends the process at once with the given status: no handler, no destructor and no further event
// runs. The serial port is released as the process goes, and what it took on the device outside
// the process (the exclusive mode, the lock file) is given back on the way out; the line keeps
// its settings.
[[noreturn]] void endProcess(int status);
