#include "PanelRun.h"

#include "DeviceName.h"
#include "ErrorReport.h"
#include "MainFrm.h"
#include "PanelEvents.h"
#include "ProcessEnd.h"
#include "Recording.h"
#include "StopSignals.h"
#include "Trend.h"

#include <QCoreApplication>

PanelRun::PanelRun(const Options &options, QObject *parent) : QObject(parent), options_(options)
{
    // The window and its controls, in their initial states. A resource the window cannot get (its
    // timers are descriptors of the kernel's) ends the program with the error report.
    ErrorReport::guard([this] { window_ = new MainFrm; });
    window_->setAttribute(Qt::WA_DeleteOnClose);

    // A stop signal ends the panel as closing its window does: Unload closes the port, which
    // gives the line its settings back and frees it. The status is 128 plus the signal's number,
    // what a shell reports for a program that a signal ended, so a script sees it was stopped.
    if (options_.stopOnSignals) {
        auto *stop = new StopSignals(this);
        connect(stop, &StopSignals::received, this, [this](int signalNumber) {
            if (ErrorReport::begun())
                endProcessClosingPorts(128 + signalNumber); // the report's box is up; the port may be open
            if (window_) {
                window_->events()->end(StopSignals::reason(signalNumber));
                window_->close();
            }
            QCoreApplication::exit(128 + signalNumber);
        });
    }

    if (options_.recordFd >= 0) {
        recording_ = new Recording(options_.recordFd, options_.recordName, this);
        recording_->follow(window_->events());
        connect(recording_, &Recording::stopped, this, [this] { showRecording(QStringLiteral("stopped")); });
    }

    // The trend keeps the history from the first frame on; Ctrl+T or --trend shows it.
    trend_ = new Trend(window_, window_->events());
    if (options_.besideDemoBoard)
        trend_->keepClearOfTheBoard();
}

PanelRun::~PanelRun()
{
    delete window_;
}

MainFrm *PanelRun::window() const
{
    return window_;
}

Trend *PanelRun::trend() const
{
    return trend_;
}

void PanelRun::load()
{
    window_->load(options_.port);
    if (recording_) {
        recording_->start(window_->port().device, QStringLiteral(DEMOPANEL_VERSION));
        showRecording(QString());
    }
}

void PanelRun::show(bool withTrend)
{
    window_->showCentred();
    if (withTrend)
        trend_->open();
}

// A recording runs unseen otherwise: the titles say into which file, and when it stopped.
void PanelRun::showRecording(const QString &state)
{
    const QString into = options_.recordName == "-" ? QStringLiteral("to standard output")
                                                    : displayDeviceName(options_.recordName);
    const QString note = QStringLiteral(" \u2014 recording %1").arg(into) + (state.isEmpty() ? QString() : QLatin1Char(' ') + state);
    if (window_)
        window_->setWindowTitle(QStringLiteral("DEMO Velkotri") + note);
    if (trend_)
        trend_->setTitleNote(note);
}

#include "moc_PanelRun.cpp"
