#include "TrendWindow.h"

#include "AppIcon.h"
#include "RepaintLimiter.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QVBoxLayout>

#include "TrendCsv.h"

namespace {

QSettings settings()
{
    return QSettings(QStringLiteral("demopanel"), QStringLiteral("demopanel"));
}

// Figures change with every reading; a person reads them a few times a second at most, and a
// screen reader is not flooded.
constexpr int FiguresMs = 250;

} // namespace

TrendWindow::TrendWindow(const TrendHistory *history, std::function<qint64()> clock, QWidget *parent)
    : QWidget(parent, Qt::Window), history_(history)
{
    setObjectName(QStringLiteral("TrendWindow"));
    setWindowTitle(QStringLiteral("AN0 trend - DEMO Velkotri"));
    setWindowIcon(appIcon());
    new RepaintLimiter(this); // at most one repaint a display refresh, however fast the readings come

    plot_ = new TrendPlot(history, std::move(clock), this);

    span_ = new QComboBox(this);
    span_->setObjectName(QStringLiteral("span"));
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

    for (int i = 0; i < int(TrendSpans.size()); ++i) {
        auto *key = new QShortcut(QKeySequence(Qt::Key_1 + i), this);
        connect(key, &QShortcut::activated, this, [this, i] { setSpan(i); });
    }
    connect(span_, &QComboBox::activated, this, &TrendWindow::setSpan);
    connect(pause_, &QPushButton::toggled, this, &TrendWindow::setPaused);
    connect(plot_, &TrendPlot::toggleRequested, this, [this] { setPaused(!plot_->paused()); });
    connect(plot_, &TrendPlot::cursorChanged, this, [this](const QString &text) {
        cursor_->setText(text.isEmpty() ? QStringLiteral("Running: the right edge is now.") : text);
    });
    connect(saveCsv_, &QPushButton::clicked, this, &TrendWindow::chooseCsv);
    connect(savePicture_, &QPushButton::clicked, this, &TrendWindow::choosePicture);
    connect(&figuresTimer_, &QTimer::timeout, this, &TrendWindow::showFigures);

    const int span = settings().value(QStringLiteral("trend/span"), 1).toInt();
    setSpan(span >= 0 && span < int(TrendSpans.size()) ? span : 1);
    resize(rememberedSize());
    showFigures();
}

TrendWindow::~TrendWindow()
{
    if (isVisible())
        remember();
}

QSize TrendWindow::rememberedSize()
{
    const QSize s = settings().value(QStringLiteral("trend/size")).toSize();
    return s.isValid() && s.width() >= 200 && s.height() >= 150 && s.width() <= 16384 && s.height() <= 16384 ? s : DefaultSize;
}

void TrendWindow::remember() const
{
    QSettings s = settings();
    s.setValue(QStringLiteral("trend/size"), size());
    s.setValue(QStringLiteral("trend/span"), plot_->span());
}

void TrendWindow::setSpan(int index)
{
    plot_->setSpan(index);
    span_->setCurrentIndex(plot_->span());
    showFigures();
}

void TrendWindow::setPaused(bool paused)
{
    plot_->setPaused(paused);
    pause_->setChecked(paused);
    pause_->setText(paused ? QStringLiteral("&Run") : QStringLiteral("&Pause"));
    showFigures();
}

void TrendWindow::showEvent(QShowEvent *event)
{
    // No larger than its screen: what lay beyond it would show nothing and cost every repaint.
    if (const QScreen *s = screen())
        setMaximumSize(s->availableGeometry().size());
    figuresTimer_.start(FiguresMs);
    showFigures();
    QWidget::showEvent(event);
}

void TrendWindow::hideEvent(QHideEvent *event)
{
    figuresTimer_.stop();
    remember();
    QWidget::hideEvent(event);
}

void TrendWindow::showFigures()
{
    const TrendFigures f = plot_->figures();
    const QString text = f.count == 0
        ? QStringLiteral("No readings in the last %1.").arg(QLatin1String(TrendSpans[std::size_t(plot_->span())].name))
        : QStringLiteral("Last %1   Minimum %2   Maximum %3   Mean %4   %5 readings a second")
              .arg(f.last).arg(f.min).arg(f.max).arg(f.mean, 0, 'f', 1).arg(f.perSecond, 0, 'f', f.perSecond < 100 ? 1 : 0);
    if (figures_->text() != text) {
        figures_->setText(text);
        plot_->setAccessibleDescription(text);
    }
}

void TrendWindow::showMessage(const QString &text, bool error)
{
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
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(csv.text) != csv.text.size() || !file.commit()) {
        showMessage(QStringLiteral("Cannot save the readings to %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()), true);
        return false;
    }
    showMessage(csv.whole ? QStringLiteral("Saved %1 readings to %2.").arg(csv.readings).arg(QDir::toNativeSeparators(path))
                          : QStringLiteral("Saved %1 readings to %2; the earliest of the span had already left the history.")
                                .arg(csv.readings).arg(QDir::toNativeSeparators(path)),
                false);
    return true;
}

bool TrendWindow::savePicture(const QString &path)
{
    const QImage image = plot_->grab().toImage();
    QSaveFile file(path);
    QImageWriter writer(&file, "png");
    const bool written = file.open(QIODevice::WriteOnly) && writer.write(image);
    if (!written || !file.commit()) {
        const QString why = !written && writer.error() != QImageWriter::DeviceError ? writer.errorString() : file.errorString();
        if (file.isOpen())
            file.cancelWriting();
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
