#include "OwnLink.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

struct OwnLink::Held
{
    int folder = -1;    // the folder the link is in, held by handle (O_PATH)
    std::string name;   // the link's name in it
    std::string target; // what it points to
    dev_t device = 0;   // the link itself, as made: a link made again in its place is another
    ino_t inode = 0;
};

OwnLink::OwnLink() = default;

OwnLink::~OwnLink()
{
    remove();
}

int OwnLink::make(const std::string &path, const std::string &target)
{
    remove();
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // "dir/", "dir/." and "dir/.." name the folder itself, which is no place for a link.
    if (name.empty() || name == "." || name == "..")
        return EISDIR;
    const int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    // symlinkat never replaces: whatever is at the name, a link too, gives EEXIST.
    struct stat made {};
    if (::symlinkat(target.c_str(), fd, name.c_str()) != 0 || ::fstatat(fd, name.c_str(), &made, AT_SYMLINK_NOFOLLOW) != 0) {
        const int err = errno;
        ::close(fd);
        return err;
    }
    held_ = std::make_unique<Held>(Held{fd, std::move(name), target, made.st_dev, made.st_ino});
    return 0;
}

OwnLink::Removal OwnLink::remove()
{
    if (!held_)
        return {};
    const std::unique_ptr<Held> held = std::move(held_);
    const auto outcome = [&](Removal::Outcome o, int err = 0) {
        ::close(held->folder);
        return Removal{o, err};
    };
    struct stat now {};
    if (::fstatat(held->folder, held->name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? outcome(Removal::Outcome::Gone) : outcome(Removal::Outcome::Failed, errno);
    if (!S_ISLNK(now.st_mode) || now.st_dev != held->device || now.st_ino != held->inode)
        return outcome(Removal::Outcome::Replaced);
    std::vector<char> target(held->target.size() + 2);
    const ssize_t n = ::readlinkat(held->folder, held->name.c_str(), target.data(), target.size());
    if (n < 0 || std::string(target.data(), std::size_t(n)) != held->target)
        return outcome(Removal::Outcome::Replaced);
    // The system removes by name only: a swap in the moment between this look and the removal
    // would still be lost, as with any removal of a shared path.
    if (::unlinkat(held->folder, held->name.c_str(), 0) != 0)
        return outcome(Removal::Outcome::Failed, errno);
    return outcome(Removal::Outcome::Removed);
}
