#pragma once

#include "TrendPlot.h"
#include "TrendSettings.h"

#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class SettingsFile;

// The trend window: the plot with its span, Pause/Run, "Save CSV…" and "Save picture…", the
// figures of the span on view and the cursor, as text. Keys 1 to 4 choose the span; Space on the
// plot pauses and runs. It remembers its size and span for the user in the settings file, as they
// change: a span when it is chosen, a size once a resize has settled (EXIT ends the panel at once,
// with nothing saved on the way). Write errors are told in one line in the window; nothing else
// stops for them.
class TrendWindow : public QWidget
{
    Q_OBJECT

public:
    static constexpr QSize DefaultSize = TrendSettings::DefaultSize;
    // A size is kept once the window has had it this long: a drag resizes it many times.
    static constexpr int SizeSettleMs = 500;

    TrendWindow(const TrendHistory *history, std::function<qint64()> clock, SettingsFile *settings, QWidget *parent = nullptr);
    ~TrendWindow() override;

    void take(const PanelEvent &event) { plot_->take(event); }
    TrendPlot *plot() const { return plot_; }

    // The size the user last gave the window, else the default.
    QSize rememberedSize() const;

    void setSpan(int index);
    void setPaused(bool paused);
    // Write the readings of the span on view, or the plot's picture; the outcome is told in the
    // window's message line. True when the file was written.
    bool saveCsv(const QString &path);
    bool savePicture(const QString &path);

signals:
    // The size and span cannot be remembered, for this reason (said once a run for each reason).
    void settingsNotRemembered(const QString &line);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void showSpan(int index);
    void showFigures();
    void showMessage(const QString &text, bool error);
    void keep(const SettingsText::Entries &values);
    void keepSize();
    void tellNotRemembered(const QString &why);
    void chooseCsv();
    void choosePicture();

    const TrendHistory *history_;
    QPointer<SettingsFile> settings_; // the panel's, which may go first when the panel does
    TrendPlot *plot_;
    QComboBox *span_;
    QPushButton *pause_;
    QPushButton *saveCsv_;
    QPushButton *savePicture_;
    QLabel *figures_;
    QLabel *cursor_;
    QLabel *message_;
    QTimer figuresTimer_;
    QTimer sizeSettled_;
    QSet<QString> told_; // the reasons the settings cannot be remembered, said already
};
