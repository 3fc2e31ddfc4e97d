#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <optional>

// The panel's command line:
//   demopanel [--port DEVICE] [--record FILE] [--trend] [Qt's own options]
//   demopanel --demo [--record FILE] [--trend] [Qt's own options]
//   demopanel --help | --version
// Read from the raw arguments before anything else happens, so that no typo ever opens a port
// and --help works without a display. Qt's own options (-platform, -style, ...) are let through
// for the toolkit to take.
struct CommandLine
{
    enum class Action { Run, Help, Version, Refuse };

    Action action = Action::Run;
    std::optional<QByteArray> port; // --port DEVICE, byte for byte as given
    bool demo = false;              // --demo: start the virtual board and use it as port 1
    std::optional<QByteArray> record; // --record FILE, byte for byte; "-" is standard output
    bool trend = false;             // --trend: open the trend window with the panel
    QString error;                  // for Refuse: what was wrong, naming the argument
};

// args: argv[1] onwards.
CommandLine parseCommandLine(const QByteArrayList &args);

// What --help prints.
QString usageText();
