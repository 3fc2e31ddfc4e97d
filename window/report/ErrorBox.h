#pragma once

#include <QDialog>

class QDialogButtonBox;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class ReportText;

// The program's error box: the error icon and the report, wrapped, in a box no wider than 600
// pixels or the screen, whichever is less, whatever the report holds. The title is the program's
// name, so the text does not repeat it. Below the report the box holds whatever the caller adds,
// then its buttons (Close to begin with).
class ErrorBox : public QDialog
{
    Q_OBJECT

public:
    static constexpr int MaxWidth = 600;

    explicit ErrorBox(const QString &report, QWidget *parent = nullptr);

    // Adds a widget below the report.
    void addBelow(QWidget *widget);
    QDialogButtonBox *buttons() const { return buttons_; }

    // Sizes the box to its screen and shows it modally; the dialog's result.
    int run();

private:
    QLabel *icon_;
    QHBoxLayout *top_;
    ReportText *text_;
    QVBoxLayout *below_;
    QDialogButtonBox *buttons_;
};
