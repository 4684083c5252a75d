// windows.h as the Windows build uses it: without the min/max macros and the rarely used parts,
// and without the DeleteFile macro, which would rename the platform interface's own DeleteFile.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#undef DeleteFile
