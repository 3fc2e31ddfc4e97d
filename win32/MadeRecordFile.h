#pragma once

// The recording's file while this run has only made it (RecordFile::create, before keep()): the
// ends of the process that come before the recording takes it remove it, so that a run that did
// nothing leaves nothing behind. It is removed by its handle, which no other program may delete
// or rename meanwhile: the very file that was made.

// Removes that file, and forgets it; returns whether it was removed. Safe from the console's
// control handler, which runs on a thread of its own: a create under way is waited for.
bool removeUnkeptRecordFile();
