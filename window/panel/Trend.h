#pragma once

#include "PanelEvents.h"
#include "TrendHistory.h"
#include "TrendPlacement.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

class MainFrm;
class TrendWindow;

// The panel's trend: the history of what happened on the line, kept from the start as the keeper
// of the run's events, and the window that shows it, made when it is first opened. Ctrl+T in the
// panel opens it or brings it to the front; closing it leaves the panel running, and it goes with
// the panel.
class Trend : public QObject, public PanelEventKeeper
{
    Q_OBJECT

public:
    Trend(MainFrm *panel, PanelEvents *events);
    ~Trend() override;

    // Shows the trend window beside the panel, or raises it when it is open.
    void open();

    // The panel's virtual board stands beside it (--demo): the trend keeps clear of its place too.
    void keepClearOfTheBoard() { sides_ = BesidePanelAndBoard; }

    // What the trend window's title says after its name (" — recording run.csv").
    void setTitleNote(const QString &note);

    TrendWindow *window() const { return window_; }
    const TrendHistory &history() const { return history_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keep(const PanelEvent &event) override;

private:
    MainFrm *panel_;
    QPointer<PanelEvents> events_; // may go first: both are the panel's
    TrendHistory history_;
    TrendWindow *window_ = nullptr; // the panel's child, which goes before the history it shows
    bool waiting_ = false;    // for the panel's frame, to open beside it
    bool waitedLong_ = false; // and it did not come
    QTimer settled_;          // the framed panel has stood still
    QList<PanelSide> sides_ = BesidePanel;
    QString titleNote_;
};
