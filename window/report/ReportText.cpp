#include "ReportText.h"

#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <cmath>
#include <memory>

namespace {

// Between two characters of a word: no line break there. The layout's own rules would break a
// path after each '/' and a name after each '-'.
constexpr QChar WordJoiner(0x2060);

QString joinedWords(const QString &line)
{
    QString out;
    out.reserve(line.size() * 2);
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (i > 0 && !line[i].isSpace() && !line[i - 1].isSpace() && !line[i].isLowSurrogate())
            out += WordJoiner;
        out += line[i];
    }
    return out;
}

QString withoutJoiners(QString text)
{
    return text.remove(WordJoiner);
}

} // namespace

ReportText::ReportText(const QString &text, QWidget *parent) : QTextEdit(parent)
{
    setObjectName(QStringLiteral("report"));
    // Each line a block; the first line of every part but the first half a line below the part
    // before it.
    QTextCursor cursor(document());
    const QStringList parts = text.split(QStringLiteral("\n\n"), Qt::SkipEmptyParts);
    const int gap = fontMetrics().lineSpacing() / 2;
    bool first = true;
    for (qsizetype p = 0; p < parts.size(); ++p) {
        const QStringList lines = parts[p].split(QLatin1Char('\n'));
        for (qsizetype l = 0; l < lines.size(); ++l) {
            QTextBlockFormat format;
            format.setTopMargin(p > 0 && l == 0 ? gap : 0);
            if (first)
                cursor.setBlockFormat(format);
            else
                cursor.insertBlock(format);
            first = false;
            cursor.insertText(joinedWords(lines[l]));
        }
    }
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

QString ReportText::report() const
{
    return withoutJoiners(toPlainText());
}

QMimeData *ReportText::createMimeDataFromSelection() const
{
    auto *data = new QMimeData;
    data->setText(withoutJoiners(textCursor().selection().toPlainText()));
    return data;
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

#include "moc_ReportText.cpp"
