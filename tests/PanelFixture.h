#pragma once

#include "MainFrm.h"
#include "PtyBoard.h"

#include <QtTest/QTest>

#include <memory>

// The real window with its port open on a pseudo-terminal board, as the program has it after Load.
struct PanelFixture
{
    PtyBoard board;
    std::unique_ptr<MainFrm> window;

    PanelFixture()
    {
        window = std::make_unique<MainFrm>();
        board.becomePort1Of(*window->MSComm1);
        window->Form_Load();
    }

    // Shows the window and waits until it is the active one; false when it never became so.
    bool showActive()
    {
        window->show();
        window->activateWindow();
        return QTest::qWaitForWindowActive(window.get());
    }

    ~PanelFixture()
    {
        if (window)
            window->close();
    }
};
