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
class ReadoutBox : public QLineEdit
{
    Q_OBJECT

public:
    explicit ReadoutBox(QWidget *parent = nullptr);

    // Shows a reading: at once, or when the operator's composition ends.
    void showReading(const QString &text);

    // Both ways Qt asks: the event's (input-method plugins) and the invokable one (QInputMethod).
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    Q_INVOKABLE QVariant inputMethodQuery(Qt::InputMethodQuery query, QVariant argument) const;

    bool composing() const { return composing_; }

    // The operator counts as typing while composing and for this long after a key or an input
    // method's text reached the box.
    static constexpr int TypingMs = 1000;
    bool operatorTyping() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void endComposition(bool committed);

    bool composing_ = false;
    QElapsedTimer lastInput_;
    QString waiting_; // the newest reading that came while composing
    bool hasWaiting_ = false;
};
