#pragma once

#include <QElapsedTimer>
#include <QLineEdit>

// TextIn: the text box that shows each reading the board sends, and that the operator may still
// type into, through an input method too.
//
// A QLineEdit tells the input method of every change of its text, and an input method answers
// each notice by asking for the cursor's place and the text around it and sending what changed to
// its daemon: with TextIn focused from the start, that was a message per reading, up to 960 a
// second (IBus sends the cursor's place each time; Fcitx the text around the cursor), and the
// daemon's work on them cost more than the whole panel. Both only matter to the input method while
// the operator types or composes, so only then does the box report them; otherwise it answers
// with an empty place and no text, which stay the same from reading to reading, and the plugins
// have nothing to send.
//
// A reading that comes while the operator composes would cancel the composition (setting a line
// edit's text resets the input method), so it waits: when the composition is given up it is
// shown then; when text is committed, the typed text stays until the next reading replaces it.
//
// Every reading is given to the box in order, but its text is set once for all the readings given
// in one go: a line edit's text update (layout, signals, accessibility and input-method notices,
// undo reset) is most of a reading's cost, and the serial control gives the bytes of one read one
// after another, up to 16, with nothing in between that could look at the box. The newest reading
// is put in the text before the next event is delivered to any object of the program: a paint, a
// key, an input method's or a screen reader's question (they come as events too), a timer, or the
// box's own posted event, which makes sure one comes. So whatever looks at the box from an event
// of its own (the operator, an input method, a screen reader, a test that lets the event loop run)
// finds the newest reading, and at 960 readings a second the text is set 115 to 200 times a
// second, about once per read of the line, instead of 960.
class ReadoutBox : public QLineEdit
{
    Q_OBJECT

public:
    explicit ReadoutBox(QWidget *parent = nullptr);

    ~ReadoutBox() override;

    // Gives the box a reading: its text becomes the newest reading given before the next event is
    // delivered, or when the operator's composition ends.
    void showReading(const QString &text);

    // The newest reading given (empty before the first), whether or not it is in the text yet.
    const QString &reading() const { return reading_; }

    // Puts the newest reading in the text now, unless it is there or the operator composes.
    void applyReading();

    // Both ways Qt asks: the event's (input-method plugins) and the invokable one (QInputMethod).
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    Q_INVOKABLE QVariant inputMethodQuery(Qt::InputMethodQuery query, QVariant argument) const;

    bool composing() const { return composing_; }

    // The operator counts as typing while composing and for this long after a key or an input
    // method's text reached the box.
    static constexpr int TypingMs = 1000;
    bool operatorTyping() const;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void endComposition(bool committed);

    bool composing_ = false;
    QElapsedTimer lastInput_;
    QString reading_;          // the newest reading given
    bool unapplied_ = false;   // reading_ is not in the text yet: it waits for the next event, or
                               // for the composition to end
    bool applyPosted_ = false; // the box's own event that applies it is on its way
};
