#pragma once

#include "MainFrm.h"
#include "PanelRun.h"
#include "PtyBoard.h"

#include <QtTest/QTest>

// The real window with its port open on a pseudo-terminal board, as the program has it after Load:
// a run of the panel as the program assembles it.
struct PanelFixture
{
    PtyBoard board;
    PanelRun run{onBoard(board)};
    MainFrm *const window = run.window();

    static PanelRun::Options onBoard(const PtyBoard &board)
    {
        PanelRun::Options options;
        options.port = board.slavePath().toLocal8Bit();
        return options;
    }

    PanelFixture() { run.load(); }

    // Shows the window and waits until it is the active one; false when it never became so.
    bool showActive()
    {
        window->show();
        window->activateWindow();
        return QTest::qWaitForWindowActive(window);
    }

    ~PanelFixture()
    {
        if (run.window())
            run.window()->close();
    }
};
