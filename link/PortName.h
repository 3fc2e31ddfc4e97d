#pragma once

#include <QString>
#include <optional>

// The device that serial port number n stands for: the path in DEMOPANEL_PORT<n> when that is set
// and not empty, else the platform's n-th serial port (/dev/ttyS<n-1> on Linux, COM<n> on Windows).
QString portDevice(int n, const std::optional<QString> &override);

// The same, reading DEMOPANEL_PORT<n> from the environment.
QString portDevice(int n);
