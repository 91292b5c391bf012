// Reading the shape lumps: "(x, y), (x, y)" per segment, in units of 18 map units, with a bound
// on their length and on the numbers they may hold.
#include "presentation/hud/automapshapes.h"

#include <cmath>

#include "framework/filesystem/filesystem.h"
#include "framework/filesystem/textlumps.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/scanner.h"
#include "framework/utility/services/textureservice.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"

// Turns the text lumps named in the game's settings into lists of line segments, kept in one
// global record beside the ten mark graphics. AM_InitArrowsAndMarks empties the four lists first,
// because AM_ParseShape appends and a second run would otherwise double the shapes.
// AM_ResetMarkState puts a fresh record in place.
FAutomapShapes AutomapShapes;

namespace
{
	double ShapeNumber(FScriptScanner &sc)
	{
		sc.MustGetFloat();
		// Checked after the scaling: a number near the largest double is finite only before it.
		const double scaled = sc.Float * 18.0;
		if (!std::isfinite(scaled)) sc.ScriptError("Automap shape coordinates must be finite numbers");
		return scaled;
	}
	// "(1, 0.5)" gives {18, 9}.
	DVector2 ShapePoint(FScriptScanner &sc)
	{
		sc.MustGetToken('(');
		const double x = ShapeNumber(sc);
		sc.MustGetToken(',');
		const double y = ShapeNumber(sc);
		sc.MustGetToken(')');
		return {x, y};
	}

	void LoadShape(const FString &name, FMapShape &out)
	{
		const int lump = fileSystem.CheckNumForFullName(name.GetText(), true);
		// A missing lump leaves the shape empty without a message; AM_InitArrowsAndMarks makes
		// that fatal for mapArrow alone.
		if (lump < 0) return;
		FScriptScanner sc;
		OpenScannerLumpNum(sc, lump);
		AM_ParseShape(sc, out);
	}
} // namespace

void AM_ParseShape(FScriptScanner &sc, FMapShape &out)
{
	sc.SetCMode(true);
	size_t count = 0;
	while (sc.CheckToken('('))
	{
		// CheckToken has consumed the bracket that ShapePoint demands for itself, so it is put
		// back.
		sc.UnGet();
		if (++count > MaxShapeLines)
			sc.ScriptError("An automap shape has at most %zu segments", MaxShapeLines);
		FMapShapeLine line;
		line.a = ShapePoint(sc);
		sc.MustGetToken(',');
		line.b = ShapePoint(sc);
		out.push_back(line);
	}
	// The loop also stops at a stray token, so a token left here means bad text and not the end of
	// the lump.
	if (sc.GetToken()) sc.ScriptError("Expected '(' to begin an automap shape segment");
}

void AM_InitArrowsAndMarks()
{
	AutomapShapes.mapArrow.clear();
	AutomapShapes.cheatMapArrow.clear();
	AutomapShapes.cheatKey.clear();
	AutomapShapes.easyKey.clear();
	if (!gameinfo.mapArrow.IsEmpty()) LoadShape(gameinfo.mapArrow, AutomapShapes.mapArrow);
	if (!gameinfo.cheatMapArrow.IsEmpty()) LoadShape(gameinfo.cheatMapArrow, AutomapShapes.cheatMapArrow);
	LoadShape(gameinfo.cheatKey, AutomapShapes.cheatKey);
	LoadShape(gameinfo.easyKey, AutomapShapes.easyKey);
	if (AutomapShapes.mapArrow.empty()) ThrowFatalError("No automap arrow defined");
	for (int i = 0; i < 10; i++)
	{
		char name[9];
		snprintf(name, sizeof(name), "AMMNUM%d", i);
		AutomapShapes.markGraphics[i] = TextureService->CheckForTexture(name, 8, 1);
	}
}

void AM_ResetMarkState()
{
	AutomapShapes = FAutomapShapes();
}
