#pragma once

#include <QScrollBar>

// A horizontal level bar, 1 at its left end to 255 at its right, with a Change notification after
// each completed change: an arrow or track click, an arrow or page key, or the release of a
// dragged thumb. While the thumb is dragged the value follows it but Change waits for the release.
// Unlike a plain QScrollBar it takes the focus, shows it with a focus frame on its thumb, and its
// keys move it in their own direction.
class LevelBar : public QScrollBar
{
    Q_OBJECT

public:
    explicit LevelBar(QWidget *parent = nullptr);

signals:
    void Change();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int valueAtPress_ = 0;
};
