#pragma once

#include <memory>
#include <string>

// A symbolic link that this process makes and later removes, and only its own. Nothing that is at
// the path before is replaced, a link neither; at the end the path is removed only while it still
// holds the very link made here, to the same target: a file or link that someone put in its place
// meanwhile stays. The link is kept by its folder, which the process holds from the start, so
// that a folder renamed or replaced meanwhile does not lead the removal elsewhere.
class OwnLink
{
public:
    OwnLink();
    ~OwnLink(); // remove(), for an owner that has nothing to say about what it found
    OwnLink(const OwnLink &) = delete;
    OwnLink &operator=(const OwnLink &) = delete;

    // Makes path (bytes as the system takes them) a symbolic link to target. Anything at path
    // already is refused with EEXIST and left as it is. Returns 0, or the error number.
    int make(const std::string &path, const std::string &target);

    // What remove() found at the path.
    struct Removal
    {
        enum class Outcome {
            Removed,  // the link made here, now removed
            Gone,     // nothing there any more, or nothing was made
            Replaced, // something else is there, and stays
            Failed,   // the link is there but could not be removed: error says why
        };
        Outcome outcome = Outcome::Gone;
        int error = 0;
    };
    // Removes the link made here while the path still holds it; nothing is made any more after.
    Removal remove();

private:
    struct Held; // the folder's handle, the link's name and what it was made as
    std::unique_ptr<Held> held_;
};
