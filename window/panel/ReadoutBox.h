#pragma once

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QLineEdit>

// TextIn: the text box that shows each reading the board sends, and that the operator may still
// type into, through an input method too.
//
// A QLineEdit tells the input method of every change of its text, and an input method answers
// each notice by asking for the cursor's place and the text around it and sending what changed to
// its daemon (IBus sends the cursor's place, Fcitx the text around the cursor): with TextIn
// focused from the start, a message to the daemon per reading. Both only matter to the input
// method while the operator types or composes, so only then does the box report them; otherwise
// it answers with an empty place and no text, which stay the same from reading to reading, and
// the plugins have nothing to send.
//
// A reading that comes while the operator composes would cancel the composition (setting a line
// edit's text resets the input method), so it waits: when the composition is given up it is
// shown then; when text is committed, the typed text stays until the next reading replaces it.
//
// Every reading is given to the box in order, but its text is set only when somebody may look:
// a line edit's text update (layout, signals, accessibility and input-method notices, undo reset)
// is most of a reading's cost, and at most one reading a display refresh can be seen. The newest
// reading waits (readingWaits()) and is put in the text by applyReading(), which the window calls
// just before it repaints (the repaint the reading asked for with update(); the window's
// RepaintLimiter) and before the next event that could look at the box (BeforeLook). So whatever
// looks at the box finds the newest reading, and the text is set about as often as the window
// repaints instead of once a reading. Should neither come (a hidden window), a timer of the box's
// own puts the reading in after FallbackMs.
class ReadoutBox : public QLineEdit
{
    Q_OBJECT

public:
    explicit ReadoutBox(QWidget *parent = nullptr);

    // Gives the box a reading: its text becomes the newest reading given at the next
    // applyReading(), or when the operator's composition ends.
    void showReading(const QString &text);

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

signals:
    // A reading waits to be put in the text.
    void readingWaits();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    void endComposition(bool committed);

    bool composing_ = false;
    QElapsedTimer lastInput_;
    QString reading_;          // the newest reading given
    bool unapplied_ = false;   // reading_ is not in the text yet: it waits for applyReading(),
                               // or for the composition to end
    QBasicTimer fallback_;     // puts a waiting reading in should no repaint come
};
