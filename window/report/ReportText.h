#pragma once

#include <QTextEdit>

// The text of an error box: read-only and selectable, wrapped at the box's width. A word longer
// than a line (a long device path) breaks where it must instead of widening the box.
class ReportText : public QTextEdit
{
    Q_OBJECT

public:
    ReportText(const QString &text, QWidget *parent = nullptr);

    // The height that shows every line at the given width, at most maxHeight (it scrolls beyond).
    int heightAt(int width, int maxHeight) const;
};
