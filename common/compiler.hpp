// What C++ leaves to each compiler, spelled once for GCC, Clang and MSVC.
#pragma once

// Keeps a rarely taken path out of its caller, so that the caller's hot path stays small.
#if defined(_MSC_VER) && !defined(__clang__)
#define QUORVANE_NOINLINE __declspec(noinline)
#else
#define QUORVANE_NOINLINE [[gnu::noinline]]
#endif
