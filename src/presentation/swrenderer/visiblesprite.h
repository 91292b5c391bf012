// What the software renderer draws after its opaque walls and planes: the visible sprites the
// projection routines make during the BSP walk (billboards, wall sprites, voxels, particles),
// each a record in the render thread's frame memory, and the thread's list of them with the
// depth sort the translucent pass draws in, back to front.
#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "framework/utility/vectors.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "presentation/swrenderer/spritecolumns.h"
#include "presentation/swrenderer/wallcoords.h"

class AActor;
class FSoftwareTexture;
struct Sector;
struct F3DFloor;
struct FLevelLocals;

struct FVoxel;
struct FVoxelBinding;
struct FLightColormap;
struct SlabClip;
struct WallSlice;

namespace swrenderer
{
	class SceneThreadContext;
	struct BillboardLook;

	// The common record of every kind; the projection fills what its kind uses and the rest
	// stays zero.
	class VisibleSprite
	{
	public:
		virtual ~VisibleSprite() = default;
		virtual bool KindIsParticle() const { return false; }
		virtual bool KindIsVoxel() const { return false; }
		virtual bool KindIsWallSprite() const { return false; }
		virtual bool KindIsModel() const { return false; }

		FSoftwareTexture *Texture = nullptr;
		int16_t X1 = 0, X2 = 0;      // the columns [X1, X2) it may cover
		float BottomZ = 0, TopZ = 0; // world heights of its bottom and top
		double FloorClip = 0;        // texture rows (billboards) or world units (voxels)
		double TextureMid = 0;       // texture row at the view height (billboards)
		float YScale = 0;            // screen rows per texture row at its depth
		Sector *ControlSector = nullptr;
		int32_t ControlSide = 0;
		F3DFloor *Below3DFloor = nullptr, *Above3DFloor = nullptr;
		FVector3 Position;
		Sector *ThingSector = nullptr;
		SpriteLight Light;
		float Alpha = 0;
		FBlendStyle Style = {};
		bool Foggy = false;
		uint16_t RenderFlags = 0; // the thing's flip bits adjusted, 0x10 for full bright
		float Depth = 0, DeltaX = 0, DeltaY = 0;
		float InvDepth = 0; // the sort key
		int32_t PortalId = 0;
	};

	// A sprite that always faces the view.
	class RenderSprite : public VisibleSprite
	{
	public:
		// The billboard of a chosen sprite, added to the thread's list when any of it can show.
		// A shadow is the thing's flattened copy: half its alpha, black, as a translucent stencil.
		// Without a thing, `look` gives the alpha, style, translation and offset.
		static void ProjectThing(SceneThreadContext *thread, AActor *thing, const DVector3 &position,
		                         FSoftwareTexture *texture, const DVector2 &scale, uint32_t renderFlags,
		                         int lightLevel, bool foggy, FLightColormap *baseColormap,
		                         bool isShadow = false, const BillboardLook *look = nullptr);

		WallScreenCoords EdgeCoords;
		double XScale = 0; // texture rows per world unit vertically: the column loop's step
		int32_t TranslationId = 0;
		uint32_t FillColor = 0;
		uint32_t DynLightColor = 0;
	};

	// A sprite standing flat in the plane its thing faces, drawn like a short wall.
	class RenderWallSprite : public VisibleSprite
	{
	public:
		// The wall sprite of a chosen sprite (its thing's `WALLSPRITE`), added to the thread's list
		// when any of it can show.
		static void ProjectThing(SceneThreadContext *thread, AActor *thing, const DVector3 &position,
		                         FSoftwareTexture *texture, const DVector2 &scale, uint32_t renderFlags,
		                         int lightLevel, bool foggy, FLightColormap *baseColormap);

		bool KindIsWallSprite() const override { return true; }
		WallScreenCoords EdgeCoords;
		int32_t TranslationId = 0;
		uint32_t FillColor = 0;
	};

	// A voxel model standing at its thing.
	class RenderVoxel : public VisibleSprite
	{
	public:
		// The voxel of a thing's frame, added to the thread's list when any column of it shows.
		static void ProjectThing(SceneThreadContext *thread, AActor *thing, const DVector3 &position,
		                         const FVoxelBinding *binding, const DVector2 &scale, uint32_t renderFlags,
		                         int lightLevel, bool foggy, FLightColormap *baseColormap);

		bool KindIsVoxel() const override { return true; }
		double VoxelAngle = 0;  // degrees
		double VoxelXScale = 0; // world units a cell across
		const ::FVoxel *Voxel = nullptr;
		bool Mirrored = false;
		int32_t TranslationId = 0;
		uint32_t FillColor = 0;
	};

	// A particle: a screen-aligned square of one colour.
	class RenderParticle : public VisibleSprite
	{
	public:
		bool KindIsParticle() const override { return true; }
		// Its columns in this thread's part of the view, its colour shaded by its light row, over
		// the masked slices behind it in the slab being drawn (spriteparticles.cpp).
		void DrawColumns(SceneThreadContext *thread, const SlabClip &slab);
		int32_t ScreenXScale = 0; // 16.16 pixels per world unit at its depth
		int32_t ColorIndex = 0;
		int32_t TopRow = 0, BottomRow = 0; // both drawn
	};

	// The sprites of one render thread's slice in the order the walk added them, the starts of
	// the portal views being walked, and the order the last sort gave.
	class SceneSpriteList
	{
	public:
		void Clear();
		void Add(VisibleSprite *sprite) { Sprites.push_back(sprite); }
		// A portal view's sprites are sorted and drawn apart from the view around it, and it
		// collects the things it sees afresh: a thing seen in the room is seen in its mirror too.
		void BeginPortal();
		void EndPortal();
		// Nearest first, ties in the order added (the reverse order with `compatSpriteSort`).
		void Sort(bool compatSpriteSort);

		std::vector<VisibleSprite *> Sprites;
		std::vector<size_t> PortalStarts;
		std::vector<VisibleSprite *> Sorted;
		// The sectors and things this slice has collected already: one sprite a thing a slice.
		std::unordered_set<const Sector *> SeenSectorSet;
		std::unordered_set<const AActor *> SeenThingSet;
		// The seen sets of the views around the portal view being walked.
		struct SeenSets
		{
			std::unordered_set<const Sector *> Sectors;
			std::unordered_set<const AActor *> Things;
		};
		std::vector<SeenSets> SavedSeen;
		// The front sides of the portal and mirror lines of the view being drawn: the scene behind
		// them is not what their columns show.
		std::vector<const WallSlice *> PortalSlices;
		// The rows [SpriteClipTop[x], SpriteClipBottom[x]) of column x the sprite being drawn may cover.
		int16_t SpriteClipBottom[MaxViewWidth] = {};
		int16_t SpriteClipTop[MaxViewWidth] = {};
	};
} // namespace swrenderer
