/*
 * Finds the demoboard program, runs it as a child tied to the panel and takes its first output
 * line as the device path. A failure leaves the port empty and puts the reason in error.
 */
#include "DemoBoard.h"

#include "Platform.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString boardProgram()
{
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/demoboard");
    if (QFileInfo(beside).isExecutable())
        return beside;
    return QStandardPaths::findExecutable(QStringLiteral("demoboard"));
}

} // namespace

DemoBoard startDemoBoard(int timeoutMs)
{
    const QString program = boardProgram();
    if (program.isEmpty())
        return {{}, QStringLiteral("cannot start the virtual board: demoboard is not installed beside demopanel or on the PATH")};
    // The board's first line is its device; it prints it once the pair is made.
    const Platform::TiedChild board = Platform::startTiedChild(QFile::encodeName(program), {"--rate=10"}, timeoutMs);
    if (!board.error.isEmpty())
        return {{}, QStringLiteral("cannot start the virtual board: %1").arg(board.error)};
    // A device path here is absolute, so a line without a leading slash counts as no device. The
    // child is stopped at this point because the result carries no id to stop it by later.
    if (board.firstLine.isEmpty() || !board.firstLine.startsWith('/')) {
        Platform::stopChild(board.id);
        return {{}, QStringLiteral("the virtual board %1 did not start (it said nothing on its standard output)").arg(program)};
    }
    return {board.firstLine, QString()};
}
