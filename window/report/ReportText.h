#pragma once

#include <QTextEdit>

// The text of an error box: read-only and selectable, wrapped at the box's width. Its parts are
// separated by an empty line ("\n\n") and shown with a little space between them; the lines of a
// part follow each other. Lines break at blanks only, never inside a path or a name ("/dev/" |
// "ttyACM0"); a word longer than a line (a long device path) takes a line of its own and breaks
// where it must instead of widening the box.
class ReportText : public QTextEdit
{
    Q_OBJECT

public:
    ReportText(const QString &text, QWidget *parent = nullptr);

    // The height that shows every line at the given width, at most maxHeight (it scrolls beyond).
    int heightAt(int width, int maxHeight) const;

    // The report's text as given, without what holds its words together.
    QString report() const;

protected:
    QMimeData *createMimeDataFromSelection() const override;
};
