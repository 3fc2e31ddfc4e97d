#include "Files.h"

#include "Platform.h"
#include "SeamText.h"
#include "folders_windows.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSysInfo>

#include <windows.h>
#include <aclapi.h>

#include <cwctype>
#include <vector>

namespace Platform {

namespace {

QString shown(const QByteArray &path)
{
    return displayDeviceName(path);
}

qsizetype lastSeparator(const QByteArray &path)
{
    return qMax(path.lastIndexOf('/'), path.lastIndexOf('\\'));
}

// The folder a path is in, as written: up to its last separator ("C:/" for one in a drive's root),
// "." for a bare name.
QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = lastSeparator(path);
    if (slash < 0)
        return path.size() >= 2 && path[1] == ':' ? path.first(2) : QByteArray(".");
    if (slash == 0 || (slash == 2 && path[1] == ':'))
        return path.first(slash + 1);
    return path.first(slash);
}

// What Windows takes for a device or a pipe whatever the folder: the paths into its device
// namespace (\\.\), and the names CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9 (with an
// extension too). They are never opened here: an open of a pipe is a connection to its server.
enum class Special { None, Device, Pipe };

Special specialName(const std::wstring &path)
{
    std::wstring lower;
    for (const wchar_t c : path)
        lower += c == L'/' ? L'\\' : wchar_t(std::towlower(c));
    if (lower.starts_with(L"\\\\.\\pipe\\"))
        return Special::Pipe;
    if (lower.starts_with(L"\\\\.\\"))
        return Special::Device;
    const size_t slash = lower.find_last_of(L"\\:");
    std::wstring name = slash == std::wstring::npos ? lower : lower.substr(slash + 1);
    name = name.substr(0, name.find(L'.'));
    while (!name.empty() && name.back() == L' ')
        name.pop_back();
    for (const wchar_t *device : {L"con", L"prn", L"aux", L"nul", L"conin$", L"conout$"}) {
        if (name == device)
            return Special::Device;
    }
    if (name.size() == 4 && (name.starts_with(L"com") || name.starts_with(L"lpt")) && name[3] >= L'1' && name[3] <= L'9')
        return Special::Device;
    return Special::None;
}

bool absentError(DWORD err)
{
    return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND;
}

// What stands at a path, a link or junction not followed; err the system's error where it could
// not be found out.
FileKind kindAt(const std::wstring &path, DWORD *attributes, DWORD *err)
{
    *err = 0;
    *attributes = INVALID_FILE_ATTRIBUTES;
    switch (specialName(path)) {
    case Special::Pipe: return FileKind::Fifo;
    case Special::Device: return FileKind::Device;
    case Special::None: break;
    }
    *attributes = ::GetFileAttributesW(path.c_str());
    if (*attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD e = ::GetLastError();
        if (!absentError(e))
            *err = e;
        return FileKind::Absent;
    }
    if (*attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return FileKind::Link;
    if (*attributes & FILE_ATTRIBUTE_DIRECTORY)
        return FileKind::Folder;
    if (*attributes & FILE_ATTRIBUTE_DEVICE)
        return FileKind::Device;
    return FileKind::Regular;
}

// A piece of this process's token (its user, the owner its new files get).
std::vector<char> tokenPiece(TOKEN_INFORMATION_CLASS what)
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    DWORD size = 0;
    ::GetTokenInformation(token, what, nullptr, 0, &size);
    std::vector<char> piece(size);
    if (size == 0 || !::GetTokenInformation(token, what, piece.data(), size, &size))
        piece.clear();
    ::CloseHandle(token);
    return piece;
}

// Whether the file is this user's: its owner is the user, or the owner the user's new files get (an
// elevated administrator's go to the Administrators group). A volume that keeps no owners (FAT)
// and an owner that cannot be read count as the user's: the write tells then.
bool ownedByUser(const std::wstring &path)
{
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                                &descriptor) != ERROR_SUCCESS)
        return true;
    const auto freeIt = qScopeGuard([descriptor] { ::LocalFree(descriptor); });
    if (!owner)
        return true;
    const std::vector<char> user = tokenPiece(TokenUser);
    const std::vector<char> newOwner = tokenPiece(TokenOwner);
    return (!user.empty() && ::EqualSid(owner, reinterpret_cast<const TOKEN_USER *>(user.data())->User.Sid))
           || (!newOwner.empty() && ::EqualSid(owner, reinterpret_cast<const TOKEN_OWNER *>(newOwner.data())->Owner));
}

// Whether this process may do what access asks of path (FILE_GENERIC_WRITE of a file,
// FILE_ADD_FILE in a folder) by its security descriptor, as the system's own check tells; 0 when
// it may or the check cannot be made (the write tells then), else the error.
DWORD accessError(const std::wstring &path, DWORD access)
{
    const SECURITY_INFORMATION parts = OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    DWORD size = 0;
    ::GetFileSecurityW(path.c_str(), parts, nullptr, 0, &size);
    std::vector<char> descriptor(size);
    if (size == 0 || !::GetFileSecurityW(path.c_str(), parts, descriptor.data(), size, &size))
        return 0;
    HANDLE token = nullptr;
    HANDLE impersonation = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, &token))
        return 0;
    const auto closeIt = qScopeGuard([&] {
        if (impersonation)
            ::CloseHandle(impersonation);
        ::CloseHandle(token);
    });
    if (!::DuplicateToken(token, SecurityImpersonation, &impersonation))
        return 0;
    GENERIC_MAPPING mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
    ::MapGenericMask(&access, &mapping);
    PRIVILEGE_SET privileges{};
    DWORD privilegesSize = sizeof privileges;
    DWORD granted = 0;
    BOOL allowed = FALSE;
    if (!::AccessCheck(descriptor.data(), impersonation, access, &mapping, &privileges, &privilegesSize, &granted, &allowed))
        return 0;
    return allowed ? 0 : ERROR_ACCESS_DENIED;
}

QString cannotMakeIn(const QByteArray &folder, DWORD err)
{
    return QStringLiteral("nothing can be made in %1 (%2)").arg(shown(folder), errorText(int(err)));
}

// Why nothing can be made in the folder (missing, not a folder, not writable), or nothing.
QString folderProblem(const QByteArray &folder)
{
    const std::wstring wide = SeamText::widePath(folder);
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return cannotMakeIn(folder, ::GetLastError());
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return QStringLiteral("%1 is not a folder").arg(shown(folder));
    if (const DWORD err = accessError(wide, FILE_ADD_FILE))
        return cannotMakeIn(folder, err);
    return QString();
}

bool writeAll(HANDLE file, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        DWORD wrote = 0;
        if (!::WriteFile(file, bytes.constData() + done, DWORD(bytes.size() - done), &wrote, nullptr))
            return false;
        if (wrote == 0) {
            ::SetLastError(ERROR_DISK_FULL);
            return false;
        }
        done += wrote;
    }
    return true;
}

} // namespace

std::optional<QByteArray> configFolder()
{
    const win32::Folder data = win32::applicationData();
    if (!data.problem.empty())
        return std::nullopt;
    QString path = QString::fromStdString(data.path);
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QFile::encodeName(path);
}

QString configFolderInWords()
{
    return QStringLiteral("%APPDATA%");
}

SmallFile readSmallFile(const QByteArray &path, qsizetype most)
{
    SmallFile file;
    const auto fail = [&](DWORD err) {
        file.outcome = SmallFile::Outcome::Failed;
        file.error = int(err);
        return file;
    };
    const auto tooLarge = [&](qint64 size) {
        file.outcome = SmallFile::Outcome::TooLarge;
        file.size = size;
        return file;
    };
    const std::wstring wide = SeamText::widePath(path);
    if (specialName(wide) != Special::None) {
        file.outcome = SmallFile::Outcome::NotRegular;
        return file;
    }
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD err = ::GetLastError();
        return absentError(err) ? file : fail(err);
    }
    file.outcome = SmallFile::Outcome::NotRegular;
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))
        return file;
    // A link is followed, as on Linux.
    HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD err = ::GetLastError();
        if (absentError(err)) {
            file.outcome = SmallFile::Outcome::Absent;
            return file;
        }
        return fail(err);
    }
    const auto closeIt = qScopeGuard([h] { ::CloseHandle(h); });
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(h) != FILE_TYPE_DISK || !::GetFileInformationByHandle(h, &info)
        || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return file;
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(h, &size))
        return fail(::GetLastError());
    if (size.QuadPart > most)
        return tooLarge(size.QuadPart);
    QByteArray bytes(most + 1, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < bytes.size()) {
        DWORD n = 0;
        if (!::ReadFile(h, bytes.data() + got, DWORD(bytes.size() - got), &n, nullptr))
            return fail(::GetLastError());
        if (n == 0)
            break;
        got += n;
    }
    if (got > most) // it grew after the check
        return tooLarge(got);
    bytes.truncate(got);
    file.outcome = SmallFile::Outcome::Read;
    file.bytes = bytes;
    return file;
}

namespace {

// What stands at the path (kind), and why a replace may not go over it, or nothing: the rule
// (replaceRefusal), and a file made read-only stays as it is.
QString replaceStop(const std::wstring &wide, Owners owners, FileKind &kind)
{
    DWORD attributes = 0;
    DWORD err = 0;
    kind = kindAt(wide, &attributes, &err);
    if (err)
        return errorText(int(err));
    if (kind == FileKind::Absent)
        return QString();
    if (const QString why = replaceRefusal(kind, kind == FileKind::Regular && ownedByUser(wide), owners); !why.isEmpty())
        return why;
    if (attributes & FILE_ATTRIBUTE_READONLY)
        return errorText(ERROR_ACCESS_DENIED);
    return QString();
}

} // namespace

QString replaceProblem(const QByteArray &path, Owners owners)
{
    const std::wstring wide = SeamText::widePath(path);
    FileKind kind = FileKind::Absent;
    if (const QString why = replaceStop(wide, owners, kind); !why.isEmpty())
        return why;
    if (kind != FileKind::Absent) {
        if (const DWORD denied = accessError(wide, FILE_GENERIC_WRITE))
            return errorText(int(denied));
        return folderProblem(folderOf(path));
    }
    // The folders on the way that are missing are made: the nearest one there must be a folder
    // this process can make one in.
    for (QByteArray folder = folderOf(path);; folder = folderOf(folder)) {
        if (::GetFileAttributesW(SeamText::widePath(folder).c_str()) != INVALID_FILE_ATTRIBUTES)
            return folderProblem(folder);
        if (folder == folderOf(folder))
            return QString(); // nothing exists up to the root; let the write say
    }
}

QString makeFolders(const QByteArray &path)
{
    const std::wstring wide = SeamText::widePath(path);
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
        return attributes & FILE_ATTRIBUTE_DIRECTORY ? QString() : QStringLiteral("%1 is not a folder").arg(shown(path));
    if (const DWORD err = ::GetLastError(); !absentError(err))
        return QStringLiteral("%1 cannot be reached (%2)").arg(shown(path), errorText(int(err)));
    const QByteArray parent = folderOf(path);
    if (parent != path) {
        if (const QString why = makeFolders(parent); !why.isEmpty())
            return why;
    }
    // The profile's folders are the user's alone already: a new folder takes their permissions.
    if (!::CreateDirectoryW(wide.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
        return cannotMakeIn(parent, ::GetLastError());
    return QString();
}

QString replaceFile(const QByteArray &path, const QByteArray &bytes, Owners owners)
{
    const std::wstring wide = SeamText::widePath(path);
    FileKind kind = FileKind::Absent;
    if (const QString why = replaceStop(wide, owners, kind); !why.isEmpty())
        return why;
    const bool exists = kind != FileKind::Absent;

    // The new file, made beside it under a name no other file has: it is never one that is there.
    const QByteArray folder = folderOf(path);
    const QByteArray base = path.mid(lastSeparator(path) + 1);
    std::wstring temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; file == INVALID_HANDLE_VALUE && attempt < 16; ++attempt) {
        const QByteArray name = folder + "/." + base + '.' + QByteArray::number(QRandomGenerator::global()->generate64() & 0xffffffffffULL, 36);
        temporary = SeamText::widePath(name);
        file = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) {
            const DWORD e = ::GetLastError();
            return e == ERROR_ACCESS_DENIED || e == ERROR_WRITE_PROTECT ? cannotMakeIn(folder, e) : errorText(int(e));
        }
    }
    if (file == INVALID_HANDLE_VALUE)
        return errorText(ERROR_FILE_EXISTS);
    bool written = writeAll(file, bytes);
    DWORD err = written ? 0 : ::GetLastError();
    if (!::CloseHandle(file) && written) {
        written = false;
        err = ::GetLastError();
    }
    // No flush to the disk: the replace alone makes the change whole for every reader, as on
    // Linux. Over a file that is there, ReplaceFile keeps its attributes and permissions; where
    // none is, a move that replaces nothing, so that a file put there meanwhile stays.
    if (written) {
        const BOOL moved = exists ? ::ReplaceFileW(wide.c_str(), temporary.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
                                  : ::MoveFileExW(temporary.c_str(), wide.c_str(), 0);
        if (moved)
            return QString();
        err = ::GetLastError();
    }
    ::DeleteFileW(temporary.c_str());
    return errorText(int(err));
}

// The lock file is held open for as long as the lock is held, shared for reading only, and goes
// with its handle (FILE_FLAG_DELETE_ON_CLOSE): a program that ends leaves none, and one that is
// there cannot be deleted while its holder has it open.
struct FileLock::Held
{
    HANDLE file = INVALID_HANDLE_VALUE;
};

FileLock::FileLock(const QByteArray &path) : path_(path)
{
    const std::wstring wide = SeamText::widePath(path_);
    if (specialName(wide) != Special::None) {
        why_ = QStringLiteral("its lock file %1 cannot be made (it is a device's name)").arg(shown(path_));
        return;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            // QLockFile's first lines: the holder's process id, program and host.
            const QByteArray text = QByteArray::number(qulonglong(::GetCurrentProcessId())) + '\n'
                                    + QFile::encodeName(QCoreApplication::applicationName()) + '\n'
                                    + QSysInfo::machineHostName().toUtf8() + '\n';
            if (writeAll(file, text)) {
                held_ = std::make_unique<Held>(Held{file});
                return;
            }
            why_ = QStringLiteral("its lock file %1 cannot be written (%2)").arg(shown(path_), errorText(int(::GetLastError())));
            ::CloseHandle(file);
            return;
        }
        const DWORD err = ::GetLastError();
        if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) {
            why_ = err == ERROR_ACCESS_DENIED || err == ERROR_WRITE_PROTECT
                       ? cannotMakeIn(folderOf(path_), err)
                       : QStringLiteral("its lock file %1 cannot be made (%2)").arg(shown(path_), errorText(int(err)));
            return;
        }
        if (!takeOverStale())
            return;
    }
    busy_ = true;
    why_ = QStringLiteral("its lock file %1 is taken by another program").arg(shown(path_));
}

FileLock::~FileLock()
{
    if (held_)
        ::CloseHandle(held_->file); // which removes it
}

// A lock file that can be deleted is held by no one: its holder keeps it open and lets no one
// delete it. True when it was stale and is gone now (or went meanwhile); false with why_ set when
// it stays.
bool FileLock::takeOverStale()
{
    const std::wstring wide = SeamText::widePath(path_);
    DWORD attributes = 0;
    DWORD err = 0;
    const FileKind kind = kindAt(wide, &attributes, &err);
    busy_ = true;
    if (err) {
        why_ = QStringLiteral("its lock file %1 cannot be checked (%2)").arg(shown(path_), errorText(int(err)));
        return false;
    }
    if (kind == FileKind::Absent)
        return true;
    if (kind != FileKind::Regular) {
        why_ = QStringLiteral("its lock file %1 is not a regular file; remove it").arg(shown(path_));
        return false;
    }
    if (::DeleteFileW(wide.c_str())) {
        busy_ = false;
        return true;
    }
    err = ::GetLastError();
    if (absentError(err)) {
        busy_ = false;
        return true;
    }
    why_ = err == ERROR_SHARING_VIOLATION
               ? QStringLiteral("its lock file %1 is held by another program").arg(shown(path_))
               : QStringLiteral("its lock file %1 cannot be taken over (%2)").arg(shown(path_), errorText(int(err)));
    return false;
}

} // namespace Platform
