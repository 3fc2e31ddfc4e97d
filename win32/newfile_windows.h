#pragma once

// The recording's file: made new, never anything that exists replaced. CreateFile with CREATE_NEW
// makes the check and the making one step, as O_CREAT | O_EXCL does on Linux: a file, a folder
// or a link of that name makes it fail, and the file is never written over.
#include <string>
#include <string_view>

namespace win32 {

struct NewFile
{
    enum class Refusal { None, Exists, FolderMissing, FolderNotWritable, Other };

    void *handle = nullptr; // the file's HANDLE, open for writing; nullptr when refused
    std::string problem;    // "cannot record to NAME: why", one line; empty when made
    Refusal refusal = Refusal::None;
    std::string reason;     // the system's words for a refused create
    std::string folder;     // the folder the file would have gone in
};

// "-" is standard output (its handle, which the caller must not close). A file made is open for
// writing and for its own removal by handle (DELETE access, no other program may delete or
// rename it meanwhile), so that a run that ends before it kept anything takes back that very file.
NewFile createNewFile(std::string_view path);

} // namespace win32
