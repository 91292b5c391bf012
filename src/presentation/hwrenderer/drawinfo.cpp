// The scene driver: views taken from and returned to the context's pool, the frustum closed in
// the clipper before the walk, and the lists drawn in pass order with depth testing.
#include "presentation/hwrenderer/drawinfo.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/console/cvars.h"
#include "framework/drawing2d/screengeometry.h"
#include "framework/utility/detmath.h"
#include "framework/textures/gametexture.h"
#include "framework/platform/framebuffer.h"
#include "framework/rendering/levelmesh.h"
#include "framework/scriptruntime/objects/legacyrenderstyles.h"
#include "simulation/records/compatflags.h"
#include "simulation/records/actor.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/player.h"
#include "presentation/hwrenderer/dither.h"
#include "presentation/hwrenderer/lighting.h"
#include "presentation/hwrenderer/meshscene.h"
#include "presentation/renderview/viewsetup.h"

CVAR(Bool, gl_render_walls, true, 0, nullptr);
CVAR(Bool, gl_render_flats, true, 0, nullptr);
CVAR(Bool, gl_levelmesh, false, 0, nullptr);
// Textures drawn off: the scene's surfaces are filled in their light alone.
CVAR(Bool, gl_texture, true, 0, nullptr);
// The opaque lists drawn texture by texture, so that each texture is bound as few times as may be.
CVAR(Bool, gl_sort_textures, false, CVF_Archive | CVF_GlobalConfig, nullptr);
// The alpha below which a masked texture's texel is left out.
CVAR(Float, gl_mask_threshold, 0.5f, CVF_Archive | CVF_GlobalConfig, nullptr);
// Off: the sky or box most sky planes show is drawn behind the whole view first. On: every sky
// and box is drawn over its own planes only, as the other ones are.
CVAR(Bool, gl_no_skyclear, false, CVF_Archive | CVF_GlobalConfig, nullptr);
// The software-style light modes in bands of the colour map's steps.
CVAR(Bool, gl_bandedswlight, false, CVF_Archive, nullptr);
EXTERN_CVAR(Int, gl_fogmode);
EXTERN_CVAR(Bool, gl_portals);
CVAR(Bool, gl_multithread, true, CVF_Archive | CVF_GlobalConfig, nullptr);
CVAR(Int, gl_enhanced_nv_stealth, 3, CVF_Archive | CVF_GlobalConfig, nullptr);
EXTERN_CVAR(Bool, gl_enhanced_nightvision);
EXTERN_CVAR(Int, gl_ssao);
EXTERN_CVAR(Bool, gl_shownormals);
EXTERN_CVAR(Int, gl_ssao_portals);
EXTERN_CVAR(Bool, gl_render_things);
EXTERN_CVAR(Bool, lm_dynamic);
EXTERN_CVAR(Bool, lm_always_update);
EXTERN_CVAR(Int, lm_max_updates);
EXTERN_CVAR(Int, lm_background_updates);

HWSceneContext::~HWSceneContext()
{
	for (HWDrawInfo *di : FreeList)
		delete di;
}

HWDrawInfo *HWSceneContext::TakeDrawInfo()
{
	if (FreeList.empty()) return new HWDrawInfo(this);
	HWDrawInfo *di = FreeList.back();
	FreeList.pop_back();
	return di;
}

void HWSceneContext::ReturnDrawInfo(HWDrawInfo *di)
{
	di->Level = nullptr;
	FreeList.push_back(di);
}

HWDrawInfo *HWDrawInfo::Acquire(HWSceneContext *context, FLevelLocals *level,
                                const FRenderViewpoint &viewpoint)
{
	// An outermost view begins a frame: the last frame's substitutes go.
	if (context->CurrentView == nullptr) context->Substitutes.ReleaseFakeSectors();
	HWDrawInfo *di = context->TakeDrawInfo();
	di->Outer = context->CurrentView;
	di->VisibleTiles.clear();
	di->Level = level;
	di->Viewpoint = viewpoint;
	di->Stereo = nullptr;
	di->CameraSectorView = di->Viewpoint.UsesCameraSector();
	di->OrthoView = di->Viewpoint.UsesOrthoProjection();
	{
		// A view that may leave the level takes its sector from where the camera stands.
		const DVector3 &eye = viewpoint.Pos;
		const DVector3 &at = di->CameraSectorView ? viewpoint.CameraOrigin : eye;
		Sector *viewSector = level != nullptr && level->sectors.Size() > 0 ? level->PointInSector(at.X, at.Y)
		                                                                   : viewpoint.sector;
		di->InArea = HW_ClassifyViewArea(viewSector, eye.X, eye.Y, eye.Z);
	}
	di->Clipper = &context->MainClipper;
	di->Clipper->Clear();
	di->Clipper->viewpoint = &di->Viewpoint;
	di->Clipper->ortho = di->OrthoView;
	di->Vertical = &context->VerticalClipper;
	di->Vertical->Clear();
	di->Vertical->viewpoint = &di->Viewpoint;
	di->Vertical->ortho = di->OrthoView;
	di->Radar = &context->RadarClipper;
	di->Radar->Clear();
	di->Radar->viewpoint = &di->Viewpoint;
	di->RadarOn = false;
	di->SceneFlags.clear();
	di->NodeFlags.clear();
	di->ClearVisibleSections();
	di->MarkViewSection();
	di->LightMode = R_HardwareLightMode(level);
	di->FullbrightFlags = 0;
	// The switch belongs to the game's settings; read by name, on where there is none. A
	// lightmapped level lights its surfaces whatever it says: the game keeps that level's lights
	// with the switch off, and they are the part of its light the lightmap does not hold.
	FBaseCVar *lights = FindConsoleVariable("gl_lights");
	di->DynamicLightsOn = lights == nullptr || lights->GetValueAs(CVAR_Int).Int != 0 ||
	                      (level != nullptr && level->lightmapsEnabled);
	for (HWItemList &list : di->Lists)
		list.Reset();
	di->Walls.clear();
	di->Flats.clear();
	di->Sprites.clear();
	di->Decals.clear();
	di->MirrorDecals.clear();
	di->WeaponPieces.clear();
	di->Coronas.clear();
	di->Fogballs.clear();
	di->SeenThings.clear();
	di->PolySegs.clear();
	di->PolyVertices.clear();
	di->PortalAreaParts.clear();
	di->SkySeen = false;
	di->MeshScene = false;
	di->MeshPortalWalls.clear();
	di->MeshQueryResults.clear();
	di->Skyboxes.Reset();
	di->Skies.Reset();
	di->Portals.clear();
	di->SkyPortals.clear();
	di->ClipPortal = nullptr;
	di->Hacks.Reset();
	di->WallsProcessed = di->FlatsProcessed = di->SubsectorsVisited = di->SpritesProcessed = 0;
	context->CurrentView = di;
	return di;
}

Sector *HWDrawInfo::DrawnSector(Sector *sector, bool back)
{
	// A draw info made outside a scene (a lone sprite's set-up) has no height transfers to apply.
	if (Owner == nullptr) return sector;
	return Owner->Substitutes.SubstituteSector(sector, InArea, back);
}

int HWDrawInfo::ChooseSpecialColormap(const player_t *player)
{
	FullbrightFlags = 0;
	// Without a camera there is nothing to see through.
	const AActor *camera = player != nullptr ? player->camera : nullptr;
	const player_t *seer = camera != nullptr ? camera->player : nullptr;
	if (seer == nullptr) return 0;
	if (seer->extralight == int32_t(0x80000000u))
	{
		Viewpoint.ExtraLightLevel = 0;
		FullbrightFlags = 1;
		return 6;
	}
	if (seer->fixedcolormap != -1)
	{
		FullbrightFlags = *gl_enhanced_nv_stealth > 2 ? 5 : 1;
		return seer->fixedcolormap + 1;
	}
	if (seer->fixedlightlevel == -1) return 0;
	static const FName nameTorch("PowerTorch"), nameLightAmp("PowerLightAmp");
	for (const AActor *item = seer->mo != nullptr ? seer->mo->Inv : nullptr; item != nullptr;
	     item = item->Inv)
	{
		if (item->IsDestroyed()) break;
		const PClassInfo *cls = item->GetClass();
		if (cls->IsDescendantOf(nameTorch))
			FullbrightFlags = *gl_enhanced_nv_stealth > 1 ? 5 : 1;
		else if (cls->IsDescendantOf(nameLightAmp))
			FullbrightFlags = (*gl_enhanced_nightvision ? 3 : 1) + (*gl_enhanced_nv_stealth > 0 ? 4 : 0);
	}
	return 0;
}

void HWDrawInfo::Release()
{
	for (HWItemList &list : Lists)
		list.Reset();
	Portals.clear();
	SkyPortals.clear();
	ClipPortal = nullptr;
	Owner->CurrentView = nullptr;
	Owner->ReturnDrawInfo(this);
}

void HWDrawInfo::QueueWall(const HWWallPiece &wall, HWListKind list)
{
	Lists[list].AllocWall() = wall;
	if (const AtlasTile *tile = wall.LightmapTile(this))
		AddLightmapTile(int(tile - &Level->lightmapMesh->Tiles[0]));
	// The first textured piece filed of a side standing before the watched actor takes its mark
	// and draws dithered; the others of the side draw as they are.
	HWDitherMarks &marks = HW_DitherMarks();
	if (!marks.Empty() && wall.texture != nullptr && !wall.fogEdge && wall.seg != nullptr)
		Walls.back().dither = marks.TakeSide(wall.seg->sidedef);
}

HWWallPiece &HWDrawInfo::QueueMirrorWall(const HWWallPiece &wall)
{
	HWWallPiece &sheen = Lists[TranslucentBorder].AllocWall();
	sheen = wall;
	sheen.mirrorSheen = true;
	const float dx = sheen.x2 - sheen.x1, dy = sheen.y2 - sheen.y1;
	const float length = std::sqrt(dx * dx + dy * dy);
	sheen.direction[0] = length > 0 ? dx / length : 0;
	sheen.direction[1] = length > 0 ? dy / length : 0;
	// Decal heights come from the level's own sector, not a substitute the view draws.
	const Sector *front = sheen.frontsector;
	if (front != nullptr && Level != nullptr && front->sectornum >= 0 &&
	    unsigned(front->sectornum) < Level->sectors.Size())
		front = &Level->sectors[unsigned(front->sectornum)];
	if (front != nullptr) HWDecalPiece::CollectDecals(this, sheen, front, nullptr);
	return sheen;
}

void HWDrawInfo::QueueSprite(const HWSpritePiece &sprite)
{
	Lists[Translucent].AllocSprite() = sprite;
}

std::vector<HWSortedItem> HWDrawInfo::SortedTranslucentDraws()
{
	HWItemList &list = Lists[Translucent];
	list.SortItems();
	return list.sortOrder;
}

std::vector<HWItemList::Item> HWDrawInfo::SortedTranslucent()
{
	std::vector<HWItemList::Item> out;
	for (const HWSortedItem &draw : SortedTranslucentDraws())
		out.push_back(draw.item);
	return out;
}

void HWDrawInfo::AddLightmapTile(int tile)
{
	if (tile < 0 || Level == nullptr || !Level->lightmapsEnabled || Level->lightmapMesh == nullptr) return;
	LevelMesh *mesh = Level->lightmapMesh;
	if (unsigned(tile) >= mesh->Tiles.Size()) return;
	HWDrawInfo *collector = this;
	while (collector->Outer != nullptr)
		collector = collector->Outer;
	AtlasTile &entry = mesh->Tiles[unsigned(tile)];
	// AlwaysUpdate 2: a moving wall's; 1: a sector's that asks to be baked again while it runs.
	if (*lm_always_update || entry.AlwaysUpdate == 2 || (entry.AlwaysUpdate == 1 && *lm_dynamic))
	{
		entry.NeedsUpdate = true;
		collector->VisibleTiles.push_back(&entry);
	}
	else if (int(collector->VisibleTiles.size()) < int(*lm_max_updates) && entry.NeedsUpdate)
	{
		collector->VisibleTiles.push_back(&entry);
	}
}

void HWDrawInfo::RequestLightmapTiles()
{
	const int budget = std::max(int(*lm_background_updates), 0);
	LevelMesh *mesh = Level != nullptr && Level->lightmapsEnabled ? Level->lightmapMesh : nullptr;
	if (Outer == nullptr && mesh != nullptr && int(VisibleTiles.size()) < budget)
	{
		// Tiles that bake again by themselves are counted apart: with them in the list the walk
		// goes on until it has as many of the others as the budget, and the others go first.
		int updating = 0, others = 0;
		for (AtlasTile &tile : mesh->Tiles)
		{
			if (!tile.NeedsUpdate) continue;
			VisibleTiles.push_back(&tile);
			if (tile.AlwaysUpdate != 0)
				updating++;
			else
				others++;
			if (others >= budget || (int(VisibleTiles.size()) >= budget && updating == 0)) break;
		}
		if (updating > 0 && others > 0)
			std::stable_partition(VisibleTiles.begin(), VisibleTiles.end(),
			                      [](const AtlasTile *tile) { return tile->AlwaysUpdate == 0; });
		if (int(VisibleTiles.size()) > budget) VisibleTiles.resize(size_t(budget));
	}
	if (RenderDevice != nullptr) RenderDevice->UpdateLightmaps(VisibleTiles);
}

HWListKind HWDrawInfo::FlatListOf(const HWFlatPiece &flat, bool fog)
{
	const bool floorPlane = (flat.renderFlags & HWFlatPiece::Render3DFloor) != 0;
	const bool plainStyle = flat.renderStyle == 1 || flat.renderStyle == 6;
	if (!plainStyle || flat.alpha < 0.9999999f || fog || flat.texture == nullptr)
		return floorPlane ? Translucent : TranslucentBorder;
	if (HW_TextureIsTranslucent(flat.texture))
	{
		// Over a stacked sector the plane must follow the portal's view, which comes after the
		// opaque passes. Otherwise only a level 3D-floor plane is sorted by its see-through
		// texels: the sort cuts at one height, which a sloped plane lacks, and behind a sector's
		// own plane lies nothing of the level.
		if (flat.stack) return TranslucentBorder;
		return !floorPlane || flat.surface.isSlope() ? PlainFlats : Translucent;
	}
	const FTexture *base = flat.texture->GetTexture();
	return base != nullptr && base->Masked && (floorPlane || flat.stack) ? MaskedFlats : PlainFlats;
}

void HWDrawInfo::QueueFlat(const HWFlatPiece &flat, bool fog)
{
	Lists[FlatListOf(flat, fog)].AllocFlat() = flat;
}

uint32_t HWDrawInfo::ViewHalfAngle() const
{
	constexpr uint32_t NoClipping = 0xFFFFFFFFu;
	const double tilt = std::fabs(Viewpoint.Pitch);
	if (tilt > 89 || (tilt > 46 && !CameraSectorView)) return NoClipping;
	// The screen's window, as the view set-up left it; before it has been laid out, a 4:3 one
	// of the view's own field.
	FViewWindowInfo window = ScreenViewWindow;
	if (!(window.HalfFovTangent > 0))
	{
		window.HalfFovTangent = std::tan(Viewpoint.FovDegrees * (M_PI / 360));
		window.AspectRatio = 4.0f / 3;
	}
	const int a = V_AspectMultiplier(window.AspectRatio);
	if ((a > 36 && tilt > 30) || (a > 40 && tilt > 25) || (a > 45 && tilt > 20) || (a > 47 && tilt > 10))
		return NoClipping;
	const double cosPitch = std::cos(Viewpoint.Pitch * (M_PI / 180));
	double radians = 48 * std::atan(window.HalfFovTangent / cosPitch) / a + 0.05;
	// Never less than the view's own projection shows: the screen's lower corners, which a
	// view looking down spreads widest (the upper ones looking up), and a view drawn wider than
	// the screen's window (a camera texture of its own shape).
	// (A mirror's projection has a scale negated.)
	const double scaleX = std::fabs(VPUniforms.ProjectionMatrix[0]);
	const double scaleY = std::fabs(VPUniforms.ProjectionMatrix[5]);
	if (!OrthoView && scaleX > 0 && scaleY > 0)
	{
		const double along = cosPitch - std::sin(tilt * (M_PI / 180)) / scaleY;
		if (along <= 0.01) return NoClipping;
		radians = std::max(radians, std::atan2(1 / scaleX, along) + 0.05);
	}
	const double bam = std::nearbyint(radians * det_RadToBam);
	return bam > double(0x3FFFFFFF) ? NoClipping : uint32_t(bam);
}

bool HWDrawInfo::PitchRangeIsOpen(uint32_t lo, uint32_t hi) const
{
	return Vertical->WrappedRangeIsOpen(lo, hi);
}

void HWDrawInfo::BuildScene(FRenderState &state)
{
	// The directions outside the frustum are closed first.
	const uint32_t half = ViewHalfAngle();
	// An orthographic view maps its width into the half-angle about the yaw: without clipping
	// it keeps an eighth of a turn, as a whole turn would bring the view's sides round to meet.
	Viewpoint.FrustumHalfAngle = OrthoView && half == 0xFFFFFFFFu ? 0x20000000u : half;
	if (half != 0xFFFFFFFFu)
	{
		const uint32_t yaw = det_BinaryAngle(Viewpoint.Yaw * det_DegToBam);
		const uint32_t f = PseudoFromBam(yaw - half), g = PseudoFromBam(yaw + half);
		if (f < g)
		{
			Clipper->CloseRange(g, 0xFFFFFFFFu);
			Clipper->CloseRange(0, f);
		}
		else
			Clipper->CloseRange(g, f);
	}
	// A view that may leave the level has the pitches outside it closed the same way.
	if (CameraSectorView)
	{
		const double fov = Viewpoint.FovDegrees;
		const double h = fov > 318 ? 179 : 20 + fov / 2;
		const uint32_t f = PseudoFromPitch(Viewpoint.Pitch + h), g = PseudoFromPitch(Viewpoint.Pitch - h);
		if (f < g)
		{
			Vertical->CloseRange(g, 0xFFFFFFFFu);
			Vertical->CloseRange(0, f);
		}
		else
			Vertical->CloseRange(g, f);
	}
	// Before the walk: its worker streams vertices through the same state.
	HW_FlatVertices().Prepare(Level, state, HW_SectorGeometry().Update(Level));
	// A portal's or sky box's view is bounded by what its opening shows: the mesh has no such
	// bound, so those views still walk.
	const bool mesh = *gl_levelmesh && MeshSceneSource != nullptr && MeshSceneSource->HasMesh(Level);
	if (mesh && Outer == nullptr)
		BuildMeshScene(state);
	else
	{
		if (mesh) MeshSceneSource->CountFallbackView(Level);
		RenderBSP(Level->nodes.Size() > 0 ? &Level->nodes[Level->nodes.Size() - 1] : nullptr, state);
	}
	if (ClipPortal != nullptr && *gl_render_things) ClipPortal->AddAttached(this, state);
	HW_ResolveRenderHacks(this, state);
	HW_SortFogballs(Fogballs, Viewpoint.Pos);
}

void HW_SortFogballs(std::vector<HWFogball> &balls, const DVector3 &eye)
{
	auto distance = [&](const HWFogball &b)
	{
		const float dx = b.x - float(eye.X), dy = b.y - float(eye.Y), dz = b.z - float(eye.Z);
		return dx * dx + dy * dy + dz * dz;
	};
	// Stable: balls at one distance keep the order the walk found them in.
	std::stable_sort(balls.begin(), balls.end(),
	                 [&](const HWFogball &a, const HWFogball &b) { return distance(a) > distance(b); });
}

int HW_LightModeWord(int lightMode)
{
	// The palette-emulating mode keeps its own low byte.
	const int low = lightMode == 5 ? 0x20 : (*gl_bandedswlight ? 1 : 0);
	return lightMode << 16 | (*gl_fogmode & 0xff) << 8 | low;
}

bool HWDrawInfo::TakesAmbientOcclusion(HWPortalStack &portals) const
{
	if (portals.depth == 1)
	{
		portals.occlusionPortals = portals.mainView ? std::max(int(*gl_ssao_portals), 0) : 0;
		return portals.mainView;
	}
	if (portals.occlusionPortals <= 0) return false;
	// A view without a clip portal is the sky box drawn behind the whole outer view.
	constexpr uint32_t SkyboxOcclusionFlag = 0x400; // MAPINFO "enableskyboxao"
	const bool levelAsks =
	    Level != nullptr && Level->info != nullptr && (Level->info->flags3 & SkyboxOcclusionFlag);
	if (!(ClipPortal != nullptr && ClipPortal->WantsAmbientOcclusion()) && !levelAsks) return false;
	// Only the views that take it use the budget up: a sky box does not keep a mirror from it.
	portals.occlusionPortals--;
	return true;
}

void HWDrawInfo::DrawScene(FRenderState &state)
{
	RequestLightmapTiles();
	HWPortalStack &portals = HW_PortalStack();
	// The view's level of nesting ends with it, also when drawing fails.
	struct LevelGuard
	{
		HWPortalStack &stack;
		~LevelGuard() { stack.depth--; }
	};
	if (++portals.depth == 1) portals.StartFrame();
	LevelGuard level{portals};
	// The outermost view's fog balls reach every draw of it, its portals' views included.
	struct FogballGuard
	{
		FRenderState &state;
		bool set;
		~FogballGuard()
		{
			if (set) state.mFogballIndex = -1;
		}
	} fogballs{state, Outer == nullptr};
	if (Outer == nullptr)
	{
		std::vector<float> records(Fogballs.size() * 8);
		if (!Fogballs.empty()) std::memcpy(records.data(), Fogballs.data(), records.size() * sizeof(float));
		state.mFogballIndex = state.UploadFogballs(records);
	}
	if (portals.depth == 1 && RenderDevice != nullptr)
	{
		// An outermost view starts with no stencil mark, whatever an earlier failure left.
		RenderDevice->stencilBase = 0;
		state.EnableStencil(false);
		state.SetStencil(0, SOP_Keep);
	}
	// The mesh's depth and queries find the sky and the portals the view shows.
	if (MeshScene) DrawMeshDepthAndPortals(state);
	// The sky and the sky box behind the view are portals too: with portals off they are left out
	// with the others.
	const bool background = !*gl_no_skyclear && *gl_portals;
	const bool skybox = background && HW_DrawSkyboxBackground(this, state);
	// The scene's state for its solid passes, which a sky box's or portal's view leaves changed.
	const auto solidState = [&]
	{
		state.EnableDepthTest(true);
		state.SetDepthMask(true);
		state.SetDepthFunc(DF_Less);
		state.SetCulling(Cull_None);
		state.EnableTexture(*gl_texture);
		state.EnableBrightmap(true);
		state.mLightMode = LightMode;
		state.SetRenderStyle(FBlendStyle{1, 1, 0, 0});
	};
	solidState();
	// Opaque parts without the alpha test, then masked ones with it; translucent ones last,
	// blended over what is behind them without writing depth.
	state.SetFog(0, 0);
	state.mSurfaceUniforms.GlowTopColor[3] = state.mSurfaceUniforms.GlowBottomColor[3] = 0;
	if (background && SkySeen && !skybox)
	{
		if (const HWSkyDescriptor *best = Skies.Best())
			Sky = *best;
		else
			HW_FillLevelSkyDescriptor(Sky, Level);
		HW_DrawSkyDome(this, state, Sky);
		state.mLightMode = LightMode;
	}
	// The other skies and boxes go over their own planes with the portals.
	HW_QueueOtherSkies(this, skybox, background);
	// Ambient occlusion measures the opaque geometry: its fog and normals go into the scene's
	// second and third draw buffers, and the device lays the occlusion over the colour before
	// anything see-through is drawn.
	// The screen's view takes it, and portal views as far as the frame's budget goes; a camera
	// texture's view takes none.
	const bool occlusion =
	    (*gl_ssao != 0 || *gl_shownormals) && RenderDevice != nullptr && TakesAmbientOcclusion(portals);
	if (occlusion) state.EnableDrawBuffers(3);
	if (MeshScene)
	{
		DrawMeshColour(state, skybox);
		solidState();
	}
	if (*gl_sort_textures)
	{
		Lists[PlainWalls].SortWallsByTexture();
		Lists[PlainFlats].SortFlatsByTexture();
		Lists[MaskedWalls].SortWallsByTexture();
		Lists[MaskedFlats].SortFlatsByTexture();
		Lists[MaskedWallsBiased].SortWallsByTexture();
	}
	const float maskThreshold = *gl_mask_threshold - 0.001f;
	state.AlphaFunc(-1.0f);
	Lists[PlainWalls].DrawWallItems(this, state, false);
	Lists[PlainFlats].DrawFlatItems(this, state, false);
	state.AlphaFunc(maskThreshold);
	Lists[MaskedWalls].DrawWallItems(this, state, false);
	Lists[MaskedFlats].DrawFlatItems(this, state, false);
	if (!Lists[MaskedWallsBiased].items.empty())
	{
		state.SetDepthBias(-1, -128);
		Lists[MaskedWallsBiased].DrawWallItems(this, state, false);
		state.SetDepthBias(0, 0);
	}
	// Decals lie on the walls drawn so far, before anything see-through covers them.
	{
		HWRenderTimer timer(rtWallRender);
		DrawDecalList(state);
		state.AlphaFunc(0.5f);
		state.SetDepthFunc(DF_Less);
	}
	if (occlusion)
	{
		state.EnableDrawBuffers(1);
		RenderDevice->RenderLinearDepth();
		RenderDevice->AmbientOccludeScene(VPUniforms.ProjectionMatrix[5]);
	}
	// The mirrors and line portals over what is opaque, before anything see-through in front.
	if (!Portals.empty() || portals.dumping || portals.depth == 1)
	{
		HW_DrainPortals(this, state);
		solidState();
		state.SetFog(0, 0);
		state.AlphaFunc(0.5f);
	}
	// Farthest first: walls blended without writing depth, sprites each in their own style.
	state.EnableBrightmap(true);
	// The border list needs no sorting: it is drawn in filing order, before the sorted one.
	Lists[TranslucentBorder].DrawAll(this, state, true);
	if (!MirrorDecals.empty())
	{
		HWDecalPiece::DrawInWallLights(this, state, MirrorDecals.data(), MirrorDecals.size());
		state.AlphaFunc(0.5f);
		state.SetDepthFunc(DF_Less);
	}
	Lists[Translucent].DrawSortedItems(this, state);
	if (MeshScene) DrawMeshTranslucent(state);
	state.EnableBrightmap(false);
	state.SetRenderStyle(FBlendStyle{1, 1, 0, 0});
	state.AlphaFunc(0.5f);
	state.SetFog(0, 0);
	state.mSurfaceUniforms.LightLevel = -1.0f;
	state.mLightMode = -1;
	state.SetColor(1, 1, 1, 1);
	state.EnableDepthTest(false);
	state.SetDepthMask(false);
}

void HWDrawInfo::ClearVisibleSections()
{
	// Sections are numbered from 1.
	const int32_t count = Level != nullptr ? std::max(Level->mapSectionCount, 0) : 0;
	VisibleSections.assign(size_t(count + 1 + 7) / 8, 0);
}

void HWDrawInfo::MarkSectionOf(const Subsector *sub)
{
	if (sub == nullptr) return;
	const size_t section = size_t(uint32_t(sub->mapsection));
	if (section / 8 < VisibleSections.size()) VisibleSections[section / 8] |= uint8_t(1u << (section % 8));
}

void HWDrawInfo::MarkViewSection()
{
	if (Level == nullptr || Level->subsectors.Size() == 0) return;
	const DVector3 &at = CameraSectorView ? Viewpoint.CameraOrigin : Viewpoint.Pos;
	MarkSectionOf(
	    Level->FindRenderSubsectorAt(int32_t(std::clamp(at.X * 65536.0, -2147483648.0, 2147483647.0)),
	                                 int32_t(std::clamp(at.Y * 65536.0, -2147483648.0, 2147483647.0))));
}

bool HWDrawInfo::SectionVisible(const Subsector *sub) const
{
	// A section beyond the bits (one numbered after the level was set up) is not told apart.
	const size_t section = size_t(uint32_t(sub->mapsection));
	return section / 8 >= VisibleSections.size() ||
	       (VisibleSections[section / 8] & (1u << (section % 8))) != 0;
}
