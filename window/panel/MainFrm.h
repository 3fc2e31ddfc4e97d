#pragma once

#include "PortName.h"
#include "ReadoutBox.h"

#include <QWidget>
#include <array>
#include <optional>

class ExactTimer;
class LevelBar;
class MSComm;
class PanelEvents;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class SettingsFile;

// The panel's one window. It holds every control and runs the program's seven event handlers,
// each named by its control and event. The handlers of the serial link have files of their own
// here: Form_Load and Form_Unload (PortSetup), Timer1_Timer (SendCycle), MSComm1_OnComm (Readout).
class MainFrm : public QWidget
{
    Q_OBJECT

public:
    explicit MainFrm(QWidget *parent = nullptr);

    // Runs Load; call once, after construction and before the window is first shown. Returns only
    // when the port is open. Port 1's device is resolved once, here: the device given (the
    // command line's, the demo's board), else as resolvePort says.
    void load(const std::optional<QByteArray> &given = std::nullopt);

    // Port 1's device as Load opened it, and where its name came from.
    const PortDevice &port() const { return port_; }

    // Shows the window centred on its screen.
    void showCentred();

    // What happens in this run, for whoever keeps or shows it: the handlers feed it, and every way
    // the run ends ends it (see PanelEvents).
    PanelEvents *events() const { return events_; }

    // The user's settings file, for everything in the run that keeps a setting.
    SettingsFile *settings() const { return settings_; }

    // The controls, by their names. Check1 is indexed 0 to 6 (LED1 to LED7).
    std::array<QCheckBox *, 7> Check1{};
    LevelBar *HScroll1 = nullptr;
    LevelBar *HScroll2 = nullptr;
    QLineEdit *Text3 = nullptr;
    QLineEdit *Text4 = nullptr;
    ReadoutBox *TextIn = nullptr;
    QLabel *Label1 = nullptr;
    QPushButton *Command1 = nullptr;
    ExactTimer *Timer1 = nullptr;
    MSComm *MSComm1 = nullptr;

    // The event handlers.
    void Form_Load();
    void Form_Unload(bool &cancel);
    void Command1_Click();
    void HScroll1_Change();
    void HScroll2_Change();
    void Timer1_Timer();
    void MSComm1_OnComm();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;

private:
    template <void (MainFrm::*Handler)()>
    void dispatch();
    void centreFrame();

    bool centred_ = false;
    PanelEvents *events_ = nullptr;
    SettingsFile *settings_ = nullptr;
    PortDevice port_;
};
