// stb_sprintf is compiled here and nowhere else. Aligned reads only: its unaligned fast paths
// trip the undefined-behaviour sanitizer. Its signed conversions negate the value before printing
// the digits, which overflows for the most negative number; this unit alone is built with
// wrapping signed arithmetic and without the sanitizer's overflow check (see CMakeLists.txt), so
// that INT_MIN prints as itself and is not reported as a fault of whoever printed it.
#define STB_SPRINTF_IMPLEMENTATION
#define STB_SPRINTF_NOUNALIGNED
#include <stb_sprintf.h>
