#pragma once

#include <QBasicTimer>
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
// Every reading is given to the box in order, but its text is set only when somebody may look:
// a line edit's text update (layout, signals, accessibility and input-method notices, undo reset)
// is most of a reading's cost, and at most one reading a display refresh can be seen. The newest
// reading is put in the text just before the window repaints (the repaint the reading asked for
// with update(), at most one a refresh: the window's repaint limiter calls applyReading()), and
// before the next event that could look at the box is delivered to any object: a key, a mouse
// press, an input method's or a screen reader's question (they come as events too), a timer, a
// paint that did not come through the limiter. Only three kinds of event pass without it, because
// they never look at the box: a descriptor's readiness (the line, the ticks, the read windows), a
// request to repaint a window or a widget (the limiter decides when a repaint comes), and events
// to the feeder (the serial control that gives the box its readings). So whatever looks at the
// box finds the newest reading, and at 960 readings a second the text is set about as often as
// the window repaints (50 to 60 times a second) instead of 960. Should no repaint come (a hidden
// window), a timer of the box's own puts the reading in after FallbackMs.
class ReadoutBox : public QLineEdit
{
    Q_OBJECT

public:
    explicit ReadoutBox(QWidget *parent = nullptr);

    ~ReadoutBox() override;

    // Gives the box a reading: its text becomes the newest reading given before the next event
    // that could look at the box is delivered, or when the operator's composition ends.
    void showReading(const QString &text);

    // Events to the feeder, the object that gives the box its readings, never look at the box.
    void setFeeder(const QObject *feeder) { feeder_ = feeder; }

    // How long a reading may wait for a repaint before the box puts it in the text anyway.
    static constexpr int FallbackMs = 50;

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
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    void endComposition(bool committed);
    bool mayLookAtBox(const QObject *receiver, const QEvent *event) const;

    bool composing_ = false;
    QElapsedTimer lastInput_;
    QString reading_;          // the newest reading given
    bool unapplied_ = false;   // reading_ is not in the text yet: it waits for the next event
                               // that could look, or for the composition to end
    const QObject *feeder_ = nullptr;
    QBasicTimer fallback_;     // puts a waiting reading in should no repaint come
};
