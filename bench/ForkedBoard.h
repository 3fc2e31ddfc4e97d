#pragma once

// The board that readout_bench measures against: a forked process that writes AN0 readings into
// the master side of a pseudo-terminal and reads the frames, one phase at a time on command. What
// it wrote and when, and when each frame came, are kept in memory it shares with the bench.
#include <string>

#include <sys/types.h>

namespace bench {

constexpr double ByteMs = 1000.0 / 960.0; // a byte's time on the line at 9600 baud, 8N1
constexpr long BurstBytes = 1 << 20;
constexpr int MaxWindows = 64;
constexpr long MaxBytes = 960 * 120;
constexpr long MaxFrames = 100 * 200;
constexpr int QuietBytes = 200;
constexpr double QuietGapMs = 25;

// Written by the board, read by the bench once a phase is done.
struct BoardRecord
{
    double writeMs[MaxBytes]; // when each byte of the quiet and stream phases was written
    long written;
    double frameMs[MaxFrames]; // when each frame's terminator arrived, in the idle and stream phases
    long frames;
    double burstStart, burstEnd;
    long framesPerWindow[MaxWindows]; // in the burst, frames in each second from its start
    int windows;
};

// The phases, each a command byte; the board answers 'd' when it is done.
enum Phase : char {
    IdlePhase = 'I',   // seconds/3 with nothing written
    QuietPhase = 'Q',  // QuietBytes bytes (i % 256), each after QuietGapMs of quiet line
    StreamPhase = 'A', // seconds at 960 bytes a second, chunk bytes a write, the byte i being i % 256
    BurstPhase = 'B',  // 1 MiB as fast as the pseudo-terminal takes it, then 2 s more of frames
};

struct ForkedBoard
{
    pid_t pid = -1;
    int control = -1;       // the bench's end of the command socket
    BoardRecord *record = nullptr;
    std::string device;     // the pseudo-terminal's slave, for the program measured
};

// The frames of the last idle or stream phase, as the board read them: a second's worth, and the
// interval between two, its 99th percentile and its longest.
struct FrameRate
{
    double perSecond = 0, p99 = 0, max = 0;
};
FrameRate frameRateOf(const BoardRecord *record);

// Makes the pseudo-terminal and forks the board. cpu >= 0 keeps the board off that CPU.
ForkedBoard startBoard(double seconds, int chunk, int cpu);

// Ends the board's process.
void stopBoard(ForkedBoard &board);

// Keeps the calling process (and what it starts) on `cpu` alone (only), or off it.
void pinTo(int cpu, bool only);

} // namespace bench
