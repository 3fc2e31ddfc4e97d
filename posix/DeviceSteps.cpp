/*
 * Takes a device path to a configured serial descriptor in small steps, each giving back its
 * result or a one-line reason. The first steps look at the path alone; openDevice makes the
 * descriptor that the later ones work on, and from then on closing it is the caller's task.
 * Nothing is stored here between calls, so what one step finds reaches the next through the
 * caller. Settings are built as a whole termios first and only then put on the line, with the
 * earlier one kept at hand for a refusal.
 */
#include "DeviceSteps.h"

#include "DeviceName.h"
#include "LockHolder.h"
#include "Platform.h"
#include "PortLock.h"
#include "TerminalRules.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace DeviceSteps {

namespace {

// The system's code for each of LineSettings::StandardSpeeds, in the same order.
constexpr std::array<speed_t, LineSettings::StandardSpeeds.size()> SpeedCodes{
    B110, B300, B600, B1200, B2400, B4800, B9600, B19200, B38400, B57600, B115200, B230400, B460800, B921600};

// The place of baud in StandardSpeeds is the place of its code, so both lists change together: a
// speed added there without a code here still compiles and leaves a zero, B0, at the end.
speed_t speedOf(qint32 baud)
{
    const auto &speeds = LineSettings::StandardSpeeds;
    const auto at = std::find(speeds.begin(), speeds.end(), baud);
    return at == speeds.end() ? B0 : SpeedCodes[std::size_t(at - speeds.begin())]; // B0 never: the settings text admits the standard speeds alone
}

tcflag_t sizeOf(int dataBits)
{
    switch (dataBits) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    default: return CS8;
    }
}

// The part of the control flags that the settings name.
constexpr tcflag_t FormatFlags = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB;

} // namespace

Node checkNode(const QByteArray &device)
{
    struct stat st {};
    // stat follows links, so a link is judged by the device it leads to.
    if (::stat(device.constData(), &st) != 0)
        return {0, Platform::errorText(errno)};
    if (!S_ISCHR(st.st_mode))
        return {0, QStringLiteral("not a serial device")};
    if (const std::optional<QString> why = TerminalRules::refusalFor(st.st_rdev))
        return {0, *why};
    return {st.st_rdev, QString()};
}

QByteArray realPath(const QByteArray &device, int *err)
{
    char resolved[PATH_MAX];
    if (::realpath(device.constData(), resolved))
        return QByteArray(resolved);
    // Written on failure only; a caller that reads it sets it beforehand.
    if (err)
        *err = errno;
    return QByteArray();
}

Resolved resolve(const QByteArray &device)
{
    int err = 0;
    const QByteArray path = realPath(device, &err);
    if (path.isEmpty())
        return {QByteArray(), Platform::errorText(err)};
    // A byte that is no valid UTF-8 decodes to the replacement character and encodes back as other
    // bytes, so the comparison shows the loss.
    if (QFile::encodeName(QFile::decodeName(path)) != path)
        return {QByteArray(), QStringLiteral("the device's own name %1 is not valid UTF-8; reach it through a link with a plain name")
                                  .arg(displayDeviceName(path))};
    return {path, QString()};
}

Opened openDevice(const QByteArray &path)
{
    // CLOCAL is not set yet at this point, so without O_NONBLOCK the open could wait for a
    // carrier.
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, as the calls below may change errno.
        const int err = errno;
        if (err == EACCES)
            return {-1, Platform::errorText(err) + QStringLiteral("; the user needs read and write access to the device "
                                                                  "(on Debian: sudo adduser $USER dialout, then log in again)")};
        if (err == EBUSY) {
            // Exclusive mode says only "busy"; a lock file may name who holds it.
            const QString device = QFile::decodeName(path);
            if (const std::optional<qint64> holder = liveLockHolder(device))
                return {-1, QStringLiteral("held by another program in exclusive mode (%1, lock file %2)")
                                .arg(describeProcess(*holder), PortLock::path(device))};
            return {-1, QStringLiteral("held by another program in exclusive mode, or left so by one that was "
                                       "killed (%1)").arg(Platform::errorText(err))};
        }
        return {-1, Platform::errorText(err)};
    }
    // A character device need not be a terminal: /dev/null opens but has no line settings.
    if (!::isatty(fd)) {
        ::close(fd);
        return {-1, QStringLiteral("not a serial device")};
    }
    return {fd, QString()};
}

QString claim(int fd, const QString &lockDevice)
{
    const PortLock::Check lock = PortLock::check(lockDevice);
    if (lock.holder)
        return QStringLiteral("held by another program (process %1, lock file %2)").arg(*lock.holder).arg(PortLock::displayPath(lockDevice));
    if (!lock.problem.isEmpty())
        return lock.problem;
    // LOCK_NB makes a held lock fail with EWOULDBLOCK instead of waiting. The lock belongs to the
    // open file description and goes when its last descriptor is closed.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? QStringLiteral("held by another program (it has locked the device)") : Platform::errorText(errno);
    return QString();
}

termios withSettings(const termios &from, const LineSettings &s)
{
    termios t = from;
    ::cfmakeraw(&t);
    // cfmakeraw leaves IXOFF, IXANY and INPCK as they were, so they are cleared here.
    t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | PARMRK);
    t.c_iflag |= IGNPAR;
    // cfmakeraw has set CS8, and the size is a field of two bits: or-ing CS7 onto it would still
    // read as CS8, so the field is emptied first.
    t.c_cflag &= ~(FormatFlags | CRTSCTS);
    t.c_cflag |= CLOCAL | CREAD | sizeOf(s.dataBits);
    switch (s.parity) {
    case LineSettings::Parity::None: break;
    case LineSettings::Parity::Even: t.c_cflag |= PARENB; break;
    case LineSettings::Parity::Odd: t.c_cflag |= PARENB | PARODD; break;
    // CMSPAR makes the parity bit constant: 1 with PARODD (mark), 0 without it (space).
    case LineSettings::Parity::Mark: t.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case LineSettings::Parity::Space: t.c_cflag |= PARENB | CMSPAR; break;
    }
    // With 5 data bits a UART asked for two stop bits sends one and a half.
    if (s.stopBits != LineSettings::StopBits::One)
        t.c_cflag |= CSTOPB;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    ::cfsetispeed(&t, speedOf(s.baud));
    ::cfsetospeed(&t, speedOf(s.baud));
    return t;
}

QString putSettings(int fd, const LineSettings &settings)
{
    termios before {};
    if (::tcgetattr(fd, &before) != 0)
        return Platform::errorText(errno);
    const termios wanted = withSettings(before, settings);
    if (::tcsetattr(fd, TCSANOW, &wanted) != 0) {
        // The restoring call below may overwrite errno, and the reason to report is the first
        // failure.
        const int err = errno;
        ::tcsetattr(fd, TCSANOW, &before);
        return Platform::errorText(err);
    }
    // tcsetattr succeeds when it made any of the changes: what the line took is read back.
    termios now {};
    // Only size, parity, stop bits and the two speeds decide; a difference in another flag is no
    // refusal.
    if (::tcgetattr(fd, &now) != 0 || (now.c_cflag & FormatFlags) != (wanted.c_cflag & FormatFlags)
        || ::cfgetospeed(&now) != ::cfgetospeed(&wanted) || ::cfgetispeed(&now) != ::cfgetispeed(&wanted)) {
        ::tcsetattr(fd, TCSANOW, &before);
        return QStringLiteral("the device does not support them");
    }
    return QString();
}

void takeExclusive(int fd)
{
    ::ioctl(fd, TIOCEXCL);
}

// The mode sits on the terminal, not on the descriptor: while another descriptor keeps the
// terminal open, it outlasts the close of this one.
void giveBackExclusive(int fd)
{
    ::ioctl(fd, TIOCNXCL);
}

void keepModemLinesUp(int fd)
{
    // TIOCMBIS raises the lines named and leaves the others as they are.
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd, TIOCMBIS, &lines);
}

} // namespace DeviceSteps
