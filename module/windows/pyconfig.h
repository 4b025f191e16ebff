// The interpreter's build settings for 32-bit Windows (Python 2.7 and 3 as
// their installers ship them: a shared python27.dll or python3X.dll, UCS-2
// unicode or a 16-bit wchar_t, threads), for building the module with
// mingw-w64 against the headers of a POSIX installation, whose own
// pyconfig.h describes that other system. Only what the headers the module
// includes read is set; Python.h has read patchlevel.h before this.
#pragma once

#include <basetsd.h>  // ssize_t, as mingw-w64 defines it
#include <io.h>

#define MS_WIN32
#define MS_WINDOWS
#define NT_THREADS
#define WITH_THREAD
#define WITH_DOC_STRINGS 1
#define Py_ENABLE_SHARED 1
#define HAVE_DECLSPEC_DLL
#if PY_MAJOR_VERSION < 3
#define Py_USING_UNICODE
#else
#define HAVE_MBCS
#endif
#define Py_UNICODE_SIZE 2
#define HAVE_USABLE_WCHAR_T
#define PY_UNICODE_TYPE wchar_t

#define HAVE_STDARG_PROTOTYPES
#define HAVE_PROTOTYPES
#define HAVE_STDDEF_H 1
#define HAVE_STDLIB_H 1
#define HAVE_SYS_STAT_H 1
#define HAVE_SYS_TYPES_H 1
#define HAVE_UINTPTR_T 1
#define HAVE_STDINT_H 1
#define HAVE_LONG_LONG 1
#define PY_LONG_LONG long long
#define PY_LLONG_MIN LLONG_MIN
#define PY_LLONG_MAX LLONG_MAX
#define PY_ULLONG_MAX ULLONG_MAX

#define SIZEOF_SHORT 2
#define SIZEOF_INT 4
#define SIZEOF_LONG 4
#define SIZEOF_LONG_LONG 8
#define SIZEOF_VOID_P 4
#define SIZEOF_SIZE_T 4
#define SIZEOF_TIME_T 8
#define SIZEOF_OFF_T 4
#define SIZEOF_FPOS_T 8
#define SIZEOF_WCHAR_T 2
#define SIZEOF_FLOAT 4
#define SIZEOF_DOUBLE 8
#define SIZEOF_PID_T SIZEOF_INT
#define SIZEOF__BOOL 1

typedef int pid_t;
#define HAVE_SSIZE_T 1
