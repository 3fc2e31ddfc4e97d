/*
 * Turns the program's arguments into a CommandLine in one pass from left to right, and words the
 * help text. An argument that asks for help or the version, or that is refused, ends the pass at
 * once; what stands after it is not looked at. Qt's own options are only recognised and stepped
 * over, so that they are not refused as unknown. Platform::virtualBoardRefusal() decides both
 * whether --demo is accepted and how the help describes it, which keeps the two in agreement.
 */
#include "CommandLine.h"

#include "Files.h"
#include "Platform.h"
#include "PortName.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

// QGuiApplication's and QApplication's own options, with and without a value. An option that
// takes a value also takes it as -option=value.
constexpr std::array<std::string_view, 16> qtOptionsWithValue{
    "-platform", "-platformpluginpath", "-platformtheme", "-plugin", "-qwindowgeometry", "-geometry",
    "-qwindowtitle", "-title", "-qwindowicon", "-icon", "-display", "-name", "-style", "-stylesheet",
    "-session", "-qmljsdebugger"};
// These match only without '=': "-sync" is passed over, "-sync=1" is refused as unknown.
constexpr std::array<std::string_view, 5> qtFlags{"-reverse", "-widgetcount", "-nograb", "-dograb", "-sync"};

// The tables hold the names with one dash and no value, so an argument has to go through
// withoutValue() before it is looked up here.
bool isOneOf(std::string_view arg, auto const &options)
{
    return std::find(options.begin(), options.end(), arg) != options.end();
}

// "-style", "--style", "-style=fusion" and "--style=fusion" all give "-style": Qt takes one dash
// or two, and the value apart or after '='.
std::string_view withoutValue(std::string_view arg)
{
    // "--style=fusion" loses one dash and becomes "-style=fusion"; the '=' is then at index 6, and
    // the first six characters are "-style". The result is a view into the caller's bytes and
    // lasts no longer than they do.
    if (arg.starts_with("--"))
        arg.remove_prefix(1);
    const std::size_t eq = arg.find('=');
    return eq == std::string_view::npos ? arg : arg.substr(0, eq);
}

// A bare argument that looks like a device was most likely meant for --port.
bool looksLikeADevice(const QByteArray &arg)
{
    // The prefix alone is enough, so a device that is not plugged in at the moment still gets the
    // hint about --port.
    return arg.startsWith("/dev/") || Platform::isCharacterDevice(arg);
}

QString portNeedsADevice()
{
    return QStringLiteral("--port needs a device, as in --port %1").arg(QString::fromUtf8(Platform::exampleSerialDevice()));
}

} // namespace

// The list must not hold the program's name: the loop starts at index 0 and would refuse it as an
// unknown argument.
CommandLine parseCommandLine(const QByteArrayList &args)
{
    CommandLine cl;
    // Returns a copy of cl with the reason in error. Fields set by earlier arguments stay filled
    // in, so a caller has to look at action first.
    const auto refuse = [&](const QString &why) {
        cl.action = CommandLine::Action::Refuse;
        cl.error = why;
        return cl;
    };
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QByteArray &arg = args[i];
        const std::string_view a(arg.constData(), std::size_t(arg.size()));
        // Order matters: "--help --bogus" gives the help, while "--bogus --help" is refused at its
        // first argument.
        if (a == "--help" || a == "-h") {
            cl.action = CommandLine::Action::Help;
            return cl;
        }
        if (a == "--version" || a == "-v") {
            cl.action = CommandLine::Action::Version;
            return cl;
        }
        if (a == "--demo") {
            if (const QString why = Platform::virtualBoardRefusal(); !why.isEmpty())
                return refuse(why);
            // Together with the check of cl.demo under --port, this refuses the pair in either
            // order. A repeated --demo changes nothing and is accepted.
            if (cl.port)
                return refuse(QStringLiteral("--demo brings its own board; it takes no --port"));
            cl.demo = true;
            continue;
        }
        if (a == "--port" || a.starts_with("--port=")) {
            if (cl.port)
                return refuse(QStringLiteral("--port is given twice"));
            if (cl.demo)
                return refuse(QStringLiteral("--demo brings its own board; it takes no --port"));
            if (a == "--port") {
                // Stepping i here consumes the value, so the loop does not meet it again as an
                // argument of its own. When --port comes last, i reaches args.size() and there is
                // nothing to read.
                if (++i == args.size())
                    return refuse(portNeedsADevice());
                cl.port = args[i];
            } else {
                // "--port=" is 7 characters long, so "--port=/dev/ttyACM0" gives "/dev/ttyACM0". A
                // bare "--port=" gives an empty name, which the check below refuses just like an
                // empty separate argument.
                cl.port = arg.mid(7);
            }
            if (cl.port->isEmpty())
                return refuse(portNeedsADevice());
            continue;
        }
        if (a == "--record" || a.starts_with("--record=")) {
            const QString needs = QStringLiteral("--record needs a file, as in --record run.csv (- for standard output)");
            if (cl.record)
                return refuse(QStringLiteral("--record is given twice"));
            // The step to the value happens inside this condition, and only for the form without
            // '='; args[i] below is then already the file. That argument is taken as it stands,
            // which lets a lone "-" through as standard output.
            if (a == "--record" && ++i == args.size())
                return refuse(needs);
            // "--record=" is 9 characters long: "--record=run.csv" gives "run.csv".
            cl.record = a == "--record" ? args[i] : arg.mid(9);
            if (cl.record->isEmpty())
                return refuse(needs);
            continue;
        }
        if (a == "--trend") {
            cl.trend = true;
            continue;
        }
        // Looked up only after the program's own options, so those come first should a name ever
        // be in both.
        const std::string_view option = withoutValue(a);
        if (a.starts_with('-') && isOneOf(option, qtOptionsWithValue)) {
            // The value is the next argument unless it came after '=' (with one dash or two).
            if (a.find('=') == std::string_view::npos && ++i == args.size())
                return refuse(QStringLiteral("%1 needs a value").arg(displayDeviceName(arg)));
            continue;
        }
        if (a.starts_with('-') && a.find('=') == std::string_view::npos && isOneOf(option, qtFlags))
            continue;
        // Either way the argument is refused; a likely device only gets the more helpful message,
        // in which both %1 are filled by the one arg() call.
        if (!a.starts_with('-') && looksLikeADevice(arg))
            return refuse(QStringLiteral("unknown argument \"%1\"; did you mean --port %1?").arg(displayDeviceName(arg)));
        return refuse(QStringLiteral("unknown argument \"%1\"; see demopanel --help").arg(displayDeviceName(arg)));
    }
    return cl;
}

QString usageText()
{
    // An empty refusal means that the virtual board can run here.
    const bool demo = Platform::virtualBoardRefusal().isEmpty();
    // All five values go into a single arg() call, which fills the places in one pass, so a '%'
    // and digit inside a path are not taken for another place. The texts for %4 and %5 bring their
    // own line ends; that is why an empty %4 leaves no blank line behind.
    return QStringLiteral(
        "Usage: demopanel [--port DEVICE] [--record FILE] [--trend]\n"
        "%4"
        "\n"
        "The control panel of the demo board on serial port 1: seven LEDs, two levels and the\n"
        "board's analog input AN0, at 9600 baud, no parity, 8 data bits, 1 stop bit.\n"
        "\n"
        "Options:\n"
        "  --port DEVICE  use DEVICE as serial port 1, for example %1\n"
        "%5"
        "  --record FILE  keep every reading and every change of the levels and LEDs in FILE,\n"
        "                 a new CSV file (never one that exists); - is standard output (a\n"
        "                 reader that stops reading stops the recording, not the panel)\n"
        "  --trend        open the trend window of AN0 beside the panel (Ctrl+T in the panel)\n"
        "  -h, --help     print this help and end\n"
        "  -v, --version  print the version and end\n"
        "\n"
        "Serial port 1 is, first to last: --port, the environment variable DEMOPANEL_PORT1,\n"
        "the device last chosen in the panel's error box, %2.\n"
        "The device chosen and the trend's size and span are kept in demopanel/demopanel.conf in\n"
        "%3, written only where it is missing or a regular file of yours.\n"
        "Qt's own options (-platform, -style, ...) are taken too.\n")
        .arg(QString::fromUtf8(Platform::exampleSerialDevice()), QString::fromUtf8(Platform::defaultSerialDevice(1)),
             Platform::configFolderInWords(),
             demo ? QStringLiteral("       demopanel --demo [--record FILE] [--trend]\n") : QString(),
             demo ? QStringLiteral("  --demo         try the panel without hardware: start the virtual board\n"
                                   "                 (demoboard) and use it as serial port 1\n")
                  : QStringLiteral("  --demo         not here: the virtual board runs on Linux only\n"));
}
