#pragma once

#include "TrendPlot.h"

#include <QTimer>
#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;

// The trend window: the plot with its span, Pause/Run, "Save CSV…" and "Save picture…", the
// figures of the span on view and the cursor, as text. Keys 1 to 4 choose the span; Space on the
// plot pauses and runs. It remembers its size and span for the user. Write errors are told in
// one line in the window; nothing else stops for them.
class TrendWindow : public QWidget
{
    Q_OBJECT

public:
    static constexpr QSize DefaultSize{640, 320};

    TrendWindow(const TrendHistory *history, std::function<qint64()> clock, QWidget *parent = nullptr);
    ~TrendWindow() override;

    void take(const PanelEvent &event) { plot_->take(event); }
    TrendPlot *plot() const { return plot_; }

    // The size the user last gave the window, else the default.
    static QSize rememberedSize();

    void setSpan(int index);
    void setPaused(bool paused);
    // Write the readings of the span on view, or the plot's picture; the outcome is told in the
    // window's message line. True when the file was written.
    bool saveCsv(const QString &path);
    bool savePicture(const QString &path);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void showFigures();
    void showMessage(const QString &text, bool error);
    void remember() const;
    void chooseCsv();
    void choosePicture();

    const TrendHistory *history_;
    TrendPlot *plot_;
    QComboBox *span_;
    QPushButton *pause_;
    QPushButton *saveCsv_;
    QPushButton *savePicture_;
    QLabel *figures_;
    QLabel *cursor_;
    QLabel *message_;
    QTimer figuresTimer_;
};
