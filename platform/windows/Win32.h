// windows.h as the Windows build uses it: without the min/max macros and the rarely used parts,
// and without the macros that would rename the platform interface's own names (DeleteFile, and
// the code-page tables' AnsiToOem and OemToAnsi).
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#undef DeleteFile
#undef AnsiToOem
#undef OemToAnsi
