/*
 * Opens the target of a recording, either standard output or a file that must not exist yet, and
 * turns a failure into a refusal the caller can tell apart by kind. The system's error code picks
 * the kind and the wording, and the folder is worked out from the path's text alone, without
 * asking the disk.
 */
#include "newfile_windows.h"

#include "errors_windows.h"
#include "unicode_windows.h"

#include <windows.h>

namespace win32 {

namespace {

// The folder part of a path as written: up to its last separator, "." when it has none.
std::string folderOf(std::string_view path)
{
    const size_t slash = path.find_last_of("\\/");
    // "C:rec" lies in the current folder of drive C, so its folder is "C:" and not ".".
    if (slash == std::string_view::npos)
        return path.size() >= 2 && path[1] == ':' ? std::string(path.substr(0, 2)) : std::string(".");
    // A root keeps its separator: "\rec" gives "\" and "C:\rec" gives "C:\", while "a\b\rec" gives
    // "a\b" below.
    if (slash == 0 || (slash == 2 && path[1] == ':'))
        return std::string(path.substr(0, slash + 1));
    return std::string(path.substr(0, slash));
}

} // namespace

NewFile createNewFile(std::string_view path)
{
    if (path == "-") {
        HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
        if (out == nullptr || out == INVALID_HANDLE_VALUE)
            return {nullptr, "cannot record to standard output: it is closed", NewFile::Refusal::Other, "it is closed", std::string()};
        return {out, std::string(), NewFile::Refusal::None, std::string(), std::string()};
    }
    const std::string shown = oneLine(path);
    // Other programs may read the file while it is being recorded, but not open it for writing.
    HANDLE file = ::CreateFileW(widen(path).c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE)
        return {file, std::string(), NewFile::Refusal::None, std::string(), std::string()};
    // Saved first, since later system calls may change the thread's last error.
    const DWORD err = ::GetLastError();
    const std::string folder = folderOf(path);
    const std::string reason = systemErrorText(err);
    // reason keeps the system's own words even where problem says it differently.
    const auto refused = [&](NewFile::Refusal refusal, const std::string &why) {
        return NewFile{nullptr, "cannot record to " + shown + ": " + why, refusal, reason, folder};
    };
    switch (err) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return refused(NewFile::Refusal::Exists, "it exists already, and a recording never replaces a file");
    case ERROR_PATH_NOT_FOUND:
        return refused(NewFile::Refusal::FolderMissing, "its folder " + oneLine(folder) + " does not exist");
    case ERROR_ACCESS_DENIED: {
        // A folder of that name is refused so too; it is no unwritable folder.
        const DWORD attributes = ::GetFileAttributesW(widen(path).c_str());
        // Attributes can be read only if something has that name, so the name is taken; otherwise
        // the refusal is put down to the folder.
        if (attributes != INVALID_FILE_ATTRIBUTES)
            return refused(NewFile::Refusal::Exists, "it exists already, and a recording never replaces a file");
        return refused(NewFile::Refusal::FolderNotWritable, "the folder " + oneLine(folder) + " is not writable (" + reason + ")");
    }
    default:
        return refused(NewFile::Refusal::Other, reason);
    }
}

} // namespace win32
