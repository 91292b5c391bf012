// Coronas of the hardware view, drawn in window pixels after the scene; their fades live in a
// table of the renderer's, keyed by the thing and its spawn number so that a new thing at a
// freed thing's address starts dark.
#include "presentation/hwrenderer/coronas.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "simulation/actors/linetrace.h"
#include "simulation/actors/portalqueries.h"
#include "framework/platform/framebuffer.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/texturemanager.h"
#include "framework/textures/renderstyles.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "simulation/records/actor.h"
#include "simulation/records/actorflags.h"
#include "simulation/records/levellocals.h"
#include "presentation/hwrenderer/drawinfo.h"
#include "presentation/hwrenderer/lighting.h"
#include "presentation/hwrenderer/sprites.h"

// Each pass traces a line from every listed thing within reach towards the eye, moves that thing's
// stored fade up or down by the time since the view's last pass, and draws a flat quad over the
// scene while the fade is above zero. DrawCoronaPass drives this: it advances the pass counter,
// finds entries through FadeOf, hands visible ones to DrawCoronaQuad, then drops stale entries and
// puts the render state back. The fade table is one static shared by all views, while the time of
// the last update belongs to the HWDrawInfo.
CVAR(Bool, gl_coronas, true, CVF_Archive, "draw coronas over light-emitting things");

namespace
{
	struct FCoronaFade
	{
		uint32_t spawnOrder = 0;
		double fade = 0;
		// The pass that last looked at it: long-unseen entries are dropped when the table grows.
		uint64_t pass = 0;
	};
	// The pass counter is raised before any entry is looked up, so a used entry holds at least 1
	// and a pass of 0 marks one the map has just created. The actor pointers serve only as keys
	// and are not followed from here, so an entry may outlive its thing.
	struct FCoronaTable
	{
		std::unordered_map<const AActor *, FCoronaFade> fades;
		uint64_t pass = 0;
	};
	FCoronaTable &FadeTable()
	{
		static FCoronaTable table;
		return table;
	}
	// Finds or creates the thing's entry and stamps it with the current pass. A differing spawn
	// number resets the fade to 0. The reference stays good while other entries are inserted, but
	// not once its own entry is erased, which is why DropStaleFades runs after the loop over the
	// things.
	FCoronaFade &FadeOf(const AActor *actor)
	{
		FCoronaFade &entry = FadeTable().fades[actor];
		if (entry.spawnOrder != actor->SpawnOrder || entry.pass == 0) entry = {actor->SpawnOrder, 0.0, 0};
		entry.pass = FadeTable().pass;
		return entry;
	}
	void DropStaleFades()
	{
		FCoronaTable &table = FadeTable();
		constexpr size_t keep = 4096;
		// Up to 4096 entries nothing is scanned; beyond that, entries unseen for more than 1000
		// passes go, so the table can still exceed this size while its entries are fresh.
		if (table.fades.size() <= keep) return;
		std::erase_if(table.fades, [&](const auto &entry) { return entry.second.pass + 1000 < table.pass; });
	}

	// The view's own actor never hides a corona; anything else the trace meets does.
	ETraceStatus CoronaTraceCallback(FTraceResults &results, void *data)
	{
		const FRenderViewpoint *vp = static_cast<const FRenderViewpoint *>(data);
		if (results.HitType == TRACE_HitActor && results.HitActor == vp->ViewActor) return TRACE_Skip;
		return TRACE_Stop;
	}

	// The picture a corona shows: the thing's own picture, else the first rotation of its frame.
	FGameTexture *CoronaPicture(const AActor *actor)
	{
		int id = actor->picnum.GetIndex();
		if (id <= 0)
		{
			if (actor->sprite < 0 || unsigned(actor->sprite) >= SpriteDefTable.Size()) return nullptr;
			const FSpriteDef &def = SpriteDefTable[unsigned(actor->sprite)];
			if (actor->frame >= def.numframes) return nullptr;
			bool mirror = false;
			id = def.GetFrameTexture(actor->frame, 0, &mirror, false, 0.0);
		}
		// Either source can yield an unusable id. A null result only stops the drawing: the fade
		// has already been moved by then.
		if (id <= 0 || id >= TexMan.NumTextures()) return nullptr;
		FGameTexture *texture = TexMan.GetGameTexture(id);
		if (texture == nullptr || texture->UseType == ETextureUse::Null || texture->TexelWidth == 0)
			return nullptr;
		return texture;
	}
} // namespace

double HW_CoronaFade(const AActor *actor)
{
	// Looks up with find, so that asking about an unknown thing adds no entry; it reads as 0, as
	// does one whose spawn number differs.
	const auto found = FadeTable().fades.find(actor);
	return found != FadeTable().fades.end() && found->second.spawnOrder == actor->SpawnOrder
	           ? found->second.fade
	           : 0.0;
}

double HW_CoronaAlpha(double alpha, double fade, double distance, double range)
{
	double a = alpha * fade;
	// With a range of 100, full strength holds from 10 up to 50. At distance 5 the factor is 1 -
	// 5/10 = 0.5, at 75 it is 1 - 25/50 = 0.5, and at 100 it reaches 0. A zero range enters
	// neither branch, so nothing divides by zero.
	const double near = 0.1 * range, half = range / 2;
	if (distance < near)
		a *= 1 - std::fabs(distance - near) / near;
	else if (distance >= half && half > 0)
		a *= 1 - (distance - half) / half;
	return a;
}

void HWDrawInfo::DrawCoronaPass(FRenderState &state)
{
	if (Coronas.empty() || RenderDevice == nullptr) return;
	FCoronaTable &table = FadeTable();
	table.pass++;
	// Depth is off because the quads lie flat over the scene; the trace below decides what hides
	// them.
	state.EnableDepthTest(false);
	state.SetDepthMask(false);
	const HWViewpointBlock block = WindowPixelBlock();
	state.UploadViewpoint(block);
	const uint64_t now = RenderDevice->frameStartMs;
	// A view's first pass has no earlier one to measure from: its coronas start where they are.
	const double dt =
	    LastCoronaUpdateMs != 0 && now >= LastCoronaUpdateMs ? double(now - LastCoronaUpdateMs) * 0.009 : 0.0;
	// The factor 0.009 per millisecond makes a full fade last about 111 ms; a 16 ms frame moves it
	// by 0.144.
	LastCoronaUpdateMs = now;
	const DVector3 eye = Viewpoint.Pos;
	for (AActor *actor : Coronas)
	{
		if (actor == nullptr || actor->IsDestroyed()) continue;
		const DVector2 xy =
		    OffsetPositionThroughPortals(Level, DVector2(actor->pos.X, actor->pos.Y), DVector2(0, 0));
		const DVector3 centre(xy.X, xy.Y, actor->pos.Z + actor->Height / 2);
		const double range = std::max(actor->radius, actor->renderradius);
		const DVector3 toEye = eye - centre;
		const double distance = toEye.Length();
		// Beyond its reach a thing is neither traced nor stamped, so its fade stands still and its
		// entry ages.
		if (distance > range) continue;
		FCoronaFade &entry = FadeOf(actor);
		bool hidden = false;
		// At distance 0 there is no direction to normalise, and the corona counts as unhidden.
		if (distance > 0 && actor->CurSector != nullptr)
		{
			FTraceResults results;
			hidden = Trace(centre, actor->CurSector, toEye / distance, distance, AF1_SOLID, 0x8000, actor,
			               results, 0, CoronaTraceCallback, &Viewpoint);
		}
		entry.fade = hidden ? std::max(0.0, entry.fade - dt) : std::min(1.0, entry.fade + dt);
		if (entry.fade > 0) DrawCoronaQuad(state, actor, centre, entry.fade, distance);
	}
	DropStaleFades();
	state.AlphaFunc(0.0f);
	state.SetTextureMode(0);
	state.SetMaterial(nullptr, 0, 0);
	state.SetRenderStyle(FBlendStyle{1, 1, 0, 0});
	state.SetColor(1, 1, 1, 1);
	// The window-pixel block gives way to the view's own matrices again, for whatever is drawn
	// next.
	state.UploadViewpoint(VPUniforms);
	state.EnableDepthTest(true);
	state.SetDepthMask(true);
}

void HWDrawInfo::DrawCoronaQuad(FRenderState &state, AActor *actor, const DVector3 &centre, double fade,
                                double distance)
{
	FGameTexture *texture = CoronaPicture(actor);
	FMaterial *material = texture != nullptr ? RenderDevice->GetMaterial(texture, 0) : nullptr;
	if (material == nullptr) return;
	// The centre through the view's matrices, in (x, height, y) order.
	const float p[4] = {float(centre.X), float(centre.Z), float(centre.Y), 1.0f};
	float eyeSpace[4], clip[4];
	for (int r = 0; r < 4; r++)
		eyeSpace[r] = VPUniforms.ViewMatrix[r] * p[0] + VPUniforms.ViewMatrix[4 + r] * p[1] +
		              VPUniforms.ViewMatrix[8 + r] * p[2] + VPUniforms.ViewMatrix[12 + r] * p[3];
	for (int r = 0; r < 4; r++)
		clip[r] = VPUniforms.ProjectionMatrix[r] * eyeSpace[0] +
		          VPUniforms.ProjectionMatrix[4 + r] * eyeSpace[1] +
		          VPUniforms.ProjectionMatrix[8 + r] * eyeSpace[2] +
		          VPUniforms.ProjectionMatrix[12 + r] * eyeSpace[3];
	// Behind the eye a corona has no place on the screen.
	if (clip[3] <= 0) return;
	// Clip y points up and window y down, hence the flip: y/w = 1 lands on row 0. The division
	// relies on the positive w checked above.
	const float sx = (clip[0] / clip[3] + 1) * float(WindowWidth) / 2,
	            sy = (1 - clip[1] / clip[3]) * float(WindowHeight) / 2;
	const double range = std::max(actor->radius, actor->renderradius);
	const float alpha = float(HW_CoronaAlpha(actor->Alpha, fade, distance, range));
	// Written as a negation so that a NaN alpha is rejected too.
	if (!(alpha > 0)) return;

	state.SetColor(1, 1, 1, alpha);
	state.mSurfaceUniforms.DesaturationFactor = 0;
	state.mSurfaceUniforms.LightLevel = R_IsSoftwareLightMode(LightMode) ? 1.0f : -1.0f;
	state.SetLightIndex(-1);
	const uint8_t flags = actor->RenderStyle.Flags;
	state.SetTextureMode(HW_StyleTextureMode(flags));
	state.SetRenderStyle(actor->RenderStyle);
	state.AlphaFunc(-0.001f);
	state.SetMaterial(material, 4, 0, -1);
	// These are half extents, tied to the window's height and not to distance: a picture 64 wide
	// at scale 1 in a window 1000 high gives 64, a quad 128 pixels across.
	const float hw = float(actor->Scale.X * texture->DisplayWidth * 0.001 * double(WindowHeight)),
	            hh = float(actor->Scale.Y * texture->DisplayHeight * 0.001 * double(WindowHeight));
	auto [v, first] = state.AllocVertices(4);
	const float xs[4] = {sx - hw, sx + hw, sx - hw, sx + hw}, ys[4] = {sy - hh, sy - hh, sy + hh, sy + hh};
	const float us[4] = {0, 1, 0, 1}, vs[4] = {0, 0, 1, 1};
	for (int i = 0; i < 4; i++)
		v[i] = {xs[i], ys[i], 1.0f, -1.0f, us[i], vs[i], 0, 0};
	state.Draw(DT_TriangleStrip, int(first), 4);
}
