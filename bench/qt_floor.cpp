// The toolkit's floor: the least a Qt Widgets program does to be the panel on the line. It does
// floor_io's I/O (the device raw at 9600 8N1, a frame every 10 ms, each byte read as it comes)
// through Qt's event loop, and shows the newest reading as a number in a box of a shown window,
// repainting it when it changed, at most once every 20 ms (the panel repaints about 50 times a
// second while bytes stream). No line edit, no style, no input method, no accessibility: a
// widget that fills its rectangle and draws one string. Run by readout_bench with --floor, as
// floor_io is; the two floors side by side say what the toolkit alone costs over plain C, and the
// panel over this one what the panel's own code costs.
//
//   qt_floor DEVICE each [stamps]
#include "FloorLine.h"

#include <QApplication>
#include <QElapsedTimer>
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
    qputenv("QT_NO_GLIB", "1"); // Qt's own event dispatcher, as the panel chooses: the cheaper per wake-up
    QApplication app(argc, argv);
    const int fd = floor_open_line(argv[1]);
    if (fd < 0) {
        std::perror(argv[1]);
        return 1;
    }

    QWidget window;
    window.resize(320, 240);
    auto *box = new ReadingBox(&window);
    box->setGeometry(20, 20, 120, 32);
    // Its first paint loads the font and every digit's glyph, so that the stream's paints find them
    // as the panel's do (the bench's panel has painted readings before the stream).
    box->setReading(QStringLiteral("0123456789"));
    window.show();

    bool changed = false;
    quint8 last = 0;
    int shown = -1; // the reading in the box, none at first
    QElapsedTimer sincePaint;
    sincePaint.start();
    auto paintIfDue = [&] {
        if (changed && sincePaint.elapsed() >= 20) {
            changed = false;
            shown = last;
            sincePaint.restart();
            box->setReading(QString::number(last));
            box->update();
        }
    };

    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        static const char frame[4] = {char(0x80), char(0x80), char(0x80), 0x00};
        if (write(fd, frame, sizeof frame) < 0)
            QCoreApplication::exit(1);
        paintIfDue();
    });
    tick.start(10);

    QSocketNotifier readable(fd, QSocketNotifier::Read);
    QObject::connect(&readable, &QSocketNotifier::activated, [&] {
        char buf[1024];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
            if (stamps)
                floor_stamp(n);
            last = quint8(buf[n - 1]);
            changed = last != shown;
            paintIfDue();
        } else if (n == 0 || errno != EAGAIN) {
            QCoreApplication::quit(); // the board hung up
        }
    });
    return app.exec();
}
