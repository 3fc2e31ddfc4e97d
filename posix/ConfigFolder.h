#pragma once

#include <QByteArray>
#include <optional>

// The user's configuration folder by the XDG rule: $XDG_CONFIG_HOME where it is an absolute path
// (a relative one is ignored, so that no setting comes from whatever folder the program started
// in), else .config in the home, where that is absolute; nothing otherwise.
std::optional<QByteArray> configFolderFor(const std::optional<QByteArray> &xdgConfigHome, const std::optional<QByteArray> &home);
