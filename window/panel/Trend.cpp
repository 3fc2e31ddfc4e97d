#include "Trend.h"

#include "ErrorReport.h"
#include "MainFrm.h"
#include "PanelEvents.h"
#include "TrendWindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QTimer>

namespace {

// Between the panel's frame and the trend's: room to tell them apart.
constexpr int Gap = 8;
// How long the trend waits for the panel's frame before it opens without; and how long the framed
// panel stands still before the trend is placed beside it.
constexpr int FrameWaitMs = 1500;
constexpr int SettleMs = 150;

} // namespace

Trend::Trend(MainFrm *panel, PanelEvents *events) : QObject(panel), panel_(panel), events_(events)
{
    setObjectName(QStringLiteral("Trend"));
    events_->setKeeper(this);
    // Ctrl+T opens the trend: a shortcut, not a control, so the panel's window has no control more.
    auto *key = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_T), panel);
    key->setObjectName(QStringLiteral("TrendKey"));
    connect(key, &QShortcut::activated, this, [this] { ErrorReport::guard([this] { open(); }); });
    settled_.setSingleShot(true);
    settled_.setInterval(SettleMs);
    connect(&settled_, &QTimer::timeout, this, [this] { ErrorReport::guard([this] { open(); }); });
}

Trend::~Trend()
{
    if (events_ && events_->keeper() == this)
        events_->setKeeper(nullptr);
    delete window_;
}

void Trend::setTitleNote(const QString &note)
{
    if (window_)
        window_->setWindowTitle(window_->windowTitle().chopped(titleNote_.size()) + note);
    titleNote_ = note;
}

void Trend::keep(const PanelEvent &event)
{
    history_.add(event);
    if (window_)
        window_->take(event);
}

// The panel's frame is known once the window manager has framed it, and the panel centres itself
// in it at its first activation: until the panel has stood still a moment after that, the trend
// waits, so as not to be placed beside a frame that is still to move.
bool Trend::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == panel_ && waiting_ && (event->type() == QEvent::WindowActivate || event->type() == QEvent::Move)
        && panel_->frameGeometry() != panel_->geometry())
        settled_.start();
    return false;
}

void Trend::open()
{
    const bool framed = panel_->frameGeometry() != panel_->geometry();
    const bool mayWait = panel_->isVisible() && !waitedLong_ && QGuiApplication::platformName() != QLatin1String("offscreen");
    if (mayWait && (!framed || settled_.isActive())) {
        if (!waiting_) {
            waiting_ = true;
            panel_->installEventFilter(this);
            QTimer::singleShot(FrameWaitMs, this, [this] { // no window manager frames it: open anyway
                waitedLong_ = true;
                if (waiting_)
                    ErrorReport::guard([this] { open(); });
            });
        }
        return;
    }
    if (waiting_) {
        waiting_ = false;
        settled_.stop();
        panel_->removeEventFilter(this);
    }
    if (!window_) {
        // A window of the panel's: it closes when the panel goes, however that happens.
        window_ = new TrendWindow(&history_, [events = events_] { return events->elapsedNs(); }, panel_->settings(), panel_);
        window_->setWindowTitle(window_->windowTitle() + titleNote_);
        connect(window_, &TrendWindow::settingsNotRemembered, this, &ErrorReport::note);
    }
    if (!window_->isVisible()) {
        const QScreen *screen = panel_->screen() ? panel_->screen() : QGuiApplication::primaryScreen();
        // The trend's frame will be as the panel's: the same window manager frames both.
        const QRect panelFrame = panel_->frameGeometry();
        const QRect client = panel_->geometry();
        const QMargins frame(client.left() - panelFrame.left(), client.top() - panelFrame.top(),
                             panelFrame.right() - client.right(), panelFrame.bottom() - client.bottom());
        const QRect place = besidePanelFrame(screen->availableGeometry(), panelFrame, window_->rememberedSize(), frame, Gap, sides_);
        window_->resize(place.size());
        window_->move(place.topLeft() - QPoint(frame.left(), frame.top())); // move() places the frame
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

#include "moc_Trend.cpp"
