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
    icon_ = new QLabel(this);
    const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon_->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this).pixmap(side, side));
    text_ = new ReportText(report, this);

    buttons_ = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);

    top_ = new QHBoxLayout;
    top_->addWidget(icon_, 0, Qt::AlignTop);
    top_->addWidget(text_, 1);
    below_ = new QVBoxLayout;
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top_);
    layout->addLayout(below_);
    layout->addWidget(buttons_);
}

void ErrorBox::addBelow(QWidget *widget)
{
    below_->addWidget(widget);
}

int ErrorBox::run()
{
    // The box with its frame stays within MaxWidth or the screen: the frame is the window
    // manager's, and a few pixels are kept for it.
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, MaxWidth, 480);
    const int width = std::min(MaxWidth, available.width()) - 16;
    setFixedWidth(width);
    // The report gets the height its lines need at the width it has beside the icon. A report longer than half the screen scrolls, so the chooser and the buttons
    // stay on it.
    const QMargins m = layout()->contentsMargins();
    const int textWidth = width - m.left() - m.right() - icon_->sizeHint().width() - top_->spacing();
    text_->setFixedHeight(text_->heightAt(textWidth, available.height() / 2));
    adjustSize();
    // A wrapped label below (the chooser's note) is measured at the box's own width, so no slack
    // opens between the rows.
    if (layout()->hasHeightForWidth())
        resize(width, layout()->totalHeightForWidth(width));
    return exec();
}

#include "moc_ErrorBox.cpp"
