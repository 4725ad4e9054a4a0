// The Windows syntax check's proof of itself: a Windows-only branch that the Linux build never
// compiles. As it stands it compiles as for Windows; with SYNTAX_FIXTURE_TYPO it holds a typo that
// the check must refuse, naming it.
#include <QString>

#ifndef Q_OS_WIN
#error "the Windows syntax check compiles as for Windows"
#endif

#include <windows.h>

QString moduleFolder()
{
    wchar_t path[MAX_PATH] = {};
#ifdef SYNTAX_FIXTURE_TYPO
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PAHT);
#else
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
#endif
    return QString::fromWCharArray(path, int(length));
}
