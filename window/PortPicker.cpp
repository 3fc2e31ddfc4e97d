/*
 * Shows a modal box with the report and an editable list of the serial devices, and returns the
 * device picked or typed, or nothing if the box is not accepted. Each entry shows a description
 * and carries the device's own name as its data, so a pick leads back to the exact bytes of that
 * name.
 */
#include "PortPicker.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

std::optional<QByteArray> askForPort(const QString &report, const QList<SerialDevice> &devices)
{
    // The box lives on the stack and owns its widgets, so the choice is read out before the
    // function returns.
    QDialog box;
    box.setWindowTitle(QStringLiteral("demopanel"));

    auto *icon = new QLabel(&box);
    const int side = box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box);
    icon->setPixmap(box.style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, &box).pixmap(side, side));
    auto *text = new QLabel(report, &box);
    text->setObjectName(QStringLiteral("report"));
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *chooser = new QComboBox(&box);
    chooser->setObjectName(QStringLiteral("device"));
    chooser->setEditable(true);
    // Typed text is never added as an entry, so the list holds just the devices passed in.
    chooser->setInsertPolicy(QComboBox::NoInsert);
    for (const SerialDevice &d : devices)
        chooser->addItem(describe(d), d.device);
    chooser->lineEdit()->setPlaceholderText(QStringLiteral("/dev/ttyUSB0"));
    chooser->setMinimumContentsLength(40);
    auto *prompt = new QLabel(QStringLiteral("&Serial port 1 is the board's device:"), &box);
    prompt->setBuddy(chooser);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, &box);
    QPushButton *use = buttons->addButton(QStringLiteral("&Use this device"), QDialogButtonBox::AcceptRole);
    use->setDefault(true);
    // The button follows the trimmed text, so spaces alone cannot be accepted. It is also called
    // once by hand, as no change signal comes for the text already there.
    const auto updateUse = [=] { use->setEnabled(!chooser->currentText().trimmed().isEmpty()); };
    QObject::connect(chooser, &QComboBox::currentTextChanged, &box, updateUse);
    updateUse();
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);

    auto *top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addWidget(text, 1);
    auto *layout = new QVBoxLayout(&box);
    layout->addLayout(top);
    layout->addWidget(prompt);
    layout->addWidget(chooser);
    layout->addWidget(buttons);
    chooser->setFocus();

    if (box.exec() != QDialog::Accepted)
        return std::nullopt;
    // A listed device by its own name (bytes as the system gave them); else the text typed in.
    const QString typed = chooser->currentText().trimmed();
    // The search compares the whole text, case included, with the descriptions. Typed text that
    // matches none, such as "/dev/ttyS5 ", is returned as "/dev/ttyS5" in the locale's encoding.
    const int listed = chooser->findText(typed);
    return listed >= 0 ? chooser->itemData(listed).toByteArray() : typed.toLocal8Bit();
}
