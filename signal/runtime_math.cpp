#include "signal/runtime_math.h"

// Out of line so that the x87 register stack is empty on entry and the
// temporaries these sequences push always have room.

namespace sonavel::x87 {

__attribute__((noinline)) long double Ln(long double x) {
  long double r;
  asm("fldln2\n\t"
      "fxch %%st(1)\n\t"
      "fyl2x"
      : "=t"(r)
      : "0"(x));
  return r;
}

__attribute__((noinline)) long double Exp(long double x) {
  long double r;
  // t = x·log2 e = n + f with n = round(t), |f| <= 1/2; e^x = 2^f · 2^n.
  asm("fldl2e\n\t"
      "fmulp %%st, %%st(1)\n\t"  // t
      "fld %%st(0)\n\t"          // t, t
      "frndint\n\t"              // n, t
      "fxch %%st(1)\n\t"         // t, n
      "fsub %%st(1), %%st\n\t"   // f, n
      "f2xm1\n\t"                // 2^f - 1, n
      "fld1\n\t"                 // 1, 2^f - 1, n
      "faddp %%st, %%st(1)\n\t"  // 2^f, n
      "fscale\n\t"               // 2^f · 2^n, n
      "fstp %%st(1)"             // result
      : "=t"(r)
      : "0"(x));
  return r;
}

}  // namespace sonavel::x87
