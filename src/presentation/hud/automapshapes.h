// The automap's vector shapes: the player arrows and the two key shapes, read at start-up from
// the text lumps GAMEINFO names, and the ten mark graphics; the drawing code draws them.
#pragma once

#include <vector>

#include "framework/utility/vectors.h"

class FScriptScanner;

// One segment of a shape, in map units around the thing it marks, pointing along +x at angle 0.
struct FMapShapeLine
{
	DVector2 a, b;
};
using FMapShape = std::vector<FMapShapeLine>;

struct FAutomapShapes
{
	FMapShape mapArrow, cheatMapArrow, cheatKey, easyKey;
	int markGraphics[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};
extern FAutomapShapes AutomapShapes;

// A shape lump holds at most this many segments; a longer one is a script error.
constexpr size_t MaxShapeLines = 4096;

// Appends the segments of a shape lump's text; script errors name the lump and line.
void AM_ParseShape(FScriptScanner &sc, FMapShape &out);
// Start-up, after GAMEINFO and the textures: the four shapes and the mark graphics. An empty
// arrow is fatal ("No automap arrow defined").
void AM_InitArrowsAndMarks();
// Forgets what AM_InitArrowsAndMarks found, before a restart deletes the textures it names.
void AM_ResetMarkState();
