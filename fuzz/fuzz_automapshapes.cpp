// libFuzzer harness for the automap's shape lumps: add-ons ship them, so no text may crash the
// reader, make it keep a number that is not finite or read past its bound of segments.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "framework/utility/engineerrors.h"
#include "framework/utility/scanner.h"
#include "presentation/hud/automapshapes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	FScriptScanner sc;
	sc.OpenMem("automap/fuzz.txt", reinterpret_cast<const char *>(data), size);
	FMapShape shape;
	try
	{
		AM_ParseShape(sc, shape);
	}
	catch (const CRecoverableError &)
	{
	}
	if (shape.size() > MaxShapeLines) abort();
	for (const FMapShapeLine &line : shape)
		if (!std::isfinite(line.a.X) || !std::isfinite(line.a.Y) || !std::isfinite(line.b.X) ||
		    !std::isfinite(line.b.Y))
			abort();
	return 0;
}
