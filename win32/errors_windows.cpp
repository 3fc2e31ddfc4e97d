#include "errors_windows.h"

#include "unicode_windows.h"

#include <windows.h>

#include <cstring>

namespace win32 {

namespace {

std::wstring formatMessage(DWORD code, DWORD language)
{
    wchar_t *text = nullptr;
    const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                          nullptr, code, language, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    std::wstring words = length && text ? std::wstring(text, length) : std::wstring();
    if (text)
        ::LocalFree(text);
    return words;
}

} // namespace

std::string systemErrorText(unsigned long code)
{
    // English first, as the Linux side's words are; a system without English messages gives its
    // own language (language 0: the thread's, then the user's, then the system's).
    std::wstring words = formatMessage(code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    if (words.empty())
        words = formatMessage(code, 0);
    // Some messages run over several lines: one line, without the trailing line break.
    std::wstring line;
    for (wchar_t c : words) {
        if (c == L'\r' || c == L'\n')
            c = L' ';
        if (c == L' ' && (line.empty() || line.back() == L' '))
            continue;
        line += c;
    }
    while (!line.empty() && line.back() == L' ')
        line.pop_back();
    words = line;
    if (words.empty())
        return "error " + std::to_string(code);
    return narrow(words);
}

std::string errnoText(int err)
{
#ifdef _MSC_VER
    char words[256];
    return strerror_s(words, sizeof words, err) == 0 ? std::string(words) : "error " + std::to_string(err);
#else
    return std::strerror(err);
#endif
}

} // namespace win32
