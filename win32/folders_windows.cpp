/*
 * Finds the settings folder under the user's roaming application data and makes it on request.
 * makeSettingsFolder starts from settingsFolder's path, which extends applicationData's. A problem
 * found early is handed on unchanged, so a path counts only while problem is empty.
 */
#include "folders_windows.h"

#include "errors_windows.h"
#include "unicode_windows.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

namespace win32 {

namespace {

// The user's roaming application data: from the shell, or else from APPDATA, which the system
// sets to the same folder at log-on (a service's or a stripped environment may lack one of them).
std::wstring roamingAppData()
{
    wchar_t *known = nullptr;
    std::wstring path;
    if (::SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &known) == S_OK && known)
        path = known;
    ::CoTaskMemFree(known);
    if (!path.empty())
        return path;
    // With no buffer the call gives the size including the terminator; the second call gives the
    // length without it: 11, then 10, for ten characters. A length not below size means the value
    // grew in between, and it is treated as unset.
    const DWORD size = ::GetEnvironmentVariableW(L"APPDATA", nullptr, 0);
    if (size == 0)
        return std::wstring();
    std::wstring value(size, L'\0');
    const DWORD length = ::GetEnvironmentVariableW(L"APPDATA", value.data(), size);
    value.resize(length < size ? length : 0);
    return value;
}

std::wstring withSlash(std::wstring path)
{
    if (!path.empty() && path.back() != L'\\' && path.back() != L'/')
        path += L'\\';
    return path;
}

} // namespace

Folder applicationData()
{
    std::wstring base = roamingAppData();
    if (base.empty())
        return {std::string(), "no folder for the settings: the system names no application data folder (APPDATA is not set)"};
    // Stops at three characters so that "C:\" stays a root: "C:" alone would mean the drive's
    // current folder.
    while (base.size() > 3 && (base.back() == L'\\' || base.back() == L'/'))
        base.pop_back();
    return {narrow(base), std::string()};
}

Folder settingsFolder()
{
    const Folder base = applicationData();
    if (!base.problem.empty())
        return base;
    return {narrow(withSlash(widen(base.path)) + L"demopanel\\"), std::string()};
}

Folder makeSettingsFolder()
{
    Folder folder = settingsFolder();
    if (!folder.problem.empty())
        return folder;
    if (!::CreateDirectoryW(widen(folder.path).c_str(), nullptr)) {
        // Taken before GetFileAttributesW, which can overwrite it. A folder that is already there
        // counts as success, a file of that name does not.
        const DWORD err = ::GetLastError();
        const DWORD attributes = ::GetFileAttributesW(widen(folder.path).c_str());
        if (err != ERROR_ALREADY_EXISTS || attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
            folder.problem = "cannot make the settings folder " + oneLine(folder.path) + ": "
                             + (err == ERROR_ALREADY_EXISTS ? std::string("a file of that name is in the way") : systemErrorText(err));
    }
    return folder;
}

} // namespace win32
