#include "MainFrm.h"

#include "AppIcon.h"
#include "BeforeLook.h"
#include "CachedPanelStyle.h"
#include "ErrorReport.h"
#include "ExactTimer.h"
#include "LevelBar.h"
#include "MSComm.h"
#include "PanelEvents.h"
#include "PanelFont.h"
#include "PortName.h"
#include "ReadoutBox.h"
#include "ProcessEnd.h"
#include "RepaintLimiter.h"
#include "SettingsFile.h"
#include "SignPaddedDecimal.h"
#include "PanelGeometry.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>

#include <cstdio>

namespace {

template <typename W>
W *place(W *widget, const char *name, QRect rect)
{
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(rect);
    return widget;
}

QLineEdit *textBox(QWidget *parent, const char *name, QRect rect, const QString &text)
{
    auto *box = place(new QLineEdit(text, parent), name, rect);
    box->setAlignment(Qt::AlignCenter);
    return box;
}

} // namespace

MainFrm::MainFrm(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MainFrm"));
    setWindowTitle(QStringLiteral("DEMO Velkotri"));
    setWindowIcon(appIcon());
    setFont(panelFont(8));
    resize(PanelGeometry::ClientSize);
    auto *limiter = new RepaintLimiter(this);

    // Positions and sizes from the window's definition (PanelGeometry). No layout
    // manager: resizing the window moves and resizes nothing inside it.
    Label1 = place(new QLabel(QStringLiteral("Value AN0 Input"), this), "Label1", PanelGeometry::Label1);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    TextIn = place(new ReadoutBox(this), "TextIn", PanelGeometry::TextIn);
    TextIn->setAlignment(Qt::AlignCenter);
    // The readout is laid out again for each reading it shows. Its texts are digits and a blank,
    // which the panel's fonts neither shape nor kern, so the layout skips the shaper: the same
    // pixels for less work. Letters typed into the box are drawn unkerned.
    QFont readoutFont = panelFont(12, true);
    readoutFont.setStyleStrategy(QFont::PreferNoShaping);
    TextIn->setFont(readoutFont);
    TextIn->setStyle(new CachedPanelStyle(this)); // it repaints with every byte the board sends
    // TextIn fills its rectangle with the window's own background before it draws its panel, so
    // it covers every pixel and a repaint of it paints nothing beneath: not the window, and not
    // Label1, whose last pixel row it overlaps.
    TextIn->setBackgroundRole(QPalette::Window);
    TextIn->setAutoFillBackground(true);

    HScroll1 = place(new LevelBar(this), "HScroll1", PanelGeometry::HScroll1);
    HScroll2 = place(new LevelBar(this), "HScroll2", PanelGeometry::HScroll2);
    Text3 = textBox(this, "Text3", PanelGeometry::Text3, QStringLiteral("128"));
    Text4 = textBox(this, "Text4", PanelGeometry::Text4, QStringLiteral("128"));

    for (int i = 0; i < int(Check1.size()); ++i) {
        Check1[i] = new QCheckBox(QStringLiteral("LED%1").arg(i + 1), this);
        Check1[i]->setObjectName(QStringLiteral("Check1(%1)").arg(i));
        Check1[i]->setGeometry(PanelGeometry::check1(i));
    }

    Command1 = place(new QPushButton(QStringLiteral("EXIT"), this), "Command1", PanelGeometry::Command1);
    Command1->setAutoDefault(false);
    Command1->setDefault(false);

    // No caption may be clipped, whatever typeface stands in for the panel's own.
    QList<Caption> captions{{Label1->text(), Label1->width()},
                            {Command1->text(), Command1->width() - 2 * style()->pixelMetric(QStyle::PM_ButtonMargin)}};
    const int indicator = style()->pixelMetric(QStyle::PM_IndicatorWidth) + style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
    for (const QCheckBox *box : Check1)
        captions.append({box->text(), box->width() - indicator});
    setFont(fitCaptions(font(), captions));

    // Names for screen readers: the bars and echo boxes by what they set, the readout by its label.
    HScroll1->setAccessibleName(QStringLiteral("Level 1"));
    HScroll2->setAccessibleName(QStringLiteral("Level 2"));
    Text3->setAccessibleName(QStringLiteral("Level 1 value"));
    Text4->setAccessibleName(QStringLiteral("Level 2 value"));
    Label1->setBuddy(TextIn);

    // Tab order: TextIn, the bars, the echo boxes, LED1 to LED6, EXIT, then LED7, and round again.
    QWidget::setTabOrder(TextIn, HScroll1);
    QWidget::setTabOrder(HScroll1, HScroll2);
    QWidget::setTabOrder(HScroll2, Text3);
    QWidget::setTabOrder(Text3, Text4);
    QWidget::setTabOrder(Text4, Check1[0]);
    for (int i = 0; i < 5; ++i)
        QWidget::setTabOrder(Check1[i], Check1[i + 1]);
    QWidget::setTabOrder(Check1[5], Command1);
    QWidget::setTabOrder(Command1, Check1[6]);
    TextIn->setFocus();

    // The board gets a frame every 10 ms on the dot (a QTimer's ticks would wander by a millisecond).
    Timer1 = new ExactTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(10);

    MSComm1 = new MSComm(this);
    MSComm1->setObjectName(QStringLiteral("MSComm1"));

    // TextIn's newest reading goes in its text just before a repaint, so that the repaint shows it,
    // and before anything else could look at the box. The serial control's own events only ever
    // give it readings.
    auto *beforeLook = new BeforeLook(this);
    beforeLook->setFeeder(MSComm1);
    connect(TextIn, &ReadoutBox::readingWaits, beforeLook, &BeforeLook::arm);
    connect(beforeLook, &BeforeLook::lookComing, TextIn, &ReadoutBox::applyReading);
    connect(limiter, &RepaintLimiter::aboutToRepaint, TextIn, &ReadoutBox::applyReading);

    // The user's settings file: a child object, no control, read when a setting is first wanted.
    settings_ = new SettingsFile(this);

    // The run's events: a child object, no control. An error report ends them first, as
    // "device gone" when that is what the error was.
    events_ = new PanelEvents(this);
    ErrorReport::onReport([events = QPointer<PanelEvents>(events_), comm = QPointer<MSComm>(MSComm1)] {
        if (events)
            events->end(comm && comm->deviceGone() ? QStringLiteral("device gone") : QStringLiteral("error"));
    });

    // The initial states are in place; from here on changes raise events.
    connect(Command1, &QPushButton::clicked, this, &MainFrm::dispatch<&MainFrm::Command1_Click>);
    connect(HScroll1, &LevelBar::Change, this, &MainFrm::dispatch<&MainFrm::HScroll1_Change>);
    connect(HScroll2, &LevelBar::Change, this, &MainFrm::dispatch<&MainFrm::HScroll2_Change>);
    connect(Timer1, &ExactTimer::timeout, this, &MainFrm::dispatch<&MainFrm::Timer1_Timer>);
    connect(MSComm1, &MSComm::OnComm, this, &MainFrm::dispatch<&MainFrm::MSComm1_OnComm>);

    // Enabled from creation; its ticks come only from the event loop, so the first follows Load.
    Timer1->start();
}

template <void (MainFrm::*Handler)()>
void MainFrm::dispatch()
{
    ErrorReport::guard([this] { (this->*Handler)(); });
}

// A port that cannot be opened at start is reported with the serial devices present; on a real
// display the user may choose one there, which is tried at once and, once it opened, remembered
// for the next runs. A choice that does not open leaves the remembered one as it was.
void MainFrm::load(const std::optional<QByteArray> &given)
{
    port_ = resolvePort(1, given, *settings_);
    std::optional<QByteArray> chosen;
    for (;;) {
        MSComm1->setPortDevice(1, port_);
        try {
            Form_Load();
            break;
        } catch (const std::exception &e) {
            chosen = ErrorReport::reportPortFailure(QString::fromLocal8Bit(e.what()), port_, *settings_, chosen.value_or(QByteArray()));
            port_ = {*chosen, QString(), PortSource::Chosen};
        }
    }
    if (!chosen)
        return;
    const QString why = rememberPortDevice(*settings_, 1, *chosen);
    if (!why.isEmpty())
        ErrorReport::note(QStringLiteral("%1 is used but cannot be remembered for the next runs: %2")
                              .arg(displayDeviceName(*chosen), why));
}

void MainFrm::closeEvent(QCloseEvent *event)
{
    bool cancel = false;
    ErrorReport::guard([&] { Form_Unload(cancel); });
    event->setAccepted(!cancel);
    // The window is going: its timer stops with it, so no tick comes after Unload.
    if (!cancel) {
        Timer1->stop();
        events_->end(QStringLiteral("closed"));
    }
}

// Before the window is shown only the client area's size is known, so the frame is placed as if it
// had none; once the window manager has framed the window, the whole frame is centred.
void MainFrm::showCentred()
{
    const QRect screen = (this->screen() ? this->screen() : QGuiApplication::primaryScreen())->availableGeometry();
    QRect client(QPoint(0, 0), size());
    client.moveCenter(screen.center());
    move(client.topLeft()); // places the frame, whose size is not known yet
    show();
}

bool MainFrm::event(QEvent *event)
{
    // By its first activation the window manager has framed the window, so the frame's size is
    // known. (Checked before the base class runs: a deferred delete ends this object there.)
    if (event->type() == QEvent::WindowActivate && !centred_ && isVisible())
        centreFrame();
    return QWidget::event(event);
}

void MainFrm::centreFrame()
{
    if (centred_ || frameGeometry() == geometry())
        return; // not framed yet
    centred_ = true;
    QRect frame = frameGeometry();
    frame.moveCenter(screen()->availableGeometry().center());
    move(frame.topLeft());
}

void MainFrm::Command1_Click()
{
    events_->end(QStringLiteral("exit"));
    endProcess(0);
}

void MainFrm::HScroll1_Change()
{
    Text3->setText(signPaddedDecimal(HScroll1->value()));
}

void MainFrm::HScroll2_Change()
{
    Text4->setText(signPaddedDecimal(HScroll2->value()));
}

#include "moc_MainFrm.cpp"
