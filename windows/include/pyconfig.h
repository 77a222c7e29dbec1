/* The configuration CPython 3.12's public headers read, for a module that the 64-bit Windows
 * interpreter (python312.dll, built with MSVC) loads, compiled here by GCC or Clang for
 * x86_64-w64-mingw32. It holds only what those headers test; every value is a fact of that
 * platform or of that interpreter's build, and a wrong one would change the layout or the linkage
 * of what the module shares with the interpreter. The interpreter's own build writes many more
 * (what the C library offers, how the interpreter itself is built): the public headers read none
 * of them. */
#ifndef QUORVANE_WINDOWS_PYCONFIG_H
#define QUORVANE_WINDOWS_PYCONFIG_H

#if !defined(_WIN64) || !defined(__x86_64__)
#error "this configuration is for Windows x86-64, compiled by GCC or Clang"
#endif

/* Windows, 64-bit: the headers declare the Windows-only API (PyErr_SetFromWindowsErr, ...). */
#define MS_WINDOWS
#define MS_WIN64

/* Windows' LLP64 model: `long` stays 32 bits while pointers and sizes have 64. The pointer size
 * decides the objects' header (a 64-bit reference count whose low half marks immortal objects)
 * and gives Py_ssize_t and Py_hash_t their 64 bits; the headers check LONG_BIT against the size of
 * `long`. A 16-bit wchar_t is Windows' UTF-16 unit. The compiler must agree with every size. */
#define SIZEOF_INT 4
#define SIZEOF_LONG 4
#define SIZEOF_LONG_LONG 8
#define SIZEOF_VOID_P 8
#define SIZEOF_SIZE_T 8
#define SIZEOF_WCHAR_T 2

#if __SIZEOF_INT__ != SIZEOF_INT || __SIZEOF_LONG__ != SIZEOF_LONG || __SIZEOF_LONG_LONG__ != SIZEOF_LONG_LONG || \
    __SIZEOF_POINTER__ != SIZEOF_VOID_P || __SIZEOF_SIZE_T__ != SIZEOF_SIZE_T || __SIZEOF_WCHAR_T__ != SIZEOF_WCHAR_T
#error "the compiler's type sizes are not those of Windows x86-64"
#endif

/* The interpreter is a DLL: its functions and data are declared __declspec(dllimport), and a
 * module's PyInit_ function __declspec(dllexport), the one name the module exports. */
#define Py_ENABLE_SHARED 1
#define HAVE_DECLSPEC_DLL

/* Windows' own threads, not POSIX threads: a thread-specific storage key (Py_tss_t) is a DWORD. */
#define NT_THREADS

/* Features of the python.org build that change what the headers declare: the wchar_t conversions
 * (PyUnicode_FromWideChar, ...), docstrings kept by PyDoc_STR, and pymalloc among the allocator
 * names (PyMemAllocatorName). */
#define HAVE_WCHAR_H
#define WITH_DOC_STRINGS 1
#define WITH_PYMALLOC 1

#endif /* QUORVANE_WINDOWS_PYCONFIG_H */
