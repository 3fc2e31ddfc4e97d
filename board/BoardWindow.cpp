/*
 * Shows a Board's state in a window and passes the user's AN0 settings back to it. Frames and
 * statistics arrive as signals without content, and the slots then read the current values from
 * the board. Readings go the other way, from the knob to the board, and the label changes only
 * when the board reports one sent. Auto mode turns the same knob from a timer, so both sources
 * share one path. Placement runs twice, before the window is shown and again once its frame can be
 * measured.
 */
#include "BoardWindow.h"

#include "Board.h"
#include "PanelGeometry.h"
#include "Placement.h"

#include <QCheckBox>
#include <QDial>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>
#include <QtMath>

namespace {

QString readingText(int value)
{
    return QStringLiteral("reading %1").arg(value);
}

} // namespace

// One LED: a red lamp, lit or dark.
class Lamp : public QWidget
{
public:
    explicit Lamp(QWidget *parent) : QWidget(parent) { setFixedSize(22, 22); }
    void setLit(bool lit)
    {
        // showFrame sets each lamp on every frame, so only a change asks for a repaint.
        if (lit != lit_) {
            lit_ = lit;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(lit_ ? QColor(255, 40, 30) : QColor(90, 0, 0));
        // The inset of 2 leaves an 18 by 18 circle in the 22 by 22 widget, with room for the
        // outline and its smoothed edge.
        p.drawEllipse(rect().adjusted(2, 2, -2, -2));
    }

private:
    bool lit_ = false;
};

// The board is kept as a plain pointer and is not owned here; it must outlive the window's use of
// it.
BoardWindow::BoardWindow(Board *board, QWidget *parent) : QWidget(parent), board_(board)
{
    // Read once, so the board must have its path before the window is made.
    setWindowTitle(QStringLiteral("Demo board (%1)").arg(board->portPath()));
    auto *grid = new QGridLayout(this);

    auto *ledBox = new QGroupBox(QStringLiteral("LEDs"), this);
    auto *ledGrid = new QGridLayout(ledBox);
    for (int i = 0; i < 7; ++i) {
        leds_[i] = new Lamp(ledBox);
        leds_[i]->setObjectName(QStringLiteral("LED%1").arg(i + 1));
        ledGrid->addWidget(leds_[i], 0, i, Qt::AlignHCenter);
        ledGrid->addWidget(new QLabel(QStringLiteral("LED%1").arg(i + 1), ledBox), 1, i, Qt::AlignHCenter);
    }
    grid->addWidget(ledBox, 0, 0, 1, 2);

    auto *levelBox = new QGroupBox(QStringLiteral("Levels"), this);
    auto *levelGrid = new QGridLayout(levelBox);
    for (int i = 0; i < 2; ++i) {
        levels_[i] = new QProgressBar(levelBox);
        levels_[i]->setObjectName(QStringLiteral("level%1").arg(i + 1));
        levels_[i]->setRange(0, 255);
        // The number stands beside the bar: drawn on it, it would cross the fill's edge, half in
        // one colour and half in the other.
        levels_[i]->setTextVisible(false);
        levelNumbers_[i] = new QLabel(QStringLiteral("0"), levelBox);
        levelNumbers_[i]->setObjectName(QStringLiteral("level%1Number").arg(i + 1));
        levelNumbers_[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Four digits of room for numbers of at most three, so the bar keeps its width as the
        // number grows from 0 to 255.
        levelNumbers_[i]->setMinimumWidth(levelNumbers_[i]->fontMetrics().horizontalAdvance(QStringLiteral("2555")));
        levelGrid->addWidget(new QLabel(QStringLiteral("Level %1").arg(i + 1), levelBox), i, 0);
        levelGrid->addWidget(levels_[i], i, 1);
        levelGrid->addWidget(levelNumbers_[i], i, 2);
    }
    stats_ = new QLabel(levelBox);
    levelGrid->addWidget(stats_, 2, 0, 1, 3);
    grid->addWidget(levelBox, 1, 0);

    auto *an0Box = new QGroupBox(QStringLiteral("AN0"), this);
    auto *an0Grid = new QGridLayout(an0Box);
    knob_ = new QDial(an0Box);
    knob_->setRange(0, 255);
    knob_->setNotchesVisible(true);
    knob_->setFixedSize(80, 80);
    reading_ = new QLabel(QStringLiteral("reading -"), an0Box);
    reading_->setObjectName(QStringLiteral("reading"));
    // Room for the widest reading from the start, so that the window keeps its width as the
    // reading goes from one digit to three (digits need not be of one width in every font).
    int widest = reading_->fontMetrics().horizontalAdvance(reading_->text());
    for (int value = 0; value <= 255; ++value)
        widest = std::max(widest, reading_->fontMetrics().horizontalAdvance(readingText(value)));
    reading_->setMinimumWidth(widest);
    auto_ = new QCheckBox(QStringLiteral("auto"), an0Box);
    rate_ = new QSpinBox(an0Box);
    rate_->setRange(1, 960);
    rate_->setSuffix(QStringLiteral(" /s"));
    // Set before the signal is connected below, so filling in the board's own rate does not call
    // setRate and restart its send timer.
    rate_->setValue(board->rate());
    an0Grid->addWidget(knob_, 0, 0, 3, 1);
    an0Grid->addWidget(reading_, 0, 1);
    an0Grid->addWidget(auto_, 1, 1);
    an0Grid->addWidget(rate_, 2, 1);
    grid->addWidget(an0Box, 1, 1);

    waveform_ = new QTimer(this);
    waveform_->setInterval(50);
    connect(waveform_, &QTimer::timeout, this, &BoardWindow::stepWaveform);
    connect(knob_, &QDial::valueChanged, this, [this](int v) { board_->setReading(v); });
    // What went out on the line, so the board and the panel show the same number; the knob's own
    // position may be ahead of it by up to one reading's period.
    connect(board_, &Board::readingSent, this, [this](int v) { reading_->setText(readingText(v)); });
    connect(auto_, &QCheckBox::toggled, this, [this](bool on) {
        // Disabling the knob stops the user's input only; setValue from the waveform still emits
        // valueChanged, which carries the reading to the board.
        knob_->setEnabled(!on);
        on ? waveform_->start() : waveform_->stop();
    });
    connect(rate_, &QSpinBox::valueChanged, board_, &Board::setRate);
    connect(board_, &Board::frameReceived, this, &BoardWindow::showFrame);
    connect(board_, &Board::statsChanged, this, &BoardWindow::showStats);

    framing_ = new QTimer(this);
    framing_->setInterval(50);
    connect(framing_, &QTimer::timeout, this, [this] {
        const QRect frame = frameGeometry();
        const QRect client = geometry();
        // Until the window manager adds its frame, both rectangles are equal. The check repeats
        // every 50 ms and gives up after 40, about 2 seconds, placing the window with zero
        // margins, as for a window that gets no frame.
        if (frame != client || ++framingChecks_ >= 40) {
            framing_->stop();
            // With a frame at (100, 100) of 308 by 234 around a client area at (104, 130) of 300
            // by 200, the margins are 4, 30, 4 and 4.
            placeBesidePanel(QMargins(client.left() - frame.left(), client.top() - frame.top(),
                                      frame.right() - client.right(), frame.bottom() - client.bottom()));
        }
    });

    knob_->setValue(90);
    // valueChanged comes only when the value changes, so the reading is also set directly. Until
    // the board has one, its send timer sends nothing.
    board_->setReading(knob_->value());
    showStats();
}

// The size must be settled first, since the placement uses it. The margins are still unknown here,
// so zero stands in until the timer has measured them.
void BoardWindow::showBesidePanel()
{
    adjustSize();
    placeBesidePanel(QMargins());
    show();
    framing_->start();
}

void BoardWindow::placeBesidePanel(const QMargins &frame)
{
    const QScreen *screen = this->screen();
    if (!screen)
        return;
    // Margins of 4, 30, 4 and 4 add 8 by 34 to both windows, as the panel is taken to have the
    // same frame. The position found is the frame's corner, which is what move() takes.
    const QSize framing(frame.left() + frame.right(), frame.top() + frame.bottom());
    move(besidePanel(screen->availableGeometry(), PanelGeometry::ClientSize + framing, size() + framing, 48));
}

void BoardWindow::showFrame()
{
    // The board also signals a frame when its fail-safe runs out; that one is all zero, so the
    // same code darkens the lamps and empties the bars.
    const FrameReader::Frame f = board_->lastFrame();
    // Bit 0 is LED1, so a leds value of 5 lights LED1 and LED3.
    for (int i = 0; i < 7; ++i)
        leds_[i]->setLit(f.leds & (1 << i));
    levels_[0]->setValue(f.level1);
    levels_[1]->setValue(f.level2);
    levelNumbers_[0]->setText(QString::number(f.level1));
    levelNumbers_[1]->setText(QString::number(f.level2));
}

void BoardWindow::showStats()
{
    // Whole frames a second: a tenth would flicker with the timer's jitter.
    const QString rate = board_->receiving() ? QStringLiteral("%1 frames/s").arg(board_->framesPerSecond(), 0, 'f', 0)
                                             : QStringLiteral("no frames");
    stats_->setText(QStringLiteral("%1, %2 malformed").arg(rate).arg(board_->malformedFrames()));
}

// A slow sine wave, one period in ten seconds.
void BoardWindow::stepWaveform()
{
    // The phase is kept while auto is off, so the wave goes on from where it stopped and the knob
    // jumps there from its hand-set place.
    phase_ = (phase_ + 1) % 200;
    // Step 50 gives 255, step 150 gives 0, and step 0 gives 127.5, rounded to 128, so the wave
    // spans the knob's whole range.
    knob_->setValue(qRound(127.5 + 127.5 * qSin(2 * M_PI * phase_ / 200.0)));
}

#include "moc_BoardWindow.cpp"
