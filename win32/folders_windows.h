#pragma once

// The panel's settings folder on Windows: %APPDATA%\demopanel\ (the user's roaming application
// data, where the Linux side uses ~/.config/demopanel/).
#include <string>

namespace win32 {

struct Folder
{
    std::string path;    // UTF-8, ending in a backslash
    std::string problem; // why there is none, or empty
};

// The user's roaming application data (%APPDATA%), without a separator at its end; nothing is
// made.
Folder applicationData();

// The folder's path; nothing is made.
Folder settingsFolder();

// The folder, made if it is not there yet (its parent, the roaming application data, must be).
Folder makeSettingsFolder();

} // namespace win32
