// How the synthesizer's entry points are called and exported.
//
// On 32-bit Windows the library uses the stdcall convention; everywhere else
// the platform's C convention applies. What a library exports is its export
// list's business (a version script, or a .def file linked with --kill-at
// so that the names carry no @N), so on Windows the code marks nothing.
#pragma once

#if defined(_WIN32) && !defined(_WIN64)
#define MURLANE_MBR_CALL __stdcall
#else
#define MURLANE_MBR_CALL
#endif

#if defined(_WIN32)
#define MURLANE_MBR_EXPORT
#else
#define MURLANE_MBR_EXPORT __attribute__((visibility("default")))
#endif
