#pragma once

#include <QByteArrayList>
#include <QString>

// The virtual board's command line:
//   demoboard [--link PATH] [--rate N] [--headless]
//   demoboard --help | --version
// Read from the raw arguments before Qt starts, so that --help, --version and a mistyped option
// need no display.
struct BoardOptions
{
    enum class Action { Run, Help, Version, Refuse };

    Action action = Action::Run;
    QString link;          // --link PATH; empty for none
    int rate = 10;         // --rate N, readings a second
    bool headless = false; // --headless
    QString error;         // for Refuse: what was wrong, naming the argument
};

// args: argv[1] onwards.
BoardOptions parseBoardOptions(const QByteArrayList &args);

// What --help prints.
QString boardUsageText();
