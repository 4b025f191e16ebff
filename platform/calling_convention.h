// How the synthesizer's entry points are called and exported.
//
// On 32-bit Windows the library uses the stdcall convention; everywhere else
// the platform's C convention applies. The names stay undecorated on every
// platform (the Windows build links the library with --kill-at).
#pragma once

#if defined(_WIN32) && !defined(_WIN64)
#define MURLANE_MBR_CALL __stdcall
#else
#define MURLANE_MBR_CALL
#endif

#if defined(_WIN32)
#define MURLANE_MBR_EXPORT __declspec(dllexport)
#else
#define MURLANE_MBR_EXPORT __attribute__((visibility("default")))
#endif
