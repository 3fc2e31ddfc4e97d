#pragma once

#include "FrameReader.h"
#include "OwnLink.h"
#include "PseudoTerminal.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <optional>

// The virtual demo board: the master side of a pseudo-terminal pair whose slave the panel opens.
// It reads the panel's frames and sends AN0 readings, one byte each, at a settable rate.
class Board : public QObject
{
    Q_OBJECT

public:
    explicit Board(QObject *parent = nullptr);
    ~Board() override;

    // Creates the pair and, when linkPath is not empty, a symbolic link to the slave there, where
    // nothing may be yet: a link there too may be the user's, and stays. Returns an error
    // message, or nothing. The link is removed at the end while it is still the one made here;
    // whatever took its place stays, and is named in a warning.
    QString start(const QString &linkPath);

    QString slavePath() const { return slavePath_; }

    // The name the panel is given for the board: the link when there is one, else the slave.
    QString portPath() const { return linkPath_.isEmpty() ? slavePath_ : linkPath_; }

    // The frame the board shows: the last good one, or all dark when no good frame has come for
    // FailSafeMs (the panel ended, the cable was pulled), as the firmware does.
    FrameReader::Frame lastFrame() const { return last_; }
    bool receiving() const { return receiving_; }
    static constexpr int FailSafeMs = 500;
    double framesPerSecond() const { return fps_; }
    quint64 malformedFrames() const { return reader_.malformedFrames(); }

    // The AN0 reading that goes out at the rate; nothing goes out while there is none.
    void setReading(std::optional<int> value);
    std::optional<int> reading() const { return reading_; }

    // Readings a second, 1 to 960 (a 9600-baud line carries at most 960 bytes a second).
    void setRate(int perSecond);
    int rate() const { return rate_; }

signals:
    void frameReceived();
    // A reading went out on the line.
    void readingSent(int value);
    void statsChanged();

private:
    void readFrames(const QByteArray &bytes);
    void sendReading();
    void updateStats();
    void goDark();

    PseudoTerminal line_;
    QString slavePath_;
    OwnLink link_;
    QString linkPath_;
    bool sendFailing_ = false; // the last reading could not be written, which was said
    FrameReader reader_;
    FrameReader::Frame last_;
    std::optional<int> reading_;
    int rate_ = 10;
    QTimer sendTimer_;
    QTimer statsTimer_;
    QTimer failSafe_;
    bool receiving_ = false;
    quint64 framesAtLastStats_ = 0;
    QElapsedTimer sinceStats_;
    double fps_ = 0;
};
