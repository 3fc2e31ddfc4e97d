/*
 * Picks the refusal clause from its arguments alone, without looking at the disk, so the answer is
 * only as fresh as what the caller found at the path.
 */
#include "Files.h"

namespace Platform {

QString replaceRefusal(FileKind kind, bool ownedByUser, Owners owners)
{
    switch (kind) {
    case FileKind::Absent:
        return QString();
    case FileKind::Regular:
        // ownedByUser counts only here: under Owners::Anyone another user's file passes too.
        return owners == Owners::ThisUser && !ownedByUser ? QStringLiteral("it belongs to another user") : QString();
    case FileKind::Link:
        return QStringLiteral("it is a symbolic link, which is never written through");
    case FileKind::Folder:
        return QStringLiteral("it is a folder, not a regular file");
    case FileKind::Fifo:
        return QStringLiteral("it is a FIFO, not a regular file");
    case FileKind::Device:
        return QStringLiteral("it is a device, not a regular file");
    case FileKind::Socket:
        return QStringLiteral("it is a socket, not a regular file");
    }
    // Every enumerator returns above, so only a value outside them gets here, and it is refused.
    return QStringLiteral("it is not a regular file");
}

} // namespace Platform
