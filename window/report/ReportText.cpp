#include "ReportText.h"

#include <QScrollBar>
#include <QTextDocument>

#include <cmath>
#include <memory>

ReportText::ReportText(const QString &text, QWidget *parent) : QTextEdit(parent)
{
    setObjectName(QStringLiteral("report"));
    setPlainText(text);
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFocusPolicy(Qt::ClickFocus); // the keyboard goes from the chooser to the buttons
    setTabChangesFocus(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document()->setDocumentMargin(0);
    // Drawn on the box's own background, as a label would be.
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

int ReportText::heightAt(int width, int maxHeight) const
{
    std::unique_ptr<QTextDocument> measure(document()->clone());
    measure->setDocumentMargin(0);
    measure->setTextWidth(width);
    const int needed = int(std::ceil(measure->size().height())) + 2;
    if (needed <= maxHeight)
        return needed;
    return maxHeight;
}
