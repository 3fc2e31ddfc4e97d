/*
 * Turns the raw command line into a BoardOptions value and holds the help text. The arguments are
 * walked once from left to right, and the first help, version or bad argument ends the walk, so
 * what follows it is not looked at. A repeated option keeps its last value. Values stay raw bytes
 * until they are stored or quoted in a message.
 */
#include "BoardOptions.h"

#include <QFile>

namespace {

// An option's value, from "--name VALUE" or "--name=VALUE"; nothing when it is missing.
bool takeValue(const QByteArrayList &args, qsizetype &i, const QByteArray &name, QByteArray *value)
{
    const QByteArray &arg = args[i];
    if (arg.startsWith(name + '=')) {
        *value = arg.mid(name.size() + 1);
        return true;
    }
    // The caller's index moves onto the value, so its loop does not read the value as an option.
    // The next argument is taken whatever it looks like: "--link --headless" gives the link
    // "--headless".
    if (++i == args.size())
        return false;
    *value = args[i];
    return true;
}

QString shown(const QByteArray &arg)
{
    // A line break in an argument becomes a visible \n, so the refusal stays on one line.
    QString s = QString::fromLocal8Bit(arg);
    s.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return s;
}

} // namespace

BoardOptions parseBoardOptions(const QByteArrayList &args)
{
    BoardOptions o;
    // Returns a copy of the options, with what was parsed before the error still set.
    const auto refuse = [&](const QString &why) {
        o.action = BoardOptions::Action::Refuse;
        o.error = why;
        return o;
    };
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QByteArray &arg = args[i];
        // Cut at the first '=' only, so "--link=a=b" gives the value "a=b". The flags compare the
        // whole argument instead, which makes "--headless=1" unknown.
        const QByteArray name = arg.indexOf('=') < 0 ? arg : arg.first(arg.indexOf('='));
        if (arg == "--help" || arg == "-h") {
            o.action = BoardOptions::Action::Help;
            return o;
        }
        if (arg == "--version" || arg == "-v") {
            o.action = BoardOptions::Action::Version;
            return o;
        }
        if (arg == "--headless") {
            o.headless = true;
        } else if (name == "--link") {
            QByteArray value;
            if (!takeValue(args, i, name, &value) || value.isEmpty())
                return refuse(QStringLiteral("--link needs a path, as in --link /tmp/board"));
            o.link = QFile::decodeName(value);
        } else if (name == "--rate") {
            QByteArray value;
            bool ok = false;
            // A missing value leaves ok false, as "10x" does, so both are refused; "0" parses and
            // fails the range.
            const int rate = takeValue(args, i, name, &value) ? value.toInt(&ok) : 0;
            if (!ok || rate < 1 || rate > 960)
                return refuse(QStringLiteral("--rate takes a number from 1 to 960, not \"%1\"").arg(shown(value)));
            o.rate = rate;
        } else {
            return refuse(QStringLiteral("unknown argument \"%1\"; see demoboard --help").arg(shown(arg)));
        }
    }
    return o;
}

QString boardUsageText()
{
    return QStringLiteral(
        "Usage: demoboard [--link PATH] [--rate N] [--headless]\n"
        "\n"
        "A virtual demo board for demopanel, on a pseudo-terminal pair: it prints the device to\n"
        "give the panel, lights its LEDs and shows the two levels from the panel's frames, and sends\n"
        "AN0 readings back.\n"
        "\n"
        "Options:\n"
        "  --link PATH    also make PATH a symbolic link to the device, removed at the end\n"
        "                 while it is still the board's own. PATH must be free: whatever is\n"
        "                 there stays (a link too, even one a killed board left), and the\n"
        "                 board ends with status 1\n"
        "  --rate N       send N readings a second, 1 to 960 (default 10)\n"
        "  --headless     no window: print the board's state once a second and take the\n"
        "                 readings to send from standard input, one number 0 to 255 a line\n"
        "  -h, --help     print this help and end\n"
        "  -v, --version  print the version and end\n"
        "\n"
        "Try the panel on it:  demopanel --demo   (or: demoboard --link /tmp/board &\n"
        "                                              demopanel --port /tmp/board)\n");
}
