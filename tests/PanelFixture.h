#pragma once

#include "MainFrm.h"
#include "PtyBoard.h"

#include <memory>

// The real window with its port open on a pseudo-terminal board, as the program has it after Load.
struct PanelFixture
{
    PtyBoard board;
    std::unique_ptr<MainFrm> window;

    PanelFixture()
    {
        board.becomePort1();
        window = std::make_unique<MainFrm>();
        window->Form_Load();
    }

    ~PanelFixture()
    {
        if (window)
            window->close();
    }
};
