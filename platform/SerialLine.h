#pragma once

#include "LineFormat.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

// One serial device, claimed for this process alone, and the one owner of its handle: the bytes,
// the line settings, the modem lines and the claim all go through the handle it opened. Every
// refusal is one line that says why (the caller names the port); nothing is held after one.
//
// Qt Serial Port is not used for the device: on Linux it would open a second handle for the
// settings, write a lock file of its own in another format and take the exclusive mode on that
// handle, so the claim would be split between two owners that give things back in their own
// order. On Linux it lists the devices present (Platform::serialPortsPresent); the Windows build
// has none of it.
class SerialLine : public QObject
{
    Q_OBJECT

public:
    explicit SerialLine(QObject *parent = nullptr);
    ~SerialLine() override; // closes the line

    // Claims the device (the name as given, bytes to the system): it must be a serial line that
    // is not a terminal of a person or of the kernel, free of every other program's claim; then
    // its settings are kept to be given back and these put on it, and the claim is taken. Returns
    // why it could not, or nothing.
    QString open(const QByteArray &device, const LineSettings &settings);
    bool isOpen() const;

    // The device's own name (links resolved) while open; empty while closed.
    QByteArray device() const;

    // Puts other settings on the open line. Returns why the device refused them, or nothing; after
    // a refusal the line has the settings it had before.
    QString applySettings(const LineSettings &settings);

    // What a read or a write did: bytes moved (0 when nothing waits or the device takes nothing
    // now), or the device is gone for good (the line hung up, the adapter was unplugged), or the
    // line failed with a reason.
    struct Transfer
    {
        enum class Outcome { Done, Gone, Failed };
        Outcome outcome = Outcome::Done;
        qsizetype bytes = 0;
        QString why; // for Failed
    };
    Transfer read(char *into, qsizetype size);
    Transfer write(const char *from, qsizetype size);

    // readable() comes while watched and bytes wait; writable() while watched and the device takes
    // more. Both are off after open.
    void watchReadable(bool on);
    void watchWritable(bool on);

    // Gives the line its settings back and the device's claim, and closes the handle. A line
    // that is gone gets what can still be given.
    void close();

    // Gives back what every open line of this process took on its device outside the process
    // (exclusive mode, lock files), for the paths that end the process at once without closing
    // them; the line settings stay as they are. On Windows the port is freed with its handle as
    // the process ends; a write the driver still sends gets its time first, so that no frame is
    // cut short.
    static void releaseAllHeld();

    // Closes every open line of this process, as close() does: the line gets its settings back
    // and the device its claim. For the paths that end the process at once after an error or a
    // stop signal.
    static void closeAllOpen();

signals:
    void readable();
    void writable();
    // The line is about to close: what waits to be sent can still go, whole.
    void aboutToClose();

private:
    struct Held; // the platform's handle and what it took on the device
    std::unique_ptr<Held> held_;
};
