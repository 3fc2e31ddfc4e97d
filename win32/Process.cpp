#include "Platform.h"

#include "MadeRecordFile.h"

#include <QFile>

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace Platform {

void endProcessNow(int status)
{
    removeUnkeptRecordFile();
    std::fflush(stdout);
    std::fflush(stderr);
    // Not ExitProcess: the DLLs' own ends (Qt's) would run.
    ::TerminateProcess(::GetCurrentProcess(), UINT(status));
    std::_Exit(status); // should the termination be under way without having ended this thread
}

// The virtual board, the only child the panel starts, is not built for Windows (virtualBoardRefusal).
TiedChild startTiedChild(const QByteArray &program, const QByteArrayList &, int)
{
    return {0, QByteArray(), QStringLiteral("%1 cannot be started tied to this process on Windows").arg(QFile::decodeName(program))};
}

void stopChild(qint64)
{
}

} // namespace Platform
