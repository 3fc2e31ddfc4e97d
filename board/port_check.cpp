// Prints why the panel would refuse DEVICE as a board's line (a terminal of a person or of the
// kernel, not a serial device, missing), in the panel's own words, and exits with 1; exits with 0
// and prints nothing when the panel would try it. For scripts/flash, which must never hand a
// console to avrdude either. Built, not installed.
//   port-check DEVICE
#include "Platform.h"

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fputs("usage: port-check DEVICE\n", stderr);
        return 2;
    }
    const QString why = Platform::deviceRefusal(QByteArray(argv[1]));
    if (why.isEmpty())
        return 0;
    std::printf("%s\n", why.toLocal8Bit().constData());
    return 1;
}
