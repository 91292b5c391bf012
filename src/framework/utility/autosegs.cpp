// Bounds of the six registration sections. The linker defines __start_/__stop_ symbols for every
// section whose name is a C identifier; the placeholder below guarantees each section exists.
#include "framework/utility/autosegs.h"

#define TX_DEFINE_SEGMENT(seg, var)                                                                          \
	extern "C" void *const __start_##seg[] __attribute__((weak));                                            \
	extern "C" void *const __stop_##seg[] __attribute__((weak));                                             \
	TX_REGISTER_IN(seg, 0);                                                                                  \
	const AutoSegs::Segment AutoSegs::var = {__start_##seg, __stop_##seg};

TX_DEFINE_SEGMENT(vreg, CVarDecl)
TX_DEFINE_SEGMENT(creg, TypeInfos)
TX_DEFINE_SEGMENT(freg, ClassFields)
TX_DEFINE_SEGMENT(areg, ActionFunctons)
TX_DEFINE_SEGMENT(yreg, MapInfoOptions)
TX_DEFINE_SEGMENT(greg, Properties)

int AutoSegs::Segment::Count() const
{
	int n = 0;
	for (auto p = Begin; p < End; ++p)
	{
		if ((uintptr_t)*p > 0xFFFF) n++;
	}
	return n;
}
