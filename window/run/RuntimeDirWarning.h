#pragma once

// Qt warns "QStandardPaths: XDG_RUNTIME_DIR not set" where no desktop session made the runtime
// folder. The panel's demo uses nothing that lives there, so there the warning only alarms;
// silenceRuntimeDirWarning() drops that one message and passes every other on.
void silenceRuntimeDirWarning();
