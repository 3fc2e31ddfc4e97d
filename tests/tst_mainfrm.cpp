// The operator window: its controls and their initial states, layout, tab order, level bars and
// their echo, and what typing or resizing leaves alone.
#include "ExactTimer.h"
#include "LevelBar.h"
#include "MSComm.h"
#include "PanelFont.h"
#include "PanelFixture.h"
#include "PanelGeometry.h"
#include "ReportText.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextLayout>
#include <QStyleOptionButton>
#include <QTest>

// Drives one real operator window through a fresh fixture per test run and checks what a user sees
// and does: captions, positions, fonts, focus order, keys, clicks and drags. QtTest calls init
// before each test function, and again for each row of its data, so a test can leave bars moved,
// text typed or the port closed without affecting the next. The window arrives already loaded,
// with its timer running and port 1 open. Tests that need focus or real key delivery call
// showActive first; the others read the window's state without showing it.
class TestMainFrm : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void initialState();
    void geometry_data();
    void geometry();
    void fonts();
    void fontFamily();
    void captionsFit();
    void accessibleNames_data();
    void accessibleNames();
    void focusedBarShowsIt();
    void tabCycle();
    void barKeys_data();
    void barKeys();
    void barClicksAndBounds();
    void echo();
    void dragEchoesOnRelease();
    void typedTextMovesNothing();
    void resizeMovesNothing();
    void loadOpensPort1At9600();
    void closeRunsUnload();
    void reportBreaksAtBlanksOnly();

private:
    // The point at this fraction of the bar's width, at mid-height, in the bar's own coordinates.
    QPoint along(QScrollBar *bar, double fraction) const;
    void mouse(QWidget *w, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons);
    // Owns the window and the board behind it; w points into it and is valid only between init and
    // cleanup.
    std::unique_ptr<PanelFixture> panel;
    MainFrm *w = nullptr;
};

void TestMainFrm::init()
{
    panel = std::make_unique<PanelFixture>();
    // Borrowed from the fixture, so it must be fetched again whenever a new fixture is made.
    w = panel->window;
}

void TestMainFrm::cleanup()
{
    // Destroys the window now rather than at the next init, so its timer and open port do not
    // outlive the test. The borrowed pointer is cleared afterwards because it would otherwise
    // dangle.
    panel.reset();
    w = nullptr;
}

QPoint TestMainFrm::along(QScrollBar *bar, double fraction) const
{
    // The product is cut to a whole pixel: on a bar 361 pixels wide, 0.8 gives x = 288.
    return QPoint(int(bar->width() * fraction), bar->height() / 2);
}

// Sends a single press, move or release, which lets a test stop in the middle of a drag;
// QTest::mouseClick would press and release in one go. The buttons argument is the state after the
// event: left during press and move, none on release.
void TestMainFrm::mouse(QWidget *target, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, pos, target->mapToGlobal(pos), Qt::LeftButton, buttons, Qt::NoModifier);
    // sendEvent delivers before it returns, so the caller can check the result on its next line,
    // and the event may live on the stack.
    QApplication::sendEvent(target, &e);
}

void TestMainFrm::initialState()
{
    QCOMPARE(w->windowTitle(), QStringLiteral("DEMO Velkotri"));
    QCOMPARE(w->size(), QSize(544, 77));
    QVERIFY(!w->windowIcon().isNull());
    QVERIFY(w->windowIcon().availableSizes().contains(QSize(32, 32)));
    QVERIFY(w->windowIcon().availableSizes().contains(QSize(16, 16)));

    QCOMPARE(w->Label1->text(), QStringLiteral("Value AN0 Input"));
    QCOMPARE(w->Label1->focusPolicy(), Qt::NoFocus);
    QCOMPARE(w->TextIn->text(), QString());
    QCOMPARE(w->Text3->text(), QStringLiteral("128"));
    QCOMPARE(w->Text4->text(), QStringLiteral("128"));
    // A braced list in a range-for needs a single element type, so TextIn is cast to match the
    // other two.
    for (QLineEdit *box : {static_cast<QLineEdit *>(w->TextIn), w->Text3, w->Text4}) {
        QCOMPARE(box->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        QVERIFY(!box->isReadOnly());
        QCOMPARE(box->maxLength(), 32767); // Qt's own limit; no limit of the panel's
    }
    for (LevelBar *bar : {w->HScroll1, w->HScroll2}) {
        QCOMPARE(bar->orientation(), Qt::Horizontal);
        QCOMPARE(bar->minimum(), 1);
        QCOMPARE(bar->maximum(), 255);
        QCOMPARE(bar->value(), 128);
        QCOMPARE(bar->singleStep(), 1);
        QCOMPARE(bar->pageStep(), 1);
    }
    // The array and the object names count from 0 while the captions count from 1: Check1[0] is
    // named "Check1(0)" and reads LED1.
    for (int i = 0; i < 7; ++i) {
        QCOMPARE(w->Check1[i]->text(), QStringLiteral("LED%1").arg(i + 1));
        QVERIFY(!w->Check1[i]->isChecked());
        QVERIFY(!w->Check1[i]->isTristate());
        QCOMPARE(w->findChild<QCheckBox *>(QStringLiteral("Check1(%1)").arg(i)), w->Check1[i]);
    }
    QCOMPARE(w->Command1->text(), QStringLiteral("EXIT"));
    // Both must be off: a default or auto-default button could take Enter typed in a text box, and
    // here that would be EXIT.
    QVERIFY(!w->Command1->isDefault());
    QVERIFY(!w->Command1->autoDefault());
    QCOMPARE(w->Timer1->interval(), 10);
    QVERIFY(w->Timer1->isActive());
    // The object names are part of the window's contract: geometry, accessibleNames and tabCycle
    // identify controls by them, so a renamed control breaks those tests too.
    for (const char *name : {"TextIn", "Text3", "Text4", "HScroll1", "HScroll2", "Label1", "Command1", "Timer1", "MSComm1"})
        QVERIFY2(w->findChild<QObject *>(QLatin1String(name)), name);
    for (QWidget *child : w->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        QVERIFY(child->isEnabled());

    const Qt::WindowFlags flags = w->windowFlags();
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowMaximizeButtonHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
}

// Each control where its twips put it (to within half a pixel), and exactly where PanelGeometry, the
// window's definition that the virtual board, the end-to-end tests and the screenshots share, says.
void TestMainFrm::geometry_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("twips");
    // The row's twips and shared rectangle are two separate statements of the same place; geometry
    // holds the control to both, the first loosely and the second exactly.
    QTest::addColumn<QRect>("shared");
    QTest::newRow("Label1") << "Label1" << QRect(6840, 0, 1212, 252) << PanelGeometry::Label1;
    QTest::newRow("TextIn") << "TextIn" << QRect(6840, 240, 1212, 372) << PanelGeometry::TextIn;
    QTest::newRow("HScroll1") << "HScroll1" << QRect(120, 120, 5412, 252) << PanelGeometry::HScroll1;
    QTest::newRow("HScroll2") << "HScroll2" << QRect(120, 480, 5412, 252) << PanelGeometry::HScroll2;
    QTest::newRow("Text3") << "Text3" << QRect(5640, 120, 612, 288) << PanelGeometry::Text3;
    QTest::newRow("Text4") << "Text4" << QRect(5640, 480, 612, 288) << PanelGeometry::Text4;
    // The boxes stand 960 twips, or 64 pixels, apart: the last one, i = 6, starts at 120 + 5760 =
    // 5880 twips, which is pixel 392.
    for (int i = 0; i < 7; ++i)
        QTest::addRow("Check1(%d)", i) << QStringLiteral("Check1(%1)").arg(i) << QRect(120 + 960 * i, 840, 732, 252)
                                       << PanelGeometry::check1(i);
    QTest::newRow("Command1") << "Command1" << QRect(6840, 720, 1212, 372) << PanelGeometry::Command1;
    QTest::newRow("the window") << "MainFrm" << QRect(0, 0, 8160, 1152) << QRect(QPoint(0, 0), PanelGeometry::ClientSize);
}

void TestMainFrm::geometry()
{
    QFETCH(QString, name);
    QFETCH(QRect, twips);
    QFETCH(QRect, shared);
    // findChild searches below the window and would not return the window itself, so that row
    // takes the pointer directly.
    auto *control = name == QLatin1String("MainFrm") ? static_cast<QWidget *>(w) : w->findChild<QWidget *>(name);
    QVERIFY(control);
    // For the window, rect() gives the client size at 0,0; its geometry() would carry its position
    // on the screen.
    const QRect got = name == QLatin1String("MainFrm") ? control->rect() : control->geometry();
    // One pixel is 15 twips here, and a difference of up to 15 twips passes. A width of 1212 twips
    // accepts 80 pixels (1200) or 81 (1215), but not 82 (1230).
    const auto near = [](int pixels, int tw) { return std::abs(pixels * 15 - tw) <= 15; };
    QVERIFY2(near(got.x(), twips.x()) && near(got.y(), twips.y()) && near(got.width(), twips.width())
                 && near(got.height(), twips.height()),
             qPrintable(QStringLiteral("%1: got %2,%3 %4x%5").arg(name).arg(got.x()).arg(got.y()).arg(got.width()).arg(got.height())));
    // The tolerance above would let a control drift by a pixel; this does not, so moving a control
    // means changing PanelGeometry with it.
    QCOMPARE(got, shared);
}

void TestMainFrm::fonts()
{
    QCOMPARE(w->TextIn->font().pointSize(), 12);
    QCOMPARE(w->TextIn->font().weight(), QFont::Bold);
    // Samples of the controls in the ordinary 8-point face, cast to a common type for the list;
    // TextIn, checked above, is the one in larger bold.
    for (QWidget *c : {static_cast<QWidget *>(w->Label1), static_cast<QWidget *>(w->Text3),
                       static_cast<QWidget *>(w->Command1), static_cast<QWidget *>(w->Check1[6])}) {
        QCOMPARE(c->font().pointSize(), 8);
        QCOMPARE(c->font().weight(), QFont::Normal);
    }
    const QString family = w->font().family();
    QVERIFY2(family == QLatin1String("MS Sans Serif") || family == QLatin1String("Liberation Sans"), qPrintable(family));
}

void TestMainFrm::fontFamily()
{
    // The choice goes by preference and not by place in the list: "MS Sans Serif" comes last here
    // and still wins. Without it Liberation Sans is taken, and with neither the system's general
    // font.
    QCOMPARE(panelFamily({"DejaVu Sans", "Liberation Sans", "MS Sans Serif"}), QStringLiteral("MS Sans Serif"));
    QCOMPARE(panelFamily({"DejaVu Sans", "Liberation Sans"}), QStringLiteral("Liberation Sans"));
    QCOMPARE(panelFamily({"DejaVu Sans"}), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
}

// Whatever typeface the panel found (CTest runs this once more with a font set that has neither
// "MS Sans Serif" nor Liberation Sans), every caption fits its control.
void TestMainFrm::captionsFit()
{
    const QFontMetrics label(w->Label1->font());
    QVERIFY2(label.horizontalAdvance(w->Label1->text()) <= w->Label1->width(), qPrintable(w->font().toString()));
    const QFontMetrics button(w->Command1->font());
    QVERIFY(button.horizontalAdvance(w->Command1->text()) <= w->Command1->width());
    for (QCheckBox *box : w->Check1) {
        // A check box loses part of its width to the indicator, so the style is asked for the
        // rectangle left for the caption; comparing with the full width of the box would pass
        // captions that are cut off.
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        const QRect room = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
        QVERIFY2(QFontMetrics(box->font()).horizontalAdvance(box->text()) <= room.width(),
                 qPrintable(QStringLiteral("%1 in %2 px, %3").arg(box->text()).arg(room.width()).arg(box->font().toString())));
    }
    // Shrinking the font far enough would make any caption fit, so the size has a floor. A font
    // set in pixels reports -1 here and fails as well.
    QVERIFY(w->font().pointSizeF() >= 6);
}

void TestMainFrm::accessibleNames_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::newRow("HScroll1") << "HScroll1" << "Level 1";
    QTest::newRow("HScroll2") << "HScroll2" << "Level 2";
    QTest::newRow("Text3") << "Text3" << "Level 1 value";
    QTest::newRow("Text4") << "Text4" << "Level 2 value";
    // A text box has no caption of its own; the expected name is the text of Label1.
    QTest::newRow("TextIn, by its label") << "TextIn" << "Value AN0 Input";
    QTest::newRow("Command1") << "Command1" << "EXIT";
    QTest::newRow("Check1(2)") << "Check1(2)" << "LED3";
}

void TestMainFrm::accessibleNames()
{
    QFETCH(QString, control);
    QFETCH(QString, name);
    QWidget *widget = w->findChild<QWidget *>(control);
    QVERIFY(widget);
    // Qt keeps ownership of the interface, so it is not deleted here. It is null when the widget
    // has none.
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(a);
    QCOMPARE(a->text(QAccessible::Name), name);
}

// A level bar that the keyboard focus reached looks different from one without it.
void TestMainFrm::focusedBarShowsIt()
{
    QVERIFY(panel->showActive());
    // Both pictures are taken while the focus is still in TextIn, so they show the bars unfocused
    // and serve as the reference for the comparisons below.
    const QImage bar1 = w->HScroll1->grab().toImage();
    const QImage bar2 = w->HScroll2->grab().toImage();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); // TextIn to HScroll1
    QTRY_COMPARE(QApplication::focusWidget(), w->HScroll1);
    QVERIFY(w->HScroll1->grab().toImage() != bar1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), w->HScroll2);
    QVERIFY(w->HScroll2->grab().toImage() != bar2);
    // An exact image match also relies on the bar's value being unchanged, which holds because Tab
    // only moves the focus.
    QCOMPARE(w->HScroll1->grab().toImage(), bar1); // and the mark goes with the focus
}

void TestMainFrm::tabCycle()
{
    QVERIFY(panel->showActive());
    QCOMPARE(QApplication::focusWidget(), w->TextIn);
    // Thirteen controls make the full circle, and the fourteenth entry shows that it closes by
    // returning to HScroll1. EXIT comes between LED6 and LED7, so the order is not simply left to
    // right.
    const QStringList expected = {"HScroll1",  "HScroll2",  "Text3",     "Text4",     "Check1(0)",
                                  "Check1(1)", "Check1(2)", "Check1(3)", "Check1(4)", "Check1(5)",
                                  "Command1",  "Check1(6)", "TextIn",    "HScroll1"};
    QStringList seen;
    for (int i = 0; i < expected.size(); ++i) {
        // The key goes to the window and not to a chosen widget, so it travels through whatever
        // holds the focus, as a real key press does.
        QTest::keyClick(w->windowHandle(), Qt::Key_Tab);
        seen << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QStringLiteral("none"));
    }
    QCOMPARE(seen, expected);

    // Backwards from TextIn wraps to LED7.
    w->TextIn->setFocus();
    // Qt reports Shift+Tab as the Backtab key with Shift held, so both are sent.
    QTest::keyClick(w->windowHandle(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), w->Check1[6]);
}

void TestMainFrm::barKeys_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("to");
    // Arrow and page keys all move by 1, since single step and page step are both 1; Down and
    // PageDown raise the value.
    QTest::newRow("Right") << 128 << int(Qt::Key_Right) << 129;
    QTest::newRow("Left") << 128 << int(Qt::Key_Left) << 127;
    QTest::newRow("Down") << 128 << int(Qt::Key_Down) << 129;
    QTest::newRow("Up") << 128 << int(Qt::Key_Up) << 127;
    QTest::newRow("PageDown") << 128 << int(Qt::Key_PageDown) << 129;
    QTest::newRow("PageUp") << 128 << int(Qt::Key_PageUp) << 127;
    QTest::newRow("Home") << 128 << int(Qt::Key_Home) << 1;
    QTest::newRow("End") << 128 << int(Qt::Key_End) << 255;
    // At either end the key must do nothing: the value neither leaves 1 to 255 nor wraps round.
    QTest::newRow("Left at 1") << 1 << int(Qt::Key_Left) << 1;
    QTest::newRow("Right at 255") << 255 << int(Qt::Key_Right) << 255;
}

void TestMainFrm::barKeys()
{
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(int, to);
    QVERIFY(panel->showActive());
    // In the two end rows this call is what writes the echo, because the key that follows changes
    // nothing: the bar goes from 128 to 1, and Text4 already reads " 1" before Left is pressed.
    w->HScroll2->setValue(from);
    w->HScroll2->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), w->HScroll2);
    QTest::keyClick(w->windowHandle(), Qt::Key(key));
    QCOMPARE(w->HScroll2->value(), to);
    // The echo puts a blank before the number, unlike the text the box starts with.
    QCOMPARE(w->Text4->text(), QStringLiteral(" %1").arg(to));
}

void TestMainFrm::barClicksAndBounds()
{
    QVERIFY(panel->showActive());
    QScrollBar *bar = w->HScroll1;
    // Three pixels in from either end lies on an arrow button, clear of the track and the thumb.
    const QPoint rightArrow(bar->width() - 3, bar->height() / 2);
    const QPoint leftArrow(3, bar->height() / 2);

    QTest::mouseClick(bar, Qt::LeftButton, {}, rightArrow);
    QCOMPARE(bar->value(), 129);
    QTest::mouseClick(bar, Qt::LeftButton, {}, leftArrow);
    QCOMPARE(bar->value(), 128);
    // A click on the track moves one page step, here 1, and does not jump to the mouse. The thumb
    // therefore stays near the middle, and 0.2 is still to its left for the next click.
    QTest::mouseClick(bar, Qt::LeftButton, {}, along(bar, 0.8)); // track right of the thumb
    QCOMPARE(bar->value(), 129);
    QTest::mouseClick(bar, Qt::LeftButton, {}, along(bar, 0.2)); // track left of the thumb
    QCOMPARE(bar->value(), 128);

    // Changing the value from code echoes too; the click on the arrow then finds the bar at its
    // limit and must leave both value and echo alone.
    bar->setValue(1);
    QTest::mouseClick(bar, Qt::LeftButton, {}, leftArrow);
    QCOMPARE(bar->value(), 1);
    QCOMPARE(w->Text3->text(), QStringLiteral(" 1"));
    bar->setValue(255);
    QTest::mouseClick(bar, Qt::LeftButton, {}, rightArrow);
    QCOMPARE(bar->value(), 255);
    QCOMPARE(w->Text3->text(), QStringLiteral(" 255"));
}

void TestMainFrm::echo()
{
    QVERIFY(panel->showActive());
    QCOMPARE(w->Text3->text(), QStringLiteral("128")); // the stored text until the first change
    QTest::keyClick(w->HScroll1, Qt::Key_Right);
    QCOMPARE(w->Text3->text(), QStringLiteral(" 129"));
    // Back at the starting value the text is " 128", not "128": the leading blank shows that the
    // box was written again and not merely left as it was.
    QTest::keyClick(w->HScroll1, Qt::Key_Left);
    QCOMPARE(w->Text3->text(), QStringLiteral(" 128"));
    QCOMPARE(w->Text4->text(), QStringLiteral("128")); // the other echo stays
}

void TestMainFrm::dragEchoesOnRelease()
{
    QVERIFY(panel->showActive());
    QScrollBar *bar = w->HScroll2;
    // At 128 the bar is halfway between 1 and 255, (128 - 1) / 254 = 0.5, so the middle of the bar
    // is on the thumb.
    const QPoint thumb = along(bar, 0.5);
    mouse(bar, QEvent::MouseButtonPress, thumb, Qt::LeftButton);
    // Makes sure the press took hold of the thumb; on the track it would have been a page step and
    // the moves below would drag nothing.
    QVERIFY(bar->isSliderDown());
    mouse(bar, QEvent::MouseMove, along(bar, 0.7), Qt::LeftButton);
    const int during = bar->value();
    // A fifth of the bar's width is worth about 50 of the 254 steps, so the value should be near
    // 180; the loose bound leaves room for the style's arrow and thumb sizes.
    QVERIFY2(during > 150, qPrintable(QString::number(during))); // the value follows the thumb
    QCOMPARE(w->Text4->text(), QStringLiteral("128"));             // the echo waits
    // A second move shows that the echo waits for the release, not just for the first move to
    // pass.
    mouse(bar, QEvent::MouseMove, along(bar, 0.75), Qt::LeftButton);
    QVERIFY(bar->value() > during);
    QCOMPARE(w->Text4->text(), QStringLiteral("128"));
    mouse(bar, QEvent::MouseButtonRelease, along(bar, 0.75), Qt::NoButton);
    // Compared with the bar's own value, because the number a given pixel stands for depends on
    // the style.
    QCOMPARE(w->Text4->text(), QStringLiteral(" %1").arg(bar->value()));
}

void TestMainFrm::typedTextMovesNothing()
{
    QVERIFY(panel->showActive());
    w->Text3->setFocus();
    // With the old text selected, typing replaces it; otherwise the digits would be added to
    // "128".
    w->Text3->selectAll();
    QTest::keyClicks(w->Text3, QStringLiteral("42"));
    QTest::keyClick(w->Text3, Qt::Key_Return);
    QTest::keyClick(w->Text3, Qt::Key_Escape);
    QCOMPARE(w->Text3->text(), QStringLiteral("42"));
    QCOMPARE(w->HScroll1->value(), 128);
    QVERIFY(w->isVisible()); // neither Enter nor Escape pressed EXIT

    // The step starts from the bar's 128 and not from the typed 42, so the echo becomes " 129" and
    // not " 43".
    QTest::keyClick(w->HScroll1, Qt::Key_Right); // the next change overwrites the typed text
    QCOMPARE(w->Text3->text(), QStringLiteral(" 129"));
}

void TestMainFrm::resizeMovesNothing()
{
    QVERIFY(panel->showActive());
    QHash<QWidget *, QRect> before;
    // Direct children are enough: a control's inner parts are placed relative to that control.
    for (QWidget *c : w->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        before.insert(c, c->geometry());
    // One size is larger and one smaller than the window's 544 by 77, so neither stretching nor
    // squeezing may move a control, even one that no longer fits in view.
    for (QSize size : {QSize(900, 300), QSize(200, 40)}) {
        w->resize(size);
        // The window system may apply a resize later, so the size is awaited before the positions
        // are compared.
        QTRY_COMPARE(w->size(), size);
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            QCOMPARE(it.key()->geometry(), it.value());
    }
}

void TestMainFrm::loadOpensPort1At9600()
{
    // Load ran in the fixture: port 1 open on the board's device, 9600 baud, 8N1, raw.
    QVERIFY(w->MSComm1->portOpen());
    QCOMPARE(w->MSComm1->commPort(), qint16(1));
    QCOMPARE(w->MSComm1->rThreshold(), qint16(1));
    QCOMPARE(w->MSComm1->inputLen(), qint16(1));
    // Read from the board's end, so this checks what reached the line and not what the control
    // believes it set.
    const termios t = panel->board.lineSettings();
    QCOMPARE(cfgetospeed(&t), speed_t(B9600));
    // The mask keeps the size, parity and stop bits together; CS8 alone means eight data bits, no
    // parity and one stop bit.
    QCOMPARE(t.c_cflag & (CSIZE | PARENB | CSTOPB), tcflag_t(CS8));
    QCOMPARE(t.c_lflag & (ICANON | ECHO), tcflag_t(0));
}

void TestMainFrm::closeRunsUnload()
{
    QVERIFY(panel->showActive());
    // Without this, the check after the close would also pass for a port that had never opened.
    QVERIFY(w->MSComm1->portOpen());
    QVERIFY(w->close());
    QVERIFY(!w->MSComm1->portOpen());
    QVERIFY(!w->isVisible());
    // No tick after Unload: one would put a frame to the closed port and end the program.
    QVERIFY(!w->Timer1->isActive());
    // Runs the event loop for five of the timer's 10 ms intervals, so a tick that survived the
    // close would happen inside this test.
    QTest::qWait(50);
}

// The error box's report breaks its lines at blanks only, at any width: never inside a path or a
// name; a word longer than a line takes lines of its own. Its parts stand a little apart.
void TestMainFrm::reportBreaksAtBlanksOnly()
{
    const QString longPath = QStringLiteral("/dev/serial/by-id/usb-Silicon_Labs_CP2102_USB_to_UART_Bridge_Controller_0001-if00-port0");
    const QString text = QStringLiteral("cannot open serial port 1 (/dev/ttyACM0): No such file or directory\n\n"
                                        "/dev/ttyACM0 is serial port 1's default; no device was chosen\n\n"
                                        "serial devices present:\n  %1 (/dev/ttyUSB0)\n\n"
                                        "no board at hand? demopanel --demo").arg(longPath);
    ReportText report(text);
    // The report joins its parts with a single newline where the input had a blank line; the gap
    // is then shown by a margin, counted below. The text is copied first because replace changes
    // the string in place.
    QCOMPARE(report.report(), QString(text).replace(QStringLiteral("\n\n"), QStringLiteral("\n")));
    // Forty widths, from 90 to 597 pixels, so that the breaks fall at many different places in the
    // same words.
    for (int width = 90; width <= 600; width += 13) {
        report.document()->setTextWidth(width);
        int part = 0;
        for (QTextBlock block = report.document()->begin(); block.isValid(); block = block.next()) {
            const QString shown = block.text();
            // A block with a top margin opens a new part. The device line after "serial devices
            // present:" is a block of its own but belongs to the same part, so it must have none.
            if (block.blockFormat().topMargin() > 0)
                ++part;
            QTextLayout *layout = block.layout();
            // Starts at the second line, since the first line of a block has no break before it to
            // judge.
            for (int i = 1; i < layout->lineCount(); ++i) {
                const int start = layout->lineAt(i).textStart();
                const QTextLine before = layout->lineAt(i - 1);
                // U+2060 is the word joiner, an invisible character that forbids a break; it is
                // removed so that the line can be compared with the plain path.
                const QString previous = shown.mid(before.textStart(), before.textLength()).remove(QChar(0x2060)).trimmed();
                // The character just before this line's start is the last one of the line above,
                // where the break was made.
                const bool atBlank = shown.at(start - 1).isSpace();
                // A break without a blank is accepted only after a line that is itself one
                // unbroken piece of the long path. A line such as "default; no" contains a blank,
                // so a break inside the next word there fails.
                const bool oneLongWord = !previous.contains(QLatin1Char(' ')) && previous.size() > 0
                                         && (longPath.contains(previous) || previous.contains(QLatin1String("by-id")));
                QVERIFY2(atBlank || oneLongWord,
                         qPrintable(QStringLiteral("width %1: \"%2\" | \"%3\"").arg(width).arg(previous,
                             shown.mid(start, 20).remove(QChar(0x2060)))));
            }
        }
        QCOMPARE(part, 3); // four parts, three gaps between them
    }
    // What a user copies out of the box is the report, without what holds its words together.
    report.selectAll();
    // The whole selection is copied as a user would do it; joiners left in the clipboard would
    // spoil a path pasted into a shell.
    report.copy();
    QCOMPARE(QApplication::clipboard()->text(), report.report());
}

// Widgets, focus and the clipboard need a full QApplication, which this macro creates before
// running the tests.
QTEST_MAIN(TestMainFrm)
#include "tst_mainfrm.moc"
