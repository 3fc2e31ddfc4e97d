// TextIn's paint shortcuts, each against the pixels the long way gives: its panel from the pixmap
// cache against the style drawing it, its readings laid out without the shaper against shaped text,
// and its repaints, which fill its own background, against the window painted beneath it.
#include "PanelFixture.h"
#include "PanelGeometry.h"
#include "SignPaddedDecimal.h"

#include <functional>
#include <map>

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionFrame>
#include <QTest>

class TestPaintCache : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void readoutPanelAsTheStyleDrawsIt_data();
    void readoutPanelAsTheStyleDrawsIt();
    void readingsLookAsShapedText();
    void readoutRepaintsAlone();

private:
    std::unique_ptr<PanelFixture> panel;
    MainFrm *w = nullptr;
};

void TestPaintCache::init()
{
    panel = std::make_unique<PanelFixture>();
    w = panel->window;
}

void TestPaintCache::cleanup()
{
    panel.reset();
    w = nullptr;
}

// TextIn's panel comes from a cache; every row must look exactly as the window's style draws it
// directly. The rows run in this order against one cache, so a state, size or palette left out of
// what the cache tells apart shows as the previous row's pixels.
void TestPaintCache::readoutPanelAsTheStyleDrawsIt_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("focused");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QColor>("base");
    const QSize box = PanelGeometry::TextIn.size(); // TextIn's own
    QTest::addRow("focused") << box << true << true << QColor();
    QTest::addRow("not focused") << box << false << true << QColor();
    QTest::addRow("disabled") << box << false << false << QColor();
    QTest::addRow("other size") << QSize(60, 20) << true << true << QColor();
    QTest::addRow("other palette") << box << true << true << QColor(Qt::yellow);
    QTest::addRow("focused again") << box << true << true << QColor();
}

void TestPaintCache::readoutPanelAsTheStyleDrawsIt()
{
    QFETCH(QSize, size);
    QFETCH(bool, focused);
    QFETCH(bool, enabled);
    QFETCH(QColor, base);
    QStyleOptionFrame option;
    option.initFrom(w->TextIn);
    option.rect = QRect(QPoint(), size);
    option.lineWidth = w->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, w->TextIn);
    option.state.setFlag(QStyle::State_HasFocus, focused);
    option.state.setFlag(QStyle::State_Enabled, enabled);
    if (base.isValid())
        option.palette.setColor(QPalette::Base, base);
    auto draw = [&](const QStyle *style) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(w->palette().window().color());
        QPainter painter(&image);
        style->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, w->TextIn);
        return image;
    };
    QVERIFY(w->TextIn->style() != w->style());
    const QImage direct = draw(w->style());
    QCOMPARE(draw(w->TextIn->style()), direct); // drawn into the cache
    QCOMPARE(draw(w->TextIn->style()), direct); // taken from it
}

// TextIn lays its text out without the shaper. For every reading the board can send, in whatever
// typeface the panel found, that must look exactly as the shaped text would.
void TestPaintCache::readingsLookAsShapedText()
{
    QVERIFY(w->TextIn->font().styleStrategy() & QFont::PreferNoShaping);
    QFont shaped = w->TextIn->font();
    shaped.setStyleStrategy(QFont::PreferDefault);
    QWidget holder; // a box in a window, as TextIn is
    QLineEdit reference(&holder);
    reference.setStyle(w->TextIn->style());
    reference.setFont(shaped);
    reference.setAlignment(w->TextIn->alignment());
    reference.setBackgroundRole(w->TextIn->backgroundRole());
    reference.setAutoFillBackground(w->TextIn->autoFillBackground());
    reference.resize(w->TextIn->size());
    for (int value = 0; value < 256; ++value) {
        const QString reading = signPaddedDecimal(value);
        w->TextIn->setText(reading);
        reference.setText(reading);
        QVERIFY2(w->TextIn->grab().toImage() == reference.grab().toImage(), qPrintable(reading));
    }
}

// TextIn covers its rectangle itself: its repaints, one per display refresh while the board
// sends, paint neither the window nor Label1 under it, and the window looks as it would if they
// did: focused, not focused, disabled, and in a palette whose text colours differ.
void TestPaintCache::readoutRepaintsAlone()
{
    QVERIFY(panel->showActive());
    std::map<QObject *, int> paints;
    struct PaintCounter : QObject
    {
        std::map<QObject *, int> &paints;
        explicit PaintCounter(std::map<QObject *, int> &p) : paints(p) {}
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            paints[watched] += event->type() == QEvent::Paint;
            return false;
        }
    } counter(paints);
    for (QWidget *watched : {static_cast<QWidget *>(w), static_cast<QWidget *>(w->Label1), static_cast<QWidget *>(w->TextIn)})
        watched->installEventFilter(&counter);
    const auto states = {std::function<void()>([] {}), std::function<void()>([&] { w->Command1->setFocus(); }),
                         std::function<void()>([&] { w->TextIn->setEnabled(false); }),
                         std::function<void()>([&] {
                             QPalette colours = w->palette(); // every role the box might draw with its own colour
                             colours.setColor(QPalette::Window, Qt::green);
                             colours.setColor(QPalette::WindowText, Qt::red);
                             colours.setColor(QPalette::Text, Qt::blue);
                             w->setPalette(colours);
                         })};
    int reading = 0;
    for (const auto &enterState : states) {
        enterState();
        QTest::qWait(100); // the repaints that the change of state itself asked for
        paints.clear();
        w->TextIn->setText(signPaddedDecimal(++reading));
        QTRY_COMPARE(paints[w->TextIn], 1);
        QCOMPARE(paints[w], 0);
        QCOMPARE(paints[w->Label1], 0);

        const QImage filled = w->grab().toImage();
        w->TextIn->setBackgroundRole(QPalette::Base); // a text box's own
        w->TextIn->setAutoFillBackground(false);
        const QImage beneath = w->grab().toImage();
        w->TextIn->setBackgroundRole(QPalette::Window);
        w->TextIn->setAutoFillBackground(true);
        QCOMPARE(filled, beneath);
    }
}

QTEST_MAIN(TestPaintCache)
#include "tst_paintcache.moc"
