#pragma once

#include <QLineEdit>

// TextIn: the text box that shows each reading the board sends, and that the operator may still
// type into, through an input method too.
//
// A QLineEdit tells the input method where its cursor is after every change of its text, and an
// input method (IBus, Fcitx) answers each such notice with a message to its daemon: with TextIn
// focused from the start, that was a message per reading, up to 960 a second, and the daemon's
// work on them cost more than the whole panel. The position only matters while the operator
// composes (the candidate window sits at the cursor), so the box reports its cursor only then;
// otherwise Qt's own input-method plugins have no position to send and send nothing.
//
// A reading that comes while the operator composes would cancel the composition (setting a line
// edit's text resets the input method), so it waits: when the composition is given up it is
// shown then; when text is committed, the typed text stays until the next reading replaces it.
class ReadoutBox : public QLineEdit
{
    Q_OBJECT

public:
    explicit ReadoutBox(QWidget *parent = nullptr);

    // Shows a reading: at once, or when the operator's composition ends.
    void showReading(const QString &text);

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

    bool composing() const { return composing_; }

protected:
    void inputMethodEvent(QInputMethodEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void endComposition(bool committed);

    bool composing_ = false;
    QString waiting_; // the newest reading that came while composing
    bool hasWaiting_ = false;
};
