/*
 * Puts an editable list of the serial devices below the error report, runs the box modally and
 * turns what was picked or typed into device bytes. Each list entry shows a description but
 * carries the device's own name as its data; the preselection and the result both go through that
 * data, so the description can be worded freely.
 */
#include "PortPicker.h"

#include "ErrorBox.h"
#include "Platform.h"
#include "PortName.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

std::optional<QByteArray> askForPort(const QString &report, const QList<SerialDevice> &devices,
                                     const QByteArray &chosenBefore, const QString &note)
{
    ErrorBox box(report);

    auto *chooser = new QComboBox(&box);
    chooser->setObjectName(QStringLiteral("device"));
    chooser->setEditable(true);
    chooser->setInsertPolicy(QComboBox::NoInsert);
    for (const SerialDevice &d : devices)
        chooser->addItem(describe(d), d.device);
    chooser->lineEdit()->setPlaceholderText(QString::fromUtf8(Platform::exampleSerialDevice()));
    // Long by-id names must not widen the box: the chooser takes the box's width.
    chooser->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    chooser->setMinimumContentsLength(20);
    // Adding the first entry to an empty combo box makes it current. When chosenBefore is not
    // listed, setEditText therefore replaces that entry's text, and with an empty chosenBefore it
    // clears the field so that the placeholder shows and no device is offered as if chosen.
    const int listed = chooser->findData(chosenBefore);
    if (listed >= 0)
        chooser->setCurrentIndex(listed);
    else
        chooser->setEditText(QString::fromLocal8Bit(chosenBefore));
    auto *prompt = new QLabel(QStringLiteral("&Serial port 1 is the board's device:"), &box);
    prompt->setBuddy(chooser);
    box.addBelow(prompt);
    box.addBelow(chooser);
    if (!note.isEmpty()) {
        auto *noteLabel = new QLabel(note, &box);
        noteLabel->setObjectName(QStringLiteral("note"));
        noteLabel->setWordWrap(true);
        box.addBelow(noteLabel);
    }

    QPushButton *use = box.buttons()->addButton(QStringLiteral("&Use this device"), QDialogButtonBox::AcceptRole);
    use->setDefault(true);
    // A field of blanks only counts as empty. The call after the connection is needed because the
    // text was set before it, so no signal has reached the button yet.
    const auto updateUse = [=] { use->setEnabled(!chooser->currentText().trimmed().isEmpty()); };
    QObject::connect(chooser, &QComboBox::currentTextChanged, &box, updateUse);
    updateUse();
    chooser->setFocus();

    if (box.run() != QDialog::Accepted)
        return std::nullopt;
    // A listed device by its own name (bytes as the system gave them); else the text typed in.
    const QString typed = chooser->currentText().trimmed();
    const int index = chooser->findText(typed);
    return index >= 0 ? chooser->itemData(index).toByteArray() : typed.toLocal8Bit();
}
