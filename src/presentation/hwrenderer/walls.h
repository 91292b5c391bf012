// HWWallPiece: one drawn part of a seg (upper, middle or lower) with its corner heights, texture
// coordinates and light, made by the BSP walk's wall processing and filed into a draw list.
#pragma once

#include <cstdint>

#include "simulation/records/mapgeometry.h"

class FGameTexture;
class FRenderState;
class HWDrawInfo;
struct F3DFloor;
struct AtlasTile;
struct FlatVertex;

// A surface's vertices take the lightmap place of their points on the tile (its page and its
// coordinates on a page of `pageSize` texels), each point's projection kept inside the tile.
// Whether the program renders into `texture` (a camera or script canvas): the device stores such
// pictures upside down, so the world's texture rows run up them.
bool HW_IsCanvasTexture(const FGameTexture *texture);
void HW_SetLightmapCoords(const AtlasTile &tile, int pageSize, FlatVertex *vertices, int count);

// What wall processing files its pieces into: the level and the view with its light mode.
struct HWWallTarget
{
	FLevelLocals *level = nullptr;
	HWDrawInfo *drawInfo = nullptr;
	int lightMode = 0;
};

struct HWWallPiece
{
	enum EPart : uint8_t
	{
		PartUpper,
		PartMiddle,
		PartLower,
	};

	// How the texture is sampled and what the piece stands between.
	enum EFlags : uint16_t
	{
		ClampX = 0x1,      // the texture spans the piece exactly across: sampled clamped
		ClampY = 0x2,      // the texture spans it exactly up and down, or does not wrap
		SkyCut = 0x4,      // a sky strip cut at a closed back sector's plane
		SameSector = 0x40, // the seg has one sector on both sides
		Flipped = 0x100,   // the texture is upside down (a negative vertical scale)
	};

	// Processes a seg seen from `front` with `back` behind it (null for a one-sided line): every
	// part with a texture and a height is queued on the target's view.
	static void BuildFromSeg(HWWallTarget &target, FRenderState &state, Seg *seg, Sector *front,
	                         Sector *back);
	// A line with a sector behind it but marked neither two-sided nor a 3D middle, and no portal
	// of its own seen from this side, is a solid wall on both sides: each side is drawn as a
	// one-sided line's (a mirror's too).
	static bool DrawnSolid(const Line *line, bool isFront);
	// Whether mirror lines open a mirror view in `level`: the player may turn them off, and so
	// may the map's own fixes; otherwise they are plain walls.
	static bool MirrorsShown(const FLevelLocals *level);
	// Where a hacked floor rises around the eye, the step from `front`'s floor up to `back`'s is
	// filled with the front floor's flat, as the column renderer flooded it.
	static void BuildLowerFill(HWWallTarget &target, FRenderState &state, Seg *seg, Sector *front,
	                           Sector *back);
	// Moves the texture coordinates by whole textures so that they start near 0, and marks the
	// piece clamped where the texture then spans it exactly; `scaleY` is the part's vertical scale.
	void RebaseTexCoords(double scaleY);
	// Draws the piece with its texture and light through the render state, cut to its light
	// band's planes when it has them.
	void Draw(HWDrawInfo *di, FRenderState &state) const;
	// The part of Draw that a band's planes cut.
	void DrawSurface(HWDrawInfo *di, FRenderState &state) const;
	// Draws a fog edge in its fog's colour, as thick as the fog over the eye's distance to it.
	void DrawFogEdge(HWDrawInfo *di, FRenderState &state) const;
	// Draws an untextured piece, a fog volume's side, in its light colour.
	void DrawUntextured(HWDrawInfo *di, FRenderState &state) const;
	// Draws a mirror's reflective sheen over it, when the sheen picture exists.
	void DrawMirrorSheen(HWDrawInfo *di, FRenderState &state) const;
	// The side part's colours, or its sector's wall colours, with the gradient between them,
	// into the render state.
	void SetSurfaceColors(FRenderState &state) const;
	// The lightmap tile of the level's mesh this piece shows, null when it has none.
	const AtlasTile *LightmapTile(const HWDrawInfo *di) const;
	// The piece's outline as one fan of its four corners, untextured: what a portal's stencil
	// and a level-mesh portal surface's occlusion query draw.
	void PrepareVertices(FRenderState &state);
	void IssueDraw(FRenderState &state) const;
	// The four corners of that outline written to the render state's vertices; the first's index.
	int AllocOutline(FRenderState &state) const;
	// Whether the piece's fan takes extra vertices where other geometry meets its edges: the
	// heights of the planes meeting at its ends and the ends of its side's other segs
	// (gl_seamless), so that no crack opens at the T-junctions.
	bool Seamless() const;
	// The fan's vertex count, and the fan itself (lower-left, up the left edge, along the top,
	// down the right edge, back along the bottom), texture coordinates interpolated along each
	// edge; `EmitVertices` writes at most `CountVertices` vertices and returns how many.
	int CountVertices(bool seamless) const;
	int EmitVertices(FlatVertex *out, bool seamless) const;

	FGameTexture *texture = nullptr;
	Seg *seg = nullptr;
	Sector *frontsector = nullptr;
	// The sector behind the line as the view draws it; null for a one-sided line.
	Sector *backsector = nullptr;
	Subsector *subsector = nullptr;
	// The line's ends in the side's direction, and where along the line the piece starts and
	// ends (0..1; a piece cut where its top crosses its bottom ends short).
	const Vertex *v1 = nullptr, *v2 = nullptr;
	float fracLeft = 0, fracRight = 1;
	// The two ends on the map (x, y), the heights at each end and the texture coordinates.
	float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
	float ztop[2] = {}, zbottom[2] = {};
	float u1 = 0, u2 = 0;
	float vtop[2] = {}, vbottom[2] = {};
	int lightlevel = 0;
	int rellight = 0;
	float alpha = 1.0f;  // below 1 a translucent middle
	int renderStyle = 1; // a legacy render style: 1 opaque, 6 translucent, 7 additive
	SectorColormap colormap;
	uint8_t part = PartMiddle;
	uint16_t flags = 0;
	// The sheen laid over a mirror, drawn see-through after what the mirror shows.
	bool mirrorSheen = false;
	// A sheen's way along the wall, of length 1: its light is that of a surface facing out of
	// the mirror, whatever the eye's angle to it.
	float direction[2] = {};
	// A fog edge: the untextured curtain on a line from a fogged sector into one of other fog,
	// giving what lies beyond the fog of the way to it; and a middle texture on such a line,
	// which its curtain fogs instead of its own fog.
	bool fogEdge = false;
	// Stands between the eye and the actor the camera watches: drawn with the dither pattern.
	bool dither = false;
	bool noFog = false;
	// The glow of the front sector's ceiling and floor (colour and height; height 0 none) and
	// their planes packed as the scene shader reads them.
	float topGlow[4] = {}, bottomGlow[4] = {};
	float topGlowPlane[4] = {}, bottomGlowPlane[4] = {};
	// A piece crossed by a sloped light-band plane is filed once per band it reaches, each copy
	// drawn whole and cut by the shader to its band's planes (packed as the glow planes are).
	bool banded = false;
	float bandTop[4] = {}, bandBottom[4] = {};
	// The 3D floor whose side this is; null for the line's own parts.
	F3DFloor *floorSide = nullptr;
	// Where PrepareVertices put the outline in the render state's vertices.
	int vertexIndex = 0, vertexCount = 0;
};
