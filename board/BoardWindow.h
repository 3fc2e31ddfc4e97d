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

private:
    void showFrame();
    void showStats();
    void stepWaveform();

    Board *board_;
    std::array<Lamp *, 7> leds_{};
    std::array<QProgressBar *, 2> levels_{};
    QLabel *stats_;
    QDial *knob_;
    QLabel *reading_;
    QCheckBox *auto_;
    QSpinBox *rate_;
    QTimer *waveform_;
    int phase_ = 0;
};
