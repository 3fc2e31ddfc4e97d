#pragma once

// The recording's file while this run has only made it (RecordFile::create, before keep()): the
// ends of the process that come before the recording takes it remove it, so that a run that did
// nothing leaves nothing behind, and never a file that replaced it meanwhile.

// Removes that file if its path still names the very file that was made, and forgets it; returns
// whether it was removed. Async-signal-safe: the stop signals' handler calls it before it ends
// the process at once.
bool removeUnkeptRecordFile();
