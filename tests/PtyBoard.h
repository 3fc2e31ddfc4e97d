#pragma once

#include <QByteArray>
#include <QString>

#include <termios.h>

class MSComm;

// A pseudo-terminal pair standing in for the board: the test holds the master side and reads and
// writes it as the board would; the panel opens the slave side, which DEMOPANEL_PORT1 names. Both
// sides are raw from the start, so no byte is changed by the terminal's line discipline.
class PtyBoard
{
public:
    PtyBoard();
    ~PtyBoard();
    PtyBoard(const PtyBoard &) = delete;
    PtyBoard &operator=(const PtyBoard &) = delete;

    QString slavePath() const { return slavePath_; }

    // Points DEMOPANEL_PORT1 at the slave side, for a panel the test starts.
    void becomePort1() const;

    // Gives the slave side to a serial control as its port 1, as a run resolves it.
    void becomePort1Of(MSComm &comm) const;

    // Writes bytes as the board.
    void write(const QByteArray &bytes);

    // Bytes written as the board that the panel has not read yet (they wait on the slave side,
    // which the board holds open too).
    int waitingOnTheLine() const;

    // What the panel sent, collected for the given time while the event loop runs.
    QByteArray collect(int ms);

    // Collects until at least n bytes have come or the time runs out.
    QByteArray collectAtLeast(int n, int timeoutMs);

    // The line settings of the pair, as the panel's open left them.
    termios lineSettings() const;

    // Closes the master side: to the panel the device is gone.
    void unplug();

    int slaveFd() const { return slave_; }
    int masterFd() const { return master_; }

private:
    QByteArray readAvailable();

    int master_ = -1;
    int slave_ = -1;
    QString slavePath_;
};

// Splits a frame stream into frames of four bytes, starting after the first terminator so that a
// frame cut by the start of the collection is skipped.
QList<QByteArray> framesIn(const QByteArray &stream);
