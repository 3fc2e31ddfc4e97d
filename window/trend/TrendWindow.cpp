/*
 * Puts the plot in a window with its controls, text figures and saving to files. The button, the
 * list, the keys and the plot's own requests go through setSpan and setPaused, which change the
 * plot first and then bring the controls into line with it. Settings are read in the constructor
 * and written through keep, which does nothing without a settings file. Two timers run beside
 * this: one refreshes the figures while the window is shown, the other delays writing a size until
 * resizing stops. Outcomes of saving and settings errors share one message line.
 */
#include "TrendWindow.h"

#include "AppIcon.h"
#include "Files.h"
#include "RepaintLimiter.h"
#include "SettingsFile.h"

#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

#include "TrendCsv.h"

namespace {

// Figures change with every reading; a person reads them a few times a second at most, and a
// screen reader is not flooded.
constexpr int FiguresMs = 250;

} // namespace

TrendWindow::TrendWindow(const TrendHistory *history, std::function<qint64()> clock, SettingsFile *settings, QWidget *parent)
    : QWidget(parent, Qt::Window), history_(history), settings_(settings)
{
    setObjectName(QStringLiteral("TrendWindow"));
    setWindowTitle(QStringLiteral("AN0 trend - DEMO Velkotri"));
    setWindowIcon(appIcon());
    new RepaintLimiter(this); // at most one repaint a display refresh, however fast the readings come

    plot_ = new TrendPlot(history, std::move(clock), this);

    span_ = new QComboBox(this);
    span_->setObjectName(QStringLiteral("span"));
    // An item's position is its span's index, so the list can pass it straight to setSpan. The
    // number in brackets is the key that chooses it: index 0 shows (1).
    for (std::size_t i = 0; i < TrendSpans.size(); ++i)
        span_->addItem(QStringLiteral("%1 (%2)").arg(QLatin1String(TrendSpans[i].name)).arg(i + 1));
    auto *spanLabel = new QLabel(QStringLiteral("&Span:"), this);
    spanLabel->setBuddy(span_);
    pause_ = new QPushButton(QStringLiteral("&Pause"), this);
    pause_->setObjectName(QStringLiteral("pause"));
    pause_->setCheckable(true);
    saveCsv_ = new QPushButton(QStringLiteral("Save &CSV…"), this);
    saveCsv_->setObjectName(QStringLiteral("saveCsv"));
    savePicture_ = new QPushButton(QStringLiteral("Save p&icture…"), this);
    savePicture_->setObjectName(QStringLiteral("savePicture"));
    for (QPushButton *b : {pause_, saveCsv_, savePicture_})
        b->setAutoDefault(false);

    figures_ = new QLabel(this);
    figures_->setObjectName(QStringLiteral("figures"));
    figures_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    cursor_ = new QLabel(QStringLiteral("Pause (Space on the plot) to read values with the mouse or the arrow keys."), this);
    cursor_->setObjectName(QStringLiteral("cursor"));
    cursor_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("message"));
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    for (QLabel *l : {figures_, cursor_, message_})
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred); // a long line never widens the window

    auto *controls = new QHBoxLayout;
    controls->addWidget(spanLabel);
    controls->addWidget(span_);
    controls->addSpacing(12);
    controls->addWidget(pause_);
    controls->addStretch(1);
    controls->addWidget(saveCsv_);
    controls->addWidget(savePicture_);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 6);
    layout->setSpacing(4);
    layout->addLayout(controls);
    layout->addWidget(plot_, 1);
    layout->addWidget(figures_);
    layout->addWidget(cursor_);
    layout->addWidget(message_);

    QWidget::setTabOrder(plot_, span_);
    QWidget::setTabOrder(span_, pause_);
    QWidget::setTabOrder(pause_, saveCsv_);
    QWidget::setTabOrder(saveCsv_, savePicture_);
    QWidget::setTabOrder(savePicture_, figures_);
    QWidget::setTabOrder(figures_, cursor_);
    plot_->setFocus();

    // Key_1 + i gives the key for the number shown in the list: i = 0 is key 1, i = 3 is key 4.
    // This holds for up to nine spans, as the digit keys end there.
    for (int i = 0; i < int(TrendSpans.size()); ++i) {
        auto *key = new QShortcut(QKeySequence(Qt::Key_1 + i), this);
        connect(key, &QShortcut::activated, this, [this, i] { setSpan(i); });
    }
    // activated comes from the user's choice alone, not from setCurrentIndex, so showSpan can set
    // the list without coming back here and writing the setting.
    connect(span_, &QComboBox::activated, this, &TrendWindow::setSpan);
    connect(pause_, &QPushButton::toggled, this, &TrendWindow::setPaused);
    connect(plot_, &TrendPlot::toggleRequested, this, [this] { setPaused(!plot_->paused()); });
    connect(plot_, &TrendPlot::cursorChanged, this, [this](const QString &text) {
        cursor_->setText(text.isEmpty() ? QStringLiteral("Running: the right edge is now.") : text);
    });
    connect(saveCsv_, &QPushButton::clicked, this, &TrendWindow::chooseCsv);
    connect(savePicture_, &QPushButton::clicked, this, &TrendWindow::choosePicture);
    connect(&figuresTimer_, &QTimer::timeout, this, &TrendWindow::showFigures);
    sizeSettled_.setSingleShot(true);
    sizeSettled_.setInterval(SizeSettleMs);
    connect(&sizeSettled_, &QTimer::timeout, this, &TrendWindow::keepSize);

    // showSpan rather than setSpan, so that restoring a span does not write it back. It must
    // follow the making of plot_, span_ and figures_, which it uses.
    showSpan(TrendSettings::spanFrom(settings_ ? settings_->value(TrendSettings::SpanKey) : std::nullopt));
    resize(rememberedSize());
}

// A size still waiting to settle is written now, as its timer goes with the window. The child
// widgets are still there for a message: QWidget's destructor deletes them after this one.
TrendWindow::~TrendWindow()
{
    if (sizeSettled_.isActive())
        keepSize();
}

QSize TrendWindow::rememberedSize() const
{
    return TrendSettings::sizeFrom(settings_ ? settings_->value(TrendSettings::SizeKey) : std::nullopt);
}

void TrendWindow::setSpan(int index)
{
    showSpan(index);
    // Keeps the span the plot reports, not the index asked for, so the setting matches what is on
    // view.
    keep({{TrendSettings::SpanKey, SettingsText::numberValue(plot_->span())}});
}

void TrendWindow::showSpan(int index)
{
    plot_->setSpan(index);
    span_->setCurrentIndex(plot_->span());
    showFigures();
}

void TrendWindow::keepSize()
{
    // Called from hideEvent or the destructor, this comes before the timer has fired; stopping it
    // prevents a second write of the same size.
    sizeSettled_.stop();
    keep({{TrendSettings::SizeKey, SettingsText::sizeValue(size())}});
}

void TrendWindow::keep(const SettingsText::Entries &values)
{
    // settings_ turns null if the settings file object is destroyed first; from then on changes
    // are neither kept nor complained of.
    if (settings_)
        tellNotRemembered(settings_->keep(values));
}

// Once a run for each reason: a span changed again and again says it once.
void TrendWindow::tellNotRemembered(const QString &why)
{
    // An empty reason means that nothing went wrong.
    if (why.isEmpty() || told_.contains(why))
        return;
    told_.insert(why);
    showMessage(QStringLiteral("The size and span are not remembered: %1").arg(why), true);
    emit settingsNotRemembered(QStringLiteral("the trend's size and span are not remembered: %1").arg(why));
}

// Setting the button emits toggled, which calls this again. From Space on the plot,
// setChecked(true) leads to one nested call with the same value; there the button is already
// checked, so no further signal comes and it ends.
void TrendWindow::setPaused(bool paused)
{
    plot_->setPaused(paused);
    pause_->setChecked(paused);
    pause_->setText(paused ? QStringLiteral("&Run") : QStringLiteral("&Pause"));
    // Paused, the keys move the cursor: the arrows, Shift+arrows, Home and End go to the plot,
    // however the pause came (the button, its shortcut, Space on the plot).
    if (paused)
        plot_->setFocus(Qt::OtherFocusReason);
    showFigures();
}

void TrendWindow::showEvent(QShowEvent *event)
{
    // No larger than its screen: what lay beyond it would show nothing and cost every repaint.
    if (const QScreen *s = screen())
        setMaximumSize(s->availableGeometry().size());
    // The timer first fires after 250 ms, so the figures are also shown at once.
    figuresTimer_.start(FiguresMs);
    showFigures();
    if (settings_)
        tellNotRemembered(settings_->readProblem());
    QWidget::showEvent(event);
}

void TrendWindow::hideEvent(QHideEvent *event)
{
    // Nobody sees the figures while the window is hidden; showEvent starts the timer again.
    figuresTimer_.stop();
    if (sizeSettled_.isActive())
        keepSize();
    QWidget::hideEvent(event);
}

// Kept once the user has stopped resizing: only a size given while the window is on screen.
void TrendWindow::resizeEvent(QResizeEvent *event)
{
    // The constructor's resize comes before the window is visible, so a restored or default size
    // is not written back. Each further resize restarts the wait, and the write comes 500 ms after
    // the last one.
    if (isVisible())
        sizeSettled_.start();
    QWidget::resizeEvent(event);
}

void TrendWindow::showFigures()
{
    const TrendFigures f = plot_->figures();
    // The rate has one decimal below 100 and none from there on: 12.34 shows as 12.3, 960.4 as
    // 960.
    const QString text = f.count == 0
        ? QStringLiteral("No readings in the last %1.").arg(QLatin1String(TrendSpans[std::size_t(plot_->span())].name))
        : QStringLiteral("Last %1   Minimum %2   Maximum %3   Mean %4   %5 readings a second")
              .arg(f.last).arg(f.min).arg(f.max).arg(f.mean, 0, 'f', 1).arg(f.perSecond, 0, 'f', f.perSecond < 100 ? 1 : 0);
    // The accessible description is set only when the text differs, so steady figures do not
    // announce themselves four times a second.
    if (figures_->text() != text) {
        figures_->setText(text);
        plot_->setAccessibleDescription(text);
    }
}

void TrendWindow::showMessage(const QString &text, bool error)
{
    // Starts from the window's own palette each time, so an ordinary message after an error loses
    // the error colour.
    QPalette p = palette();
    if (error)
        p.setColor(QPalette::WindowText, TrendColours::of(palette()).ledOn);
    message_->setPalette(p);
    message_->setText(text);
    message_->setToolTip(text); // the whole line, should the window cut it
}

bool TrendWindow::saveCsv(const QString &path)
{
    const TrendCsv csv = trendCsv(*history_, plot_->viewStartNs(), plot_->viewEndNs());
    // An empty string from replaceFile means the file was written; otherwise it is the reason
    // shown to the user.
    if (const QString why = Platform::replaceFile(QFile::encodeName(path), csv.text, Platform::Owners::Anyone); !why.isEmpty()) {
        showMessage(QStringLiteral("Cannot save the readings to %1: %2").arg(QDir::toNativeSeparators(path), why), true);
        return false;
    }
    // A span whose start has left the history is still saved and counts as success; the message
    // says that its earliest readings are absent.
    showMessage(csv.whole ? QStringLiteral("Saved %1 readings to %2.").arg(csv.readings).arg(QDir::toNativeSeparators(path))
                          : QStringLiteral("Saved %1 readings to %2; the earliest of the span had already left the history.")
                                .arg(csv.readings).arg(QDir::toNativeSeparators(path)),
                false);
    return true;
}

bool TrendWindow::savePicture(const QString &path)
{
    // Grabs the plot widget alone, at its present size, without the buttons or the text lines.
    const QImage image = plot_->grab().toImage();
    QByteArray png; // whole in memory first: the file is replaced only by a picture that was made
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // A failed encoding and a failed write both leave their reason in why, so one branch reports
    // either.
    const QString why = writer.write(image) ? Platform::replaceFile(QFile::encodeName(path), png, Platform::Owners::Anyone)
                                            : writer.errorString();
    if (!why.isEmpty()) {
        showMessage(QStringLiteral("Cannot save the picture to %1: %2").arg(QDir::toNativeSeparators(path), why), true);
        return false;
    }
    showMessage(QStringLiteral("Saved the picture to %1.").arg(QDir::toNativeSeparators(path)), false);
    return true;
}

void TrendWindow::chooseCsv()
{
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save CSV"), QDir::home().filePath(QStringLiteral("an0.csv")),
                                                      QStringLiteral("CSV files (*.csv);;All files (*)"));
    // The path is empty when the dialog is cancelled; then nothing is written and the last message
    // stays.
    if (!path.isEmpty())
        saveCsv(path);
}

void TrendWindow::choosePicture()
{
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save picture"), QDir::home().filePath(QStringLiteral("an0.png")),
                                                      QStringLiteral("PNG pictures (*.png);;All files (*)"));
    if (!path.isEmpty())
        savePicture(path);
}

#include "moc_TrendWindow.cpp"
