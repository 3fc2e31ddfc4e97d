// The least Qt panel: what a programmer would write to be the panel with plain Qt Widgets and
// nothing clever. A window with the seven LED boxes, the two level bars and the boxes that echo
// them, a line edit for the readout whose text is set on every read of the line, and an EXIT
// button; a precise 10 ms QTimer sends the 4-byte frame from the boxes and bars, and a
// QSocketNotifier reads the line (raw, 9600 8N1, as the floors open it). The controls stand where
// the panel's do (PanelGeometry), so that both draw the same window. No exact timer, no paced
// reading, no repaint limiter, no recording or trend, no error report: the reference that
// cost_bench sets the panel beside for its memory, its CPU at rest and while bytes stream, and its
// start-up. It picks Qt's event dispatcher and no shared memory with an X server, as the panel and
// qt_floor do, so that the three meet the same event loop.
//
//   least_panel DEVICE
#include "QtFloor.h"
#include "PanelGeometry.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: least_panel DEVICE\n");
        return 2;
    }
    const char *device = argv[1];
    chooseFloorBackends();
    QApplication app(argc, argv);
    const int fd = openFloorLine("least_panel", device);
    if (fd < 0)
        return 1;

    QWidget window;
    window.setWindowTitle(QStringLiteral("DEMO Velkotri"));
    window.resize(PanelGeometry::ClientSize);
    auto *label = new QLabel(QStringLiteral("Value AN0 Input"), &window);
    label->setGeometry(PanelGeometry::Label1);
    auto *readout = new QLineEdit(&window);
    readout->setGeometry(PanelGeometry::TextIn);
    readout->setAlignment(Qt::AlignCenter);
    QFont big = readout->font();
    big.setPointSize(12);
    big.setBold(true);
    readout->setFont(big);

    std::array<QScrollBar *, 2> bars{};
    std::array<QLineEdit *, 2> echoes{};
    for (int i = 0; i < 2; ++i) {
        bars[i] = new QScrollBar(Qt::Horizontal, &window);
        bars[i]->setGeometry(i == 0 ? PanelGeometry::HScroll1 : PanelGeometry::HScroll2);
        bars[i]->setRange(1, 255);
        bars[i]->setValue(128);
        echoes[i] = new QLineEdit(QStringLiteral("128"), &window);
        echoes[i]->setGeometry(i == 0 ? PanelGeometry::Text3 : PanelGeometry::Text4);
        echoes[i]->setAlignment(Qt::AlignCenter);
        QObject::connect(bars[i], &QScrollBar::valueChanged, echoes[i],
                         [echo = echoes[i]](int value) { echo->setText(QString::number(value)); });
    }
    std::array<QCheckBox *, 7> leds{};
    for (int i = 0; i < 7; ++i) {
        leds[i] = new QCheckBox(QStringLiteral("LED%1").arg(i + 1), &window);
        leds[i]->setGeometry(PanelGeometry::check1(i));
    }
    auto *exit = new QPushButton(QStringLiteral("EXIT"), &window);
    exit->setGeometry(PanelGeometry::Command1);
    QObject::connect(exit, &QPushButton::clicked, &app, &QApplication::quit);
    window.show();

    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, &tick, [&] {
        char frame[4] = {char(0x80), char(bars[0]->value()), char(bars[1]->value()), 0};
        for (int i = 0; i < 7; ++i)
            frame[0] = char(frame[0] | (leds[i]->isChecked() ? 1 << i : 0));
        if (write(fd, frame, sizeof frame) < 0) {
            std::fprintf(stderr, "least_panel: cannot write a frame to %s: %s\n", device, std::strerror(errno));
            QCoreApplication::exit(1);
        }
    });
    tick.start(10);

    QSocketNotifier readable(fd, QSocketNotifier::Read);
    QObject::connect(&readable, &QSocketNotifier::activated, &readable, [&] {
        char buf[1024];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
            readout->setText(QString::number(quint8(buf[n - 1])));
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            std::fprintf(stderr, "least_panel: cannot read %s: %s\n", device, std::strerror(errno));
            readable.setEnabled(false);
            QCoreApplication::exit(1);
        }
    });
    return app.exec();
}
