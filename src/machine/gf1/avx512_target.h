// The processor target of the AVX-512 mixing code (VBMI's byte permute included), and the
// warnings to hold off around it: g++ 12 takes the undefined source operand inside its own
// AVX-512 intrinsics for an uninitialised read (its bug 105593).
#pragma once

#define VESKA_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi")))

#if defined(__GNUC__) && !defined(__clang__)
#define VESKA_AVX512_WARNINGS_OFF                                                      \
  _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wuninitialized\"") \
      _Pragma("GCC diagnostic ignored \"-Wmaybe-uninitialized\"")
#define VESKA_AVX512_WARNINGS_ON _Pragma("GCC diagnostic pop")
#else
#define VESKA_AVX512_WARNINGS_OFF
#define VESKA_AVX512_WARNINGS_ON
#endif
