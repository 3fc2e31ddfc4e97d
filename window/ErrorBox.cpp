/*
 * A modal error dialog: a critical icon beside the report text, room below for more widgets, and a
 * row with a Close button. The constructor lays it out, addBelow fills the room, and run fits the
 * box to the screen and shows it. Widgets are to be added before run, which sizes the box to what
 * it holds then.
 */
#include "ErrorBox.h"

#include "ReportText.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

ErrorBox::ErrorBox(const QString &report, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("demopanel"));
    auto *icon = new QLabel(this);
    iconSide_ = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this).pixmap(iconSide_, iconSide_));
    text_ = new ReportText(report, this);

    // Close has the reject role, so it ends the box with Rejected.
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addWidget(text_, 1);
    below_ = new QVBoxLayout;
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(below_);
    layout->addWidget(buttons_);
}

void ErrorBox::addBelow(QWidget *widget)
{
    below_->addWidget(widget);
}

int ErrorBox::run()
{
    // The box's frame is the window manager's; a few pixels are kept for it on a narrow screen.
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, MaxWidth, 480);
    const int width = std::min(MaxWidth, available.width() - 16);
    const QMargins m = layout()->contentsMargins();
    const int spacing = style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, this);
    // A style may give -1 for the spacing, hence the floor of 6. With a width of 384, margins of 9
    // and an icon of 48, the text gets 384 - 18 - 48 - 6 = 312.
    const int textWidth = width - m.left() - m.right() - iconSide_ - std::max(spacing, 6);
    // A report longer than half the screen scrolls, so the chooser and the buttons stay on it.
    text_->setFixedHeight(text_->heightAt(textWidth, available.height() / 2));
    // The width is fixed first, so that adjustSize settles only the height.
    setFixedWidth(width);
    adjustSize();
    return exec();
}
