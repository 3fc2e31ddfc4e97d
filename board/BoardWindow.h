#pragma once

#include <QWidget>
#include <array>

class Board;
class Lamp;
class QCheckBox;
class QDial;
class QLabel;
class QProgressBar;
class QSpinBox;
class QTimer;

// The board's face: its seven LED lamps, the two levels, the frame rate and the count of malformed
// frames, and the AN0 knob with its auto mode and reading rate.
class BoardWindow : public QWidget
{
    Q_OBJECT

public:
    explicit BoardWindow(Board *board, QWidget *parent = nullptr);

    // Shows the window beside where the panel centres itself; once the window manager has framed
    // it, places it again so that its frame's top is level with the panel's.
    void showBesidePanel();

private:
    void placeBesidePanel(const QMargins &frame);
    void showFrame();
    void showStats();
    void stepWaveform();

    Board *board_;
    std::array<Lamp *, 7> leds_{};
    std::array<QProgressBar *, 2> levels_{};
    std::array<QLabel *, 2> levelNumbers_{};
    QLabel *stats_;
    QDial *knob_;
    QLabel *reading_;
    QCheckBox *auto_;
    QSpinBox *rate_;
    QTimer *waveform_;
    QTimer *framing_;
    int framingChecks_ = 0;
    int phase_ = 0;
};
