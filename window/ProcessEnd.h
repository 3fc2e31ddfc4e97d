#pragma once

// Ends the process at once with the given status: no handler, no destructor and no further event
// runs. The serial port is released as the process goes; its lock file is removed on the way out.
[[noreturn]] void endProcess(int status);
