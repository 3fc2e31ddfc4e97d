#pragma once

#include <QString>
#include <stdexcept>

// Raised when the serial control or a control of the window refuses a call. The message says what
// was refused and why; the error report prints it as it stands.
class Refusal : public std::runtime_error
{
public:
    explicit Refusal(const QString &message) : std::runtime_error(message.toStdString()) {}
};
