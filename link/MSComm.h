#pragma once

#include "LineSettings.h"
#include "PortName.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class ExactTimer;
class SerialLine;

// The panel's serial control: one serial port driven through a handful of properties and one
// notification, OnComm, whose CommEvent code tells what happened. Bytes pass as QByteArray, one
// byte per character for all 256 values, with no text codec on the way.
//
// Every put or get that the control refuses raises a Refusal that names the port, its device and
// the reason; nothing is half done when that happens.
class MSComm : public QObject
{
    Q_OBJECT

public:
    // CommEvent codes.
    enum EventCode : qint16 {
        NoEvent = 0,
        ReceiveEvent = 2,            // at least RThreshold received bytes are waiting
        ReceiveOverflowEvent = 1001, // the receive buffer was full and received bytes were lost
        LineErrorEvent = 1002,       // the device failed a read on the line
        DeviceGoneEvent = 1003,      // the device went away; the port has been closed
    };

    static constexpr int ReceiveBufferSize = 1024;
    static constexpr int TransmitBufferSize = 512;

    // While bytes come, the device is read once per this many milliseconds; a byte on a quiet line
    // is read at once. At 9600 baud a byte takes 1.04 ms, so a streamed read takes about five
    // bytes: a fifth of the wake-ups, while a streamed byte waits at most 5 ms, well inside one
    // display refresh (16 ms), so the readout looks no later. A put also reads (see setOutput), and
    // the window starts again from there: with the panel's frame every 10 ms, reads fall on its
    // ticks and halfway between them, one wake-up of their own per tick.
    static constexpr int ReadWindowMs = 5;

    // The line is quiet again once this long has passed without a byte, checked at each read:
    // chunks that come every few milliseconds stay on the window's timer, and a byte after 20 ms
    // or more of quiet is read as it comes.
    static constexpr int QuietMs = 12;

    // Receive notifications raised one after another in one pass of the event loop, for bytes
    // that one read brought: each costs a handler's run (some 25 us for the readout), so a tick or
    // a click waits at most a fraction of a millisecond behind them; a flood goes in turns of this
    // many, with the event loop between.
    static constexpr int NotificationsInLine = 16;

    explicit MSComm(QObject *parent = nullptr);
    ~MSComm() override;

    // Number of the serial port the next open uses (see setPortDevice()); not while open.
    void setCommPort(qint16 port);
    qint16 commPort() const { return commPort_; }

    // The device of serial port n for this run, resolved once by whoever runs the control (see
    // resolvePort): an open of port n uses it, and its refusals name it. A port with no device
    // given is refused at open; a device with a problem is refused with it.
    void setPortDevice(qint16 n, const PortDevice &device);

    // Line settings as text, "9600,N,8,1"; applied at once when the port is open.
    void setSettings(const QString &settings);
    QString settings() const { return settingsText_; }

    // OnComm with ReceiveEvent is raised once this many received bytes are waiting; 0 raises none.
    void setRThreshold(qint16 bytes);
    qint16 rThreshold() const { return rThreshold_; }

    // A get of Input returns at most this many bytes; 0 returns all that are waiting.
    void setInputLen(qint16 bytes);
    qint16 inputLen() const { return inputLen_; }

    // true opens the port with the values put before; false closes it.
    void setPortOpen(bool open);
    bool portOpen() const;

    // Whether the device of the port opened last went away (it stays so after the port closed).
    bool deviceGone() const { return !goneReason_.isEmpty(); }

    // Code of the event that raised the current OnComm.
    qint16 commEvent() const { return commEvent_; }

    // Takes the oldest waiting received bytes (at most InputLen); empty when none are waiting.
    QByteArray input();

    // Queues the whole text for sending, in order, or refuses it whole. While bytes stream in, the
    // device is also read right after the handler that put: a wake-up the program makes anyway.
    void setOutput(const QByteArray &bytes);

signals:
    void OnComm();

private:
    void openPort();
    void closePort();
    void readData();
    void readStream();
    void readAfterPut();
    qsizetype readDevice();
    QString writePending();
    QString writeOut(const char *data, qsizetype size, qsizetype &taken);
    void markGone();
    bool receiveDue() const;
    void raiseReceived();
    void post(qint16 code);
    void deliverNext();
    void deliver(qint16 code);
    QString portLabel() const;
    [[noreturn]] void refuse(const QString &what, const QString &why) const;

    SerialLine *line_;           // the device: its claim, its settings and its bytes
    ExactTimer *readWindow_;     // while bytes stream in: when to read next
    QElapsedTimer sinceBytes_;   // since the last read that brought bytes
    bool readAfterPutQueued_ = false;
    QByteArray device_; // the device of the open port, after links are resolved
    QByteArray givenName_; // the name the device was given by, for reports

    QHash<qint16, PortDevice> portDevices_; // the run's ports, by number
    qint16 commPort_ = 1;
    QString settingsText_ = QStringLiteral("9600,N,8,1");
    LineSettings settings_;
    qint16 rThreshold_ = 0;
    qint16 inputLen_ = 0;
    qint16 commEvent_ = NoEvent;

    QByteArray received_;
    QByteArray pendingOutput_; // put but not yet taken by the device, at most TransmitBufferSize
    bool overflowing_ = false;
    QString goneReason_;

    QList<qint16> pending_; // events waiting to be raised, each code at most once
    bool deliveryQueued_ = false;
    bool delivering_ = false; // OnComm is being raised: nothing is raised inside it
};
