#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class MainFrm;
class Recording;
class Trend;

// One run of the panel, assembled in one place: the window with its controls, its serial control,
// frame timer, event stream and settings file; the trend, with its history from the first frame;
// the recording when one is asked for; and the stop signals that end the run from outside. The
// program, the benchmarks and the test fixtures build a run the same way. Made once the
// application object exists.
class PanelRun : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        std::optional<QByteArray> port; // port 1's device when the run is given one (--port, the demo's board)
        int recordFd = -1;              // the recording's file, made before any port (Recording::createFile)
        QByteArray recordName;          // the recording's name as the user gave it ("-" for standard output)
        bool besideDemoBoard = false;   // the virtual board stands beside the panel: the trend keeps clear of it
        bool stopOnSignals = false;     // SIGINT, SIGTERM and SIGHUP end the run as closing the window does
    };

    explicit PanelRun(const Options &options, QObject *parent = nullptr);
    ~PanelRun() override;

    MainFrm *window() const;
    Trend *trend() const;
    Recording *recording() const { return recording_; }

    // Runs Load: opens port 1 as the run's options and the settings say (on a real display the
    // error box lets the user choose another), then starts the recording's rows. Returns only when
    // the port is open.
    void load();

    // Shows the window centred on its screen, and the trend beside it when asked.
    void show(bool withTrend = false);

private:
    void showRecording(const QString &state);

    Options options_;
    QPointer<MainFrm> window_; // deletes itself when it closes
    QPointer<Trend> trend_;   // the window's, and goes with it
    Recording *recording_ = nullptr;
};
