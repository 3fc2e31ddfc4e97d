#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <cstddef>
#include <memory>

namespace Platform {

// Puts the null device on each standard stream (input, output, error) that is closed, so that no
// descriptor the process opens later lands there and is taken for one; the first thing in main,
// before anything opens a descriptor. On Windows a program of the window subsystem has no
// streams of its own: it takes those of the console it was started from, where there is one and
// nothing else was given. Returns why it could not, or nothing.
QString fillClosedStandardStreams();

// Whether standard input (0), output (1) or error (2) was closed when the process started, before
// fillClosedStandardStreams() put the null device there.
bool standardStreamWasClosed(int fd);

// Whether a line written to standard error reaches anyone: on Linux it does (one closed was closed
// on purpose); on Windows only where the program was started from a console or its standard
// error was redirected, not where it was started from the Explorer or a shortcut: a box has to
// say the line there.
bool standardErrorIsSeen();

// Writes bytes to standard output without ever waiting for its reader. Returns 0 when they all
// went out; EAGAIN when the output takes nothing now (its reader reads nothing), and what did not
// fit is dropped; else the error number (EPIPE: nothing reads it any more). The virtual board's:
// not in the Windows build.
int writeStandardOutput(const char *bytes, std::size_t size);

} // namespace Platform

// Standard input, read as it comes through the event loop, never waiting: received() for each
// piece, in order; ended() once, at its end or when it cannot be read. The virtual board's: not in
// the Windows build.
class StandardInput : public QObject
{
    Q_OBJECT

public:
    explicit StandardInput(QObject *parent = nullptr);
    ~StandardInput() override;

signals:
    void received(const QByteArray &bytes);
    // why: empty at the end of the input, else why it cannot be read.
    void ended(const QString &why);

private:
    void readAvailable();

    struct Held; // the platform's notifier
    std::unique_ptr<Held> held_;
};
