// stb_sprintf is compiled here and nowhere else. Aligned reads only: its unaligned fast paths
// trip the undefined-behaviour sanitizer. Its signed conversions negate the value before printing
// the digits, which overflows for the most negative number although the digits come out right;
// this unit alone is built without the sanitizer's overflow check (see CMakeLists.txt), so that
// printing INT_MIN is not reported as a fault of whoever printed it.
#define STB_SPRINTF_IMPLEMENTATION
#define STB_SPRINTF_NOUNALIGNED
#include <stb_sprintf.h>
