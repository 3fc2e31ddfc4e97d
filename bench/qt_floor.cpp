// The toolkit's floor: the least a Qt Widgets program does to be the panel on the line. It does
// floor_io's I/O (the device raw at 9600 8N1, a frame every 10 ms, each byte read as it comes)
// through Qt's event loop, and shows the newest reading as a number in a box of a shown window,
// repainting it when it changed, at most once a display refresh (the panel repaints about 50 times
// a second while bytes stream). No line edit, no style, no input method, no accessibility: a
// widget that fills its rectangle and draws one string. Run by readout_bench with --floor, as
// floor_io is; the two floors side by side say what the toolkit alone costs over plain C, and the
// panel over this one what the panel's own code costs.
//
//   qt_floor DEVICE each [stamps]
#include "QtFloor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QPainter>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// The newest reading, as a number.
class ReadingBox : public QWidget
{
public:
    using QWidget::QWidget;

    void setReading(const QString &text) { text_ = text; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().base());
        painter.drawText(rect(), Qt::AlignCenter, text_);
    }

private:
    QString text_;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3 || argc > 4 || std::strcmp(argv[2], "each") != 0 || (argc == 4 && std::strcmp(argv[3], "stamps") != 0)) {
        std::fprintf(stderr, "usage: qt_floor DEVICE each [stamps]\n");
        return 2;
    }
    const bool stamps = argc == 4;
    const char *device = argv[1];
    chooseFloorBackends();
    QApplication app(argc, argv);
    const int fd = openFloorLine("qt_floor", device);
    if (fd < 0)
        return 1;

    QWidget window;
    window.resize(320, 240);
    auto *box = new ReadingBox(&window);
    box->setGeometry(20, 20, 120, 32);
    // As the panel's readout: it covers its rectangle, so that nothing beneath is painted again,
    // and its digits skip the shaper.
    box->setAttribute(Qt::WA_OpaquePaintEvent);
    QFont font = box->font();
    font.setPointSize(12);
    font.setBold(true);
    font.setStyleStrategy(QFont::PreferNoShaping);
    box->setFont(font);
    // Its first paint loads the font and every digit's glyph, so that the stream's paints find them
    // as the panel's do (the bench's panel has painted readings before the stream).
    box->setReading(QStringLiteral("0123456789"));
    window.show();

    // A changed reading is painted at the first wake-up once a refresh (16 ms at 60 Hz) has passed
    // since the last paint, as the panel's repaint limiter lets one through.
    constexpr int RefreshMs = 16;
    bool changed = false;
    quint8 last = 0;
    int shown = -1; // the reading in the box, none at first
    QElapsedTimer sincePaint;
    sincePaint.start();
    auto paintIfDue = [&] {
        if (changed && sincePaint.elapsed() >= RefreshMs) {
            changed = false;
            shown = last;
            sincePaint.restart();
            box->setReading(QString::number(last));
            box->update();
        }
    };

    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, &tick, [&] {
        static const char frame[4] = {char(0x80), char(0x80), char(0x80), 0x00};
        if (write(fd, frame, sizeof frame) < 0) {
            std::fprintf(stderr, "qt_floor: cannot write a frame to %s: %s\n", device, std::strerror(errno));
            QCoreApplication::exit(1);
        }
        paintIfDue();
    });
    tick.start(10);

    // Reads return at once with what waits (none: 0); a hung-up pseudo-terminal gives EIO.
    QSocketNotifier readable(fd, QSocketNotifier::Read);
    QObject::connect(&readable, &QSocketNotifier::activated, &readable, [&] {
        char buf[1024];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
            if (stamps)
                floor_stamp(n);
            last = quint8(buf[n - 1]);
            changed = last != shown;
            paintIfDue();
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            std::fprintf(stderr, "qt_floor: cannot read %s: %s\n", device, std::strerror(errno));
            readable.setEnabled(false);
            QCoreApplication::exit(1);
        }
    });
    return app.exec();
}
