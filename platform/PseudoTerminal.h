#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

// A pseudo-terminal pair that stands in for a board's serial line, held from the board's side:
// this process holds the master and is the board; a panel opens the slave by its path, as it
// opens a serial device. Both sides are raw from the start, so that the line discipline changes
// no byte, and the slave starts at 9600 baud. The slave is held open here too, so that the pair
// lives while no panel has it open. Neither side is inherited by a program started later.
class PseudoTerminal : public QObject
{
    Q_OBJECT

public:
    explicit PseudoTerminal(QObject *parent = nullptr);
    ~PseudoTerminal() override; // closes the pair

    // Opens the pair; received() comes from then on. Returns why it could not, or nothing.
    QString open();
    bool isOpen() const;

    // The slave's path, the device to give the panel ("/dev/pts/3"); empty while closed.
    QByteArray slavePath() const;

    // What send() did: the byte went out, or the line takes nothing now (the panel reads nothing
    // and the line's buffer is full), or the write failed, and why.
    struct Sent
    {
        bool done = false;
        QString failure; // empty unless the write failed
    };
    // Sends one byte to the panel, never waiting.
    Sent send(char byte);

signals:
    // Bytes the panel wrote, in order, as they come.
    void received(const QByteArray &bytes);

private:
    void readAvailable();

    struct Held; // the platform's handles
    std::unique_ptr<Held> held_;
};
