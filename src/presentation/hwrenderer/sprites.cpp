// Thing processing of the hardware view: which things show, the frame and rotation each shows
// from the eye, its billboard's corners from the picture's size and offsets, the floor clip, its
// light and style; and the quad drawn through the render state. Nothing here writes play state:
// flips and the first-tic state of a thing are worked on in local copies.
#include "presentation/hwrenderer/sprites.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "framework/console/cvars.h"
#include "framework/platform/framebuffer.h"
#include "framework/platform/renderstats.h"
#include "framework/rendering/renderstate.h"
#include "framework/textures/gametexture.h"
#include "framework/scriptruntime/objects/legacyrenderstyles.h"
#include "framework/textures/renderstyles.h"
#include "framework/textures/texturemanager.h"
#include "framework/utility/detmath.h"
#include "framework/utility/services/textureservice.h"
#include "framework/textures/upscaling.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "simulation/records/actor.h"
#include "simulation/records/actorflags.h"
#include "simulation/records/ffloor.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/mapgeometry.h"
#include "simulation/records/player.h"
#include "simulation/records/portals.h"
#include "simulation/records/secnode.h"
#include "presentation/hwrenderer/drawinfo.h"
#include "presentation/hwrenderer/dynlights.h"
#include "presentation/hwrenderer/lighting.h"
#include "presentation/hwrenderer/models.h"
#include "presentation/renderview/spritelight.h"
#include "presentation/renderview/thingdistance.h"
#include "simulation/world/portals.h"

CVAR(Int, gl_spriteclip, 2, CVF_Archive, nullptr);
CVAR(Float, gl_sclipthreshold, 10.0f, CVF_Archive, nullptr);
CVAR(Float, gl_sclipfactor, 1.8f, CVF_Archive, nullptr);
CVAR(Float, r_spriteclipanamorphicminbias, 0.6f, CVF_Archive,
     "lower bound of the perspective (anamorphic) clip factor");
CVAR(Bool, r_debug_nolimitanamorphoses, false, 0, "drop the radius-based bound of that factor");
CVAR(Bool, gl_usecolorblending, true, CVF_Archive | 0x400, "full-bright additive sprites blend by colour");
CVAR(Float, gl_mask_sprite_threshold, 0.5f, CVF_Archive | 0x400, nullptr);
CUSTOM_CVAR(Int, gl_fuzztype, 8, CVF_Archive, nullptr)
{
	if (unsigned(int(self)) > 8) self = 0;
}
CVAR(Bool, gl_sprite_blend, false, CVF_Archive | 0x400, nullptr);
CVAR(Bool, r_showhitbox, false, 0x8000 | 0x400, "show actor hitboxes");
EXTERN_CVAR(Float, r_actorspriteshadowdist);
EXTERN_CVAR(Float, r_actorspriteshadowalpha);
EXTERN_CVAR(Float, r_actorspriteshadowfadeheight);
EXTERN_CVAR(Bool, gl_enhanced_nightvision);
EXTERN_CVAR(Bool, gl_light_particles);
EXTERN_CVAR(Bool, hw_force_cambbpref);
EXTERN_CVAR(Bool, gl_billboard_faces_camera);

namespace
{
	constexpr uint8_t OpAdd = 1, OpSubtract = 2, OpReverseSubtract = 3, OpFuzz = 4, OpShadow = 8;
	constexpr uint8_t FactorZero = 0, FactorOne = 1, FactorSrcAlpha = 2, FactorInvSrcAlpha = 3;
	constexpr uint8_t StyleFlagTransSoulsAlpha = 1, StyleFlagAlphaOne = 2, StyleFlagAlphaTexture = 4,
	                  StyleFlagFillColor = 8, StyleFlagInverted = 0x10, StyleFlagNoFog = 0x40;
	// Render flag bit of a frame drawn at full brightness.
	constexpr uint32_t FullbrightFlag = 0x10;
	// A thing (or the master of a thing that its master's eyes do not see) with this bit, or the
	// camera that has just walked through the line portal being drawn, is hidden from a view
	// point within 32 units of it across.
	constexpr uint32_t HideNearViewBit = 0x2000000;
	constexpr double HideNearViewReach = 32;
	// The entry of a sector's special and additive colours that things take.
	constexpr int SpriteColorIndex = 4;
	// The view's full-bright flags: a fixed colour map, night vision and stealth vision.
	constexpr int FixedColormapBit = 1, NightVisionBit = 2, StealthVisionBit = 4;

	float FloatCVar(const char *name, float fallback)
	{
		FBaseCVar *var = FindConsoleVariable(name);
		return var != nullptr ? var->GetValueAs(CVAR_Float).Float : fallback;
	}

	// An angle in degrees as 2^32 a turn; non-finite values give 0.
	uint32_t DegreesToBam(double degrees)
	{
		if (!std::isfinite(degrees)) return 0;
		const double turns = degrees / 360.0;
		return uint32_t(int64_t(std::llround((turns - std::floor(turns)) * 4294967296.0)));
	}

	bool IsCorpse(const AActor *actor)
	{
		return (actor->flags & AF1_CORPSE) && !(actor->flags & AF1_ICECORPSE);
	}

	// The height of the plane's portal when it is a linked one things pass, else `none`.
	float LinkedPortalHeight(const Sector *sector, int plane, float none)
	{
		if (sector == nullptr || sector->PortalBlocksMovement(plane)) return none;
		const double z = sector->GetPortalPlaneZ(plane);
		return z == PORTAL_NO_PLANE ? none : float(z);
	}

	// Whether the camera's own body, placed `shift` from where it stands, is kept out of its
	// view: not when the view shows it; always when the eye is set off the camera's own; and
	// when the body stands where the eye's camera does, or its head reaches through a linked
	// ceiling portal over it (the room above would show it from below, around the eye).
	bool HidesOwnBody(const FRenderViewpoint &vp, const AActor *camera, const DVector3 &shift)
	{
		if (vp.DrawCameraActor) return false;
		if (vp.EyeOffset) return true;
		const DVector3 at = camera->pos + shift;
		if (std::fabs(at.X - vp.CameraOrigin.X) < 2 && std::fabs(at.Y - vp.CameraOrigin.Y) < 2) return true;
		constexpr float none = -3.4028235e38f;
		const double portal = LinkedPortalHeight(camera->CurSector, SECTOR_CEILING, none);
		if (portal == none) return false;
		const double z = camera->pos.Z;
		double top = z + camera->Height;
		if (camera->player != nullptr) top = std::max(top, camera->player->viewz) + 1;
		return z < portal && portal <= top;
	}

	// Whether a missile of the view's own actor is hidden, still near the shooter's eye at
	// `pos`. Once it has been shown clear of the eye it is never hidden again: the mark is
	// the renderer's, so a drawn frame leaves no trace in play state.
	bool HiddenNearShooter(const FRenderViewpoint &vp, AActor *missile, const DVector3 &pos)
	{
		if (!(missile->flags & AF1_MISSILE) || missile->RenderNearShooterChecked) return false;
		const AActor *shooter = missile->target;
		if (shooter == nullptr || shooter->IsDestroyed() || shooter != vp.ViewActor) return false;
		const double speed = missile->Vel.Length(), r = shooter->radius;
		if (speed >= 0.5 * r)
		{
			const double clip = std::min(std::max(missile->Speed, r), 2 * r);
			if ((pos - vp.Pos).LengthSquared() < clip * clip) return true;
		}
		missile->RenderNearShooterChecked = true;
		return false;
	}

	// A level split plane at height z, in the form the shader reads.
	void LevelSplitPlane(float z, float out[4])
	{
		out[0] = 0, out[1] = 0, out[2] = 1, out[3] = z;
	}

	// A thing that shows only over a range of angles is asked from where the eye looks at it in
	// its own place: one carried through a line portal sees the eye moved and turned back.
	bool InsideVisibleAngles(AActor *actor, const FRenderViewpoint &vp, const HWThingPlacement &placement)
	{
		if (!(actor->renderflags & ARF1_MASKROTATION)) return true;
		if (placement.through != 2)
			return actor->IsInsideVisibleAngles(vp.Pos, vp.sector != nullptr ? vp.sector->PortalGroup : 0);
		const DVector3 seen = vp.Pos - actor->pos - placement.shift;
		const double turn = -placement.turn * (M_PI / 180.0);
		const double c = std::cos(turn), s = std::sin(turn);
		const DVector3 eye(actor->pos.X + seen.X * c - seen.Y * s, actor->pos.Y + seen.X * s + seen.Y * c,
		                   actor->pos.Z + seen.Z);
		return actor->IsInsideVisibleAngles(eye,
		                                    actor->CurSector != nullptr ? actor->CurSector->PortalGroup : 0);
	}
} // namespace

void HW_SpriteClipBounds(const AActor *actor, double x, double y, double &floorZ, double &ceilingZ)
{
	constexpr double unset = 1e8;
	const Sector *sector = actor->CurSector;
	floorZ = unset, ceilingZ = -unset;
	if (sector->e != nullptr && sector->e->ffloors.Size() > 0)
	{
		for (const F3DFloor *floor : sector->e->ffloors)
		{
			if (floor->flags & FF_THISINSIDE) continue;
			if (floorZ == unset && floor->top.plane->ZatPoint(x, y) == actor->floorz) floorZ = actor->floorz;
			if (ceilingZ == -unset && floor->bottom.plane->ZatPoint(x, y) == actor->ceilingz)
				ceilingZ = actor->ceilingz;
			if (floorZ != unset && ceilingZ != -unset) break;
		}
	}
	else if (const Sector *transfer = sector->heightsec;
	         transfer != nullptr && !(transfer->MoreFlags & SECMF_IGNOREHEIGHTSEC) &&
	         (actor->flags2 & AF2_ONMOBJ) && transfer->floorplane.ZatPoint(x, y) == actor->floorz)
	{
		floorZ = actor->floorz;
		ceilingZ = actor->ceilingz;
	}
	if (floorZ == unset) floorZ = sector->floorplane.ZatPoint(x, y) - actor->Floorclip;
	if (ceilingZ == -unset) ceilingZ = sector->ceilingplane.ZatPoint(x, y);
}

void HW_ClipSpriteToFloor(AActor *actor, double floorZ, double ceilingZ, double &z1, double &z2)
{
	const int mode = *gl_spriteclip;
	if (mode <= 0 || (actor->flags2 & AF2_FLOATBOB)) return;
	const bool corpse = IsCorpse(actor);
	const bool always =
	    (actor->player != nullptr || (actor->flags3 & AF3_ISMONSTER) || actor->IsKindOf(NAME_Inventory)) &&
	    !corpse;
	if (!always && mode < 2) return;
	const bool smart = !always && mode == 3;
	const double S = z1 - z2;
	const double diff = z2 - floorZ;
	double f = diff >= -1 ? 0 : diff + 1;
	const double thr = *gl_sclipthreshold, k = *gl_sclipfactor;
	const bool walker = (actor->flags3 & AF3_ISMONSTER) && !corpse && !(actor->flags & AF1_NOGRAVITY);
	if (smart)
	{
		if (corpse || S > std::fabs(f)) f *= std::clamp(std::fabs(f) * k / (S + 1), 0.5, 1.0);
		if (f == 0)
		{
			double l = z1 - ceilingZ > 1 ? z1 - ceilingZ - 1 : 0;
			if (walker ? l > thr : l >= thr) return;
			const double m = std::fabs(l);
			if (S > m) l *= std::clamp(m * k / (S + 1), 0.5, 1.0);
			z1 -= l;
			z2 -= l;
			return;
		}
	}
	if (walker ? f < -1.8 * thr : f <= -thr) return;
	z1 -= f;
	z2 -= f;
}

void HW_PerspectiveClipSprite(HWSpritePiece &piece, const AActor *actor, const FRenderViewpoint &vp)
{
	const DVector3 &eye = vp.Pos;
	double f0 = std::clamp(double(*r_spriteclipanamorphicminbias), 0.3, 1.0);
	// Near things may not shrink by more than their own width: a thing the eye stands beside
	// keeps nearly its size.
	const double reach = std::hypot(piece.x - eye.X, piece.y - eye.Y);
	if (!*r_debug_nolimitanamorphoses && reach > 0) f0 = std::max(f0, 1 - actor->radius / reach);
	const Sector *own = actor->CurSector;
	double bottom = 1, top = 1;
	if (vp.sector != nullptr && own != nullptr)
	{
		const double viewFloor = vp.sector->floorplane.ZatPoint(eye.X, eye.Y);
		const double viewCeiling = vp.sector->ceilingplane.ZatPoint(eye.X, eye.Y);
		if (eye.Z > piece.z2 && eye.Z > viewFloor)
		{
			const double thingFloor = own->floorplane.ZatPoint(actor->pos.X, actor->pos.Y) - actor->Floorclip;
			bottom = std::min(viewFloor - eye.Z, thingFloor - eye.Z) / (piece.z2 - eye.Z);
		}
		if (piece.z1 > eye.Z && viewCeiling > eye.Z)
		{
			const double thingCeiling = own->ceilingplane.ZatPoint(piece.x, piece.y);
			top = std::min(viewCeiling - eye.Z, thingCeiling - eye.Z) / (piece.z1 - eye.Z);
		}
	}
	// A thing with its feet or waist in water is left as it stands.
	const double fit = actor->waterlevel == 1 || actor->waterlevel == 2 ? 1 : std::min(top, bottom);
	const double f = std::min(std::max(f0, fit), 1.0);
	if (f == 1) return;
	// Drawn nearer along the lines to the eye, it covers the same pixels at a smaller size that
	// fits between the planes.
	const auto towards = [f](float corner, double view) { return float(corner * f + view * (1 - f)); };
	piece.x1 = towards(piece.x1, eye.X), piece.y1 = towards(piece.y1, eye.Y),
	piece.z1 = towards(piece.z1, eye.Z);
	piece.x2 = towards(piece.x2, eye.X), piece.y2 = towards(piece.y2, eye.Y),
	piece.z2 = towards(piece.z2, eye.Z);
}

void HWSpritePiece::FromSector(HWDrawInfo *di, FRenderState &state, Sector *sector)
{
	for (FSecnode *node = sector->touching_renderthings; node != nullptr; node = node->sectorNext)
	{
		AActor *thing = node->thing;
		if (thing == nullptr || !di->SeenThings.insert(thing).second || thing->IsDestroyed()) continue;
		// A thing reaching into the sector from an area the view does not look into.
		if (thing->subsector != nullptr && !di->SectionVisible(thing->subsector)) continue;
		if (di->CameraSectorView && HW_HidesUnfoundSecret(thing->CurSector)) continue;
		DrawWithShadow(di, state, thing, sector, {});
	}
	FromSectorPortalThings(di, state, sector);
}

void HWSpritePiece::FromSectorPortalThings(HWDrawInfo *di, FRenderState &state, Sector *sector)
{
	// Things standing beyond a linked floor or ceiling portal that reach into this sector: drawn
	// here at the place they hold in its coordinates, cut at the portal's plane.
	const FLevelLocals *level = di->Level;
	for (FSecnode *node = sector->sectorportal_thinglist; node != nullptr; node = node->sectorNext)
	{
		AActor *thing = node->thing;
		if (thing == nullptr || thing->IsDestroyed() || thing->CurSector == nullptr) continue;
		HWThingPlacement placement;
		placement.through = 1;
		if (level != nullptr)
		{
			const DVector2 d =
			    level->Displacements.getOffset(thing->CurSector->PortalGroup, sector->PortalGroup);
			placement.shift = DVector3(d.X, d.Y, 0);
		}
		DrawWithShadow(di, state, thing, sector, placement);
	}
}

void HWSpritePiece::DrawWithShadow(HWDrawInfo *di, FRenderState &state, AActor *thing, Sector *sector,
                                   const HWThingPlacement &placement)
{
	// The shadow goes first: at one depth with the thing, it lies under it.
	if (ThingCastsSpriteShadow(thing))
	{
		const double reach = *r_actorspriteshadowdist;
		if ((thing->pos + placement.shift - di->Viewpoint.Pos).LengthSquared() <= reach * reach)
			FromActor(di, state, thing, sector, true, placement);
	}
	FromActor(di, state, thing, sector, false, placement);
}

void HWDrawInfo::ProcessActorsInLinePortal(const Line *line, FRenderState &state)
{
	// Only a portal that things pass both ways carries their bodies: its far line's portal must
	// lead back here.
	const FLinePortal *portal = GetLinePortal(line);
	if (portal == nullptr || !(portal->mFlags & PORTF_PASSABLE) || portal->mDestination == nullptr) return;
	const Line *dest = portal->mDestination;
	const FLinePortal *back = GetLinePortal(dest);
	if (back == nullptr || back->mOrigin != dest || back->mDestination != line) return;
	std::unordered_set<AActor *> handled;
	for (FSecnode *node = portal->lineportal_thinglist; node != nullptr; node = node->sectorNext)
	{
		AActor *thing = node->thing;
		if (thing == nullptr || thing->IsDestroyed() || !handled.insert(thing).second) continue;
		DVector3 moved = thing->pos;
		TranslatePortalXY(line, moved.X, moved.Y);
		TranslatePortalZ(line, moved.Z);
		// The camera's body (or what its eyes do not see) is not carried from where the eye is,
		// nor to it.
		if (!Viewpoint.DrawCameraActor)
		{
			const AActor *viewer = thing;
			if ((thing->flags8 & AF8_MASTERNOSEE) && thing->master != nullptr &&
			    !thing->master->IsDestroyed())
				viewer = thing->master;
			DVector3 carried = viewer->pos;
			TranslatePortalXY(line, carried.X, carried.Y);
			const auto atEye = [this](const DVector3 &p) {
				return std::fabs(p.X - Viewpoint.CameraOrigin.X) < 2 &&
				       std::fabs(p.Y - Viewpoint.CameraOrigin.Y) < 2;
			};
			if (viewer == Viewpoint.ViewActor && (atEye(viewer->pos) || atEye(carried))) continue;
		}
		double yaw = thing->angle;
		TranslatePortalAngle(line, yaw);
		HWThingPlacement placement;
		placement.through = 2;
		placement.shift = moved - thing->pos;
		placement.turn = yaw - thing->angle;
		HWSpritePiece::DrawWithShadow(this, state, thing, thing->CurSector, placement);
	}
}

FGameTexture *HW_DrawableTexture(int id)
{
	if (id <= 0 || id >= TexMan.NumTextures()) return nullptr;
	FGameTexture *texture = TexMan.GetGameTexture(id);
	if (texture == nullptr || texture->UseType == ETextureUse::Null || texture->TexelWidth == 0 ||
	    texture->TexelHeight == 0)
		return nullptr;
	return texture;
}

HWFogball HW_FogballOf(const AActor *actor, const DVector3 &shift)
{
	// Its arguments give the colour (0..255 a channel, turned into linear light) and the radius.
	auto linear = [](int32_t channel) { return float(std::pow(std::clamp(channel, 0, 255) / 255.0, 2.2)); };
	const DVector3 at = actor->pos + shift;
	return HWFogball{float(at.X),
	                 float(at.Y),
	                 float(at.Z),
	                 float(actor->args[3]),
	                 linear(actor->args[0]),
	                 linear(actor->args[1]),
	                 linear(actor->args[2]),
	                 float(actor->Alpha)};
}

int HW_StyleTextureMode(uint8_t styleFlags)
{
	return (styleFlags & StyleFlagAlphaTexture) ? 4
	       : (styleFlags & StyleFlagFillColor)  ? 1
	       : (styleFlags & StyleFlagInverted)   ? 3
	                                            : 0;
}

int HW_ApplyFuzzType(FBlendStyle &style, float &alpha)
{
	// Without a fuzz shader, or for an inverted picture, fuzz darkens as the shadow does.
	if (*gl_fuzztype == 0 || (style.Flags & StyleFlagInverted))
	{
		style.BlendOp = OpShadow;
		return -1;
	}
	style = FBlendStyle{OpAdd, FactorSrcAlpha, FactorInvSrcAlpha, 0};
	alpha = 0.99f;
	return *gl_fuzztype + 6;
}

void HWSpritePiece::FromActor(HWDrawInfo *di, FRenderState &, AActor *actor, Sector *sector, bool shadowCopy,
                              const HWThingPlacement &placement)
{
	if (actor == nullptr || actor->IsDestroyed()) return;
	const FRenderViewpoint &vp = di->Viewpoint;
	if (R_ThingBeyondClassDistance(actor, vp.Pos)) return;
	const int picnum = actor->picnum.GetIndex();
	// A fog ball is no picture either: the scene's shaders lay its fog over what lies behind it.
	static const FName nameFogball("Fogball");
	const bool fogball = actor->GetClass()->IsDescendantOf(nameFogball);
	if (!fogball && actor->sprite == 0 && picnum <= 0) return;
	if (!actor->IsVisibleToPlayer()) return;
	if (!InsideVisibleAngles(actor, vp, placement)) return;
	if (fogball)
	{
		if (!shadowCopy) di->Fogballs.push_back(HW_FogballOf(actor, placement.shift));
		return;
	}
	// A corona is no picture in the scene: it glows over the finished view.
	static const FName nameCorona("Corona");
	if (actor->GetClass()->IsDescendantOf(nameCorona))
	{
		if (!shadowCopy) di->Coronas.push_back(actor);
		return;
	}
	// Stealth vision shows stealthy things however faint they are (all but the camera).
	const bool stealthSeen =
	    (actor->flags & AF1_STEALTH) && (di->FullbrightFlags & StealthVisionBit) && actor != vp.ViewActor;
	if (((actor->renderflags & ARF1_INVISIBLE) || !IsVisible(actor->RenderStyle, actor->Alpha)) &&
	    !stealthSeen)
		return;
	// Things made for other renderers, or hidden from this one.
	if (FloatCVar("r_debug_disable_vis_filter", 0) == 0 &&
	    (actor->RenderRequired & ~RendererCapabilityFlags) != 0)
		return;
	if ((actor->RenderHidden & RendererCapabilityFlags) != 0) return;
	// What its master's eyes do not see counts as the master's for the tests of the eye.
	AActor *viewer = actor;
	if ((actor->flags8 & AF8_MASTERNOSEE) && actor->master != nullptr && !actor->master->IsDestroyed())
		viewer = actor->master;
	// A master is seen across a plane portal with the thing; one carried through a line portal
	// stays where it is.
	const DVector3 viewerShift =
	    placement.through == 1 || viewer == actor ? placement.shift : DVector3(0, 0, 0);
	if (viewer == vp.ViewActor && HidesOwnBody(vp, viewer, viewerShift)) return;
	if ((viewer->renderflags & HideNearViewBit) || viewer == HW_PortalStack().crossedCamera)
	{
		const DVector3 at = viewerShift + ((viewer->renderflags & ARF1_DONTINTERPOLATE)
		                                       ? viewer->pos
		                                       : viewer->Prev + (viewer->pos - viewer->Prev) * vp.TicFrac);
		if (std::fabs(at.X - vp.Pos.X) < HideNearViewReach && std::fabs(at.Y - vp.Pos.Y) < HideNearViewReach)
			return;
	}
	const bool inMirror = HW_PortalStack().mirrorCount > 0 || HW_PortalStack().planeMirrorCount > 0;
	if ((actor->renderflags2 & ARF2_INVISIBLEINMIRRORS) && inMirror) return;
	if ((actor->renderflags2 & ARF2_ONLYVISIBLEINMIRRORS) && !inMirror) return;

	const double f = vp.TicFrac;
	const DVector3 pos = placement.shift + ((actor->renderflags & ARF1_DONTINTERPOLATE)
	                                            ? actor->pos
	                                            : actor->Prev + (actor->pos - actor->Prev) * f);
	HWSpritePiece piece;
	piece.actor = actor;
	DVector2 scale = actor->Scale;
	int spriteNumber = actor->sprite;
	if (actor->player != nullptr) actor->ApplyPlayerSkinScale(spriteNumber, scale);
	// A thing its definitions show as a model draws that in place of any picture; a thing shown
	// by a picture of its own has none.
	const ModelFrameDef *model = picnum <= 0 ? HW_FindThingModel(actor, spriteNumber) : nullptr;

	// A moving picture right at the eye would fill the screen; a model keeps its own shape there.
	if (model == nullptr && std::fabs(pos.X - vp.Pos.X) < 2 && std::fabs(pos.Y - vp.Pos.Y) < 2 &&
	    vp.Pos.Z >= pos.Z - 2 && vp.Pos.Z <= pos.Z + actor->Height + 2 &&
	    !(actor->Vel.X == 0 && actor->Vel.Y == 0 && actor->Vel.Z == 0))
		return;
	if (HiddenNearShooter(vp, actor, pos)) return;
	// In a portal's view a thing behind its line is not there, unless the portal carried it
	// there: its body reaches through the line.
	if (placement.through != 2 && di->ClipPortal != nullptr && !di->ClipPortal->TestPoint(pos.X, pos.Y))
		return;

	double yaw = actor->angle + placement.turn, pitch = actor->pitch, roll = actor->roll;
	if (actor->renderflags & ARF1_INTERPOLATEANGLES)
	{
		auto between = [f](double from, double to)
		{ return from + int32_t(DegreesToBam(to) - DegreesToBam(from)) * (360.0 / 4294967296.0) * f; };
		// The previous yaw turns with the current one, or the thing would spin round the turn.
		yaw = between(actor->PrevAngle + placement.turn, actor->angle + placement.turn);
		pitch = between(actor->PrevPitch, actor->pitch);
		roll = between(actor->PrevRoll, actor->roll);
	}
	double x = pos.X + actor->WorldOffset.X, y = pos.Y + actor->WorldOffset.Y;
	// Only a billboard sinks into a liquid floor: a flat sprite sunk by it would lie under the
	// floor, unseen, and a wall sprite would slide down its wall.
	const bool sinks = (actor->renderflags & (ARF1_WALLSPRITE | ARF1_FLATSPRITE)) == 0;
	double z = pos.Z + actor->WorldOffset.Z - (sinks ? actor->Floorclip : 0.0);
	if (shadowCopy)
		z = actor->floorz + placement.shift.Z;
	else if (actor->flags2 & AF2_FLOATBOB)
	{
		const int maptime = actor->Level != nullptr ? actor->Level->maptime : 0;
		const double phase = (maptime * actor->FloatBobFactor + actor->FloatBobPhase + f) * 67108864.0;
		const uint32_t angle = std::isfinite(phase) ? uint32_t(int64_t(std::fmod(phase, 4294967296.0))) : 0;
		z += actor->FloatBobStrength * 8 * FQuarterSineTable::Sin(angle);
	}

	// A model casts no picture's shadow.
	if (model != nullptr)
	{
		if (shadowCopy) return;
		piece.modelFrame = model;
		piece.x = float(x), piece.y = float(y), piece.z = float(z);
		// Its height sorts it against see-through planes as a sprite of its size would be.
		piece.z1 = float(z + actor->Height), piece.z2 = float(z);
		piece.pitch = float(pitch), piece.yaw = float(yaw), piece.roll = float(roll);
		piece.depth = float((x - vp.Pos.X) * std::cos(vp.Yaw * M_PI / 180) +
		                    (y - vp.Pos.Y) * std::sin(vp.Yaw * M_PI / 180));
		FinishThingPiece(di, piece, actor, sector, actor->renderflags, pos, false, placement);
		return;
	}

	// The frame: the rotation that faces the eye, and whether it is drawn mirrored. An
	// orthographic view looks along its own direction everywhere, so that is what every thing
	// turns its rotation to, wherever it stands in the box.
	const double viewing = di->OrthoView ? vp.Yaw : std::atan2(y - vp.Pos.Y, x - vp.Pos.X) * (180.0 / M_PI);
	bool mirror = false;
	int textureId = 0;
	if (picnum > 0)
	{
		FGameTexture *own = TexMan.GetGameTexture(picnum);
		if (own == nullptr) return;
		textureId = picnum;
		if (own->SpriteFrame != 0xFFFF && own->SpriteFrame < SpriteFrameTable.Size())
		{
			const FSpriteFrame &frame = SpriteFrameTable[own->SpriteFrame];
			const double base = frame.Texture[0] == frame.Texture[1] ? 202.5 : 191.25;
			const double a = (actor->flags7 & AF7_SPRITEANGLE) ? actor->SpriteAngle + base
			                                                   : base + viewing - actor->SpriteRotation - yaw;
			const int rot = int(DegreesToBam(a) >> 28);
			textureId = frame.Texture[rot];
			mirror = (frame.Flip >> rot) & 1;
		}
	}
	else
	{
		if (spriteNumber < 0 || unsigned(spriteNumber) >= SpriteDefTable.Size()) return;
		const FSpriteDef &def = SpriteDefTable[unsigned(spriteNumber)];
		if (actor->frame >= def.numframes) return;
		const bool flat = (actor->renderflags & ARF1_FLATSPRITE) != 0;
		const double angle = (actor->flags7 & AF7_SPRITEANGLE) ? actor->SpriteAngle
		                     : flat                            ? 0.0
		                                                       : viewing - actor->SpriteRotation - yaw;
		textureId = def.GetFrameTexture(actor->frame, flat && !(actor->flags7 & AF7_SPRITEANGLE) ? 0 : -1,
		                                &mirror, (actor->renderflags & ARF1_SPRITEFLIP) != 0, angle);
	}
	if (textureId <= 0 || textureId >= TexMan.NumTextures()) return;
	FGameTexture *texture = TexMan.GetGameTexture(textureId);
	if (texture == nullptr || texture->UseType == ETextureUse::Null || texture->TexelWidth == 0 ||
	    texture->TexelHeight == 0)
		return;
	piece.texture = texture;

	// The flip flags as this frame draws them, in a copy: the thing keeps its own.
	uint32_t renderFlags = actor->renderflags;
	if (renderFlags & ARF1_SPRITEFLIP) renderFlags ^= ARF1_XFLIP;
	if (scale.X < 0)
	{
		scale.X = -scale.X;
		renderFlags ^= ARF1_XFLIP;
	}
	if (scale.Y < 0)
	{
		scale.Y = -scale.Y;
		renderFlags ^= ARF1_YFLIP;
	}
	// The picture's placing (by the hardware renderer's offset pair, r_spriteadjust bit 1): a
	// billboard draws only the rectangle its visible texels fill, framed by one empty texel so
	// that its filtered edges fade out; wall and flat sprites draw the whole picture.
	if (texture->SpriteData == nullptr) texture->SetupSpriteData();
	const bool billboard = (renderFlags & (ARF1_WALLSPRITE | ARF1_FLATSPRITE)) == 0;
	const FSpritePositioning &placing = texture->SpriteData[billboard ? 1 : 0];
	piece.framed = billboard;
	double sx = scale.X, sy = scale.Y;
	const double stretch = actor->Level != nullptr ? actor->Level->pixelstretch : 1.2;
	// Rolled and square-pixel sprites keep their picture's proportions under the view's stretch.
	if (shadowCopy) sy *= 0.15;
	if ((renderFlags & ARF1_ROLLSPRITE || actor->renderflags2 & ARF2_SQUAREPIXELS) &&
	    !(actor->renderflags2 & ARF2_STRETCHPIXELS) && stretch > 0)
	{
		sx *= std::sqrt(stretch);
		sy /= std::sqrt(stretch);
	}
	// The rectangle in map units at scale 1: its left and top edges from the origin (right and
	// up positive), its width and height.
	const double w = placing.Rect.Width, h = placing.Rect.Height;
	const double x0 = placing.Rect.Left, top = -placing.Rect.Top;
	piece.vTop = placing.V[0];
	piece.vBottom = placing.V[1];
	if (renderFlags & ARF1_YFLIP) std::swap(piece.vTop, piece.vBottom);
	// K: how far the quad's left edge lies left of the origin.
	double K;
	if (mirror == ((renderFlags & ARF1_XFLIP) != 0))
	{
		piece.uLeft = placing.U[0], piece.uRight = placing.U[1];
		K = -x0;
	}
	else
	{
		piece.uLeft = placing.U[1], piece.uRight = placing.U[0];
		K = x0 + w;
	}
	const double offx =
	    (actor->renderflags2 & ARF2_FLIPSPRITEOFFSETX) ? actor->SpriteOffset.X : -actor->SpriteOffset.X;
	const double offy =
	    (actor->renderflags2 & ARF2_FLIPSPRITEOFFSETY) ? actor->SpriteOffset.Y : -actor->SpriteOffset.Y;
	piece.kind = (renderFlags & ARF1_FLATSPRITE)   ? KindFlat
	             : (renderFlags & ARF1_WALLSPRITE) ? KindWall
	                                               : KindBillboard;
	piece.renderFlags = renderFlags;
	piece.renderFlags2 = actor->renderflags2;
	// A billboard the view turns (tilted, facing the eye or rolled) takes its offset in the view's
	// plane when its corners are turned, so that it turns about its own pivot; the others carry
	// it in their edges.
	const bool offsetInView = piece.kind == KindBillboard && !piece.MaySplit();
	if (offsetInView) piece.offx = float(offx), piece.offy = float(offy);
	const double leftEdge = -K * sx + (offsetInView ? 0 : offx), rightEdge = leftEdge + w * sx;
	double z1 = z + top * sy + offy, z2 = z1 - h * sy;
	if ((renderFlags & (ARF1_WALLSPRITE | ARF1_FLATSPRITE)) == 0 && h * sy > 0)
	{
		double floor = actor->floorz - actor->Floorclip, ceiling = actor->ceilingz;
		if (actor->CurSector != nullptr)
			HW_SpriteClipBounds(actor, pos.X - placement.shift.X, pos.Y - placement.shift.Y, floor, ceiling);
		HW_ClipSpriteToFloor(actor, floor + placement.shift.Z, ceiling + placement.shift.Z, z1, z2);
	}
	// The floor clip saw the picture where its offset puts it.
	if (offsetInView) z1 -= offy, z2 -= offy;
	piece.pitch = float(pitch), piece.yaw = float(yaw), piece.roll = float(roll);
	piece.pixelStretch = float(stretch);
	if (piece.kind == KindFlat)
	{
		// Lying down, the vertical offset lifts the picture; its top lies along the floor.
		piece.offy = float(offy);
		z1 -= offy, z2 -= offy;
	}
	piece.z1 = float(z1), piece.z2 = float(z2);
	piece.x = float(x), piece.y = float(y), piece.z = float(z);
	if (piece.kind == KindFlat)
	{
		piece.x1 = float(x + leftEdge), piece.x2 = float(x + rightEdge);
		piece.y1 = piece.y2 = float(y);
	}
	else if (renderFlags & ARF1_WALLSPRITE)
	{
		const double c = std::cos(yaw * M_PI / 180), s = std::sin(yaw * M_PI / 180);
		piece.x1 = float(x - leftEdge * s), piece.y1 = float(y + leftEdge * c);
		piece.x2 = float(x - rightEdge * s), piece.y2 = float(y + rightEdge * c);
	}
	else
	{
		// Across the view: the eye's right is (sin yaw, -cos yaw).
		const double rx = vp.SinYaw != 0 || vp.CosYaw != 0 ? vp.SinYaw : std::sin(vp.Yaw * M_PI / 180);
		const double ry = vp.SinYaw != 0 || vp.CosYaw != 0 ? -vp.CosYaw : -std::cos(vp.Yaw * M_PI / 180);
		double px = 0, py = 0;
		if (actor->renderflags2 & ARF2_ISOMETRICSPRITES)
		{
			// Drawn at the front of its box, towards the eye, so that what stands behind the
			// thing within its radius does not cut into the picture.
			const double push = 1.41421354 * actor->radius, vx = -ry, vy = rx;
			px = -push * vx, py = -push * vy;
		}
		piece.x1 = float(x + leftEdge * rx + px), piece.y1 = float(y + leftEdge * ry + py);
		piece.x2 = float(x + rightEdge * rx + px), piece.y2 = float(y + rightEdge * ry + py);
	}
	const double cy = std::cos(vp.Yaw * M_PI / 180), syaw = std::sin(vp.Yaw * M_PI / 180);
	piece.depth = float((x - vp.Pos.X) * cy + (y - vp.Pos.Y) * syaw);
	if (*gl_spriteclip == -1 && piece.kind == KindBillboard) HW_PerspectiveClipSprite(piece, actor, vp);
	FinishThingPiece(di, piece, actor, sector, renderFlags, pos, shadowCopy, placement);
}

void HWSpritePiece::FinishThingPiece(HWDrawInfo *di, HWSpritePiece &piece, AActor *actor, Sector *sector,
                                     uint32_t renderFlags, const DVector3 &pos, bool shadowCopy,
                                     const HWThingPlacement &placement)
{
	// Things at one depth draw in the order they were spawned; a shadow before them all.
	piece.spawnserial = shadowCopy ? -1 : int32_t(actor->SpawnOrder);
	// Light: the thing's own sector's as the view sees it (a height transfer gives the light and
	// colours of what lies under its floor or over its ceiling), a level of its own, or full bright.
	// Seen across a plane portal, it is lit as the sector it shows in.
	Sector *real = actor->CurSector;
	Sector *own = real != nullptr && placement.through != 1 ? di->DrawnSector(real, false) : sector;
	// Its middle, in the coordinates of the sector that lights it.
	const DVector3 at = actor->pos + (placement.through == 1 ? placement.shift : DVector3(0, 0, 0));
	piece.clipTop = LinkedPortalHeight(own, SECTOR_CEILING, 1e19f);
	piece.clipBottom = LinkedPortalHeight(own, SECTOR_FLOOR, -1e19f);
	// A bright frame whose picture has a brightmap that asks for it is lit as the sector is.
	piece.fullbright = (actor->flags5 & AF5_BRIGHT) ||
	                   ((renderFlags & FullbrightFlag) &&
	                    (piece.texture == nullptr || !(piece.texture->Flags & GTexf_NoFullbrightFrames)));
	int light = own != nullptr ? SpriteSectorLight(own) : 255;
	// Under a 3D floor a thing takes the light of the band its middle stands in.
	const FLightListEntry *band = nullptr;
	if (own != nullptr && own->e != nullptr && own->e->lightlist.Size() > 1)
	{
		const TDynArray<FLightListEntry> &bands = own->e->lightlist;
		const double z = at.Z + actor->Height * 0.5;
		band = &bands[0];
		for (unsigned i = 1; i < bands.Size(); i++)
		{
			if (bands[i].plane.ZatPoint(at.X, at.Y) < z) break;
			band = &bands[i];
		}
		if (band->p_lightlevel != nullptr && band->p_lightlevel != &own->lightlevel)
			light = *band->p_lightlevel;
		else
			band = nullptr;
	}
	const auto ownLight = [actor](int l)
	{
		if (actor->flags8 & AF8_ADDLIGHTLEVEL) return std::clamp(l + actor->LightLevel, 0, 255);
		if (actor->LightLevel >= 0) return std::min(int(actor->LightLevel), 255);
		return l;
	};
	// A glowing floor lifts the light of what stands near it, as it does the walls' bottoms.
	const auto glowLight = [own, &pos](int l) { return own->GetFloorGlowLight(std::clamp(l, 0, 255), pos); };
	light = ownLight(light);
	piece.lightlevel = piece.fullbright ? 255 : own != nullptr ? glowLight(light) : std::clamp(light, 0, 255);
	if (own != nullptr)
	{
		piece.fogLight = int16_t(std::clamp(int(own->lightlevel), 0, 255));
		piece.LightColor = SpriteLightColor(own) & 0xffffff;
		piece.Desaturation = own->Colormap.Desaturation;
		piece.BlendFactor = own->Colormap.BlendFactor;
		piece.FadeColor = own->Colormap.FadeColor;
		piece.FogDensity = own->Colormap.FogDensity;
		piece.AddColor = own->AdditiveColors[SpriteColorIndex] & 0xffffff;
	}
	if (band != nullptr)
	{
		piece.LightColor = band->extra_colormap.LightColor & 0xffffff;
		piece.Desaturation = band->extra_colormap.Desaturation;
		piece.BlendFactor = band->extra_colormap.BlendFactor;
		if (HW_BandFogApplies(*band))
		{
			piece.FadeColor = band->extra_colormap.FadeColor;
			piece.FogDensity = band->extra_colormap.FogDensity;
		}
	}
	if (piece.fullbright)
	{
		// Seen from under a transfer's floor, a full-bright thing keeps some of the light colour
		// of what it stands in.
		piece.LightColor = 0xffffff;
		if (own != real && own != nullptr && di->InArea == AreaBelowTransferFloor)
		{
			const uint32_t c = own->Colormap.LightColor;
			const auto lift = [](uint32_t v) { return (3 * (v & 0xff) + 255) >> 2; };
			piece.LightColor = (lift(c >> 16) << 16) | (lift(c >> 8) << 8) | lift(c);
		}
	}
	FBlendStyle style = actor->RenderStyle;
	// A fixed colour map lights everything alike, without fog; night vision inverts the things
	// worth seeing.
	const bool fixedColormap = (di->FullbrightFlags & FixedColormapBit) != 0;
	if (fixedColormap)
	{
		piece.LightColor = 0xffffff;
		piece.FadeColor = 0;
		piece.Desaturation = 0;
		if ((di->FullbrightFlags & NightVisionBit) &&
		    (actor->IsKindOf(NAME_Inventory) || (actor->flags3 & AF3_ISMONSTER) ||
		     (actor->flags & AF1_MISSILE) || (actor->flags & AF1_CORPSE)))
			style.Flags |= StyleFlagInverted;
	}

	piece.ThingColor =
	    (style.Flags & StyleFlagFillColor) ? (0xff000000u | (actor->fillcolor & 0xffffff)) : 0xffffffffu;
	piece.translation = int32_t(actor->Translation.index());
	piece.trans = float(actor->Alpha);
	piece.blendmode = BlendAlphaOpaque;
	if (style.BlendOp >= OpFuzz && style.BlendOp <= 7)
	{
		CheckFuzz(style);
		if (style.BlendOp == OpFuzz) piece.shaderOverride = HW_ApplyFuzzType(style, piece.trans);
	}
	if (style.Flags & StyleFlagTransSoulsAlpha)
		piece.trans = FloatCVar("transsouls", 0.75f);
	else if (style.Flags & StyleFlagAlphaOne)
		piece.trans = 1;
	// Things the original games drew solid are drawn solid while vanilla translucency applies.
	const bool vanillaSolid = VanillaTranslucencyInEffect && (actor->renderflags & ARF1_KORVATRANS);
	if (vanillaSolid)
	{
		style.BlendOp = OpAdd, style.SrcAlpha = FactorOne, style.DestAlpha = FactorZero, style.Flags = 0;
		piece.trans = 1;
	}
	const bool opaqueCandidate =
	    vanillaSolid || ((style.Flags & StyleFlagAlphaOne) && !(style.Flags & StyleFlagTransSoulsAlpha)
	                         ? style.BlendOp != OpShadow
	                         : piece.trans >= 0.9999999f && style.BlendOp != OpShadow);
	if (opaqueCandidate && ((style.SrcAlpha == FactorOne && style.DestAlpha == FactorZero) ||
	                        (style.SrcAlpha == FactorSrcAlpha && style.DestAlpha == FactorInvSrcAlpha)))
	{
		piece.trans = 1;
		// Only pictures that stand across the view soften their edges: a model, a wall or flat
		// sprite and a billboard turned to the eye's point stay solid.
		const bool facesCamera =
		    *hw_force_cambbpref
		        ? bool(*gl_billboard_faces_camera)
		        : (*gl_billboard_faces_camera && !(actor->renderflags2 & ARF2_BILLBOARDNOFACECAMERA)) ||
		              (actor->renderflags2 & ARF2_BILLBOARDFACECAMERA);
		if (*gl_sprite_blend && piece.modelFrame == nullptr && piece.kind == KindBillboard && !facesCamera)
		{
			style.SrcAlpha = FactorSrcAlpha, style.DestAlpha = FactorInvSrcAlpha;
			piece.blendmode = BlendAlphaOpaque;
		}
		else
		{
			style.SrcAlpha = FactorOne, style.DestAlpha = FactorZero;
			piece.blendmode = BlendOpaque;
		}
	}
	// Soft-edged pictures, alpha textures and models drawn in a style other than the plain one
	// are blended whatever their alpha.
	constexpr FBlendStyle Normal = LegacyRenderStyleTable[1];
	if ((style.Flags & StyleFlagAlphaTexture) ||
	    (piece.texture != nullptr && HW_TextureIsTranslucent(piece.texture)) ||
	    (piece.modelFrame != nullptr && !(actor->RenderStyle == Normal)))
	{
		if (piece.blendmode == BlendOpaque)
			style.SrcAlpha = FactorSrcAlpha, style.DestAlpha = FactorInvSrcAlpha;
		piece.blendmode = BlendTranslucent;
	}
	else if (piece.blendmode == BlendAlphaOpaque && !opaqueCandidate)
		piece.blendmode = BlendTranslucent;
	if (fixedColormap && (di->FullbrightFlags & StealthVisionBit) && *gl_enhanced_nightvision)
	{
		if (style.BlendOp == OpShadow)
		{
			const uint8_t flags = style.Flags;
			style = LegacyRenderStyleTable[6];
			style.Flags = flags;
			piece.trans = 0.5f;
		}
		if (actor->flags & AF1_STEALTH) piece.trans = std::max(piece.trans, 0.5f);
	}
	piece.RenderStyle = style;
	if (shadowCopy)
	{
		// A black stencil of the picture, fading as the thing rises over the floor.
		const double most = *r_actorspriteshadowalpha, fade = *r_actorspriteshadowfadeheight;
		const double renderZ = pos.Z + actor->WorldOffset.Z - actor->Floorclip;
		piece.ThingColor = 0xff000000u;
		piece.RenderStyle = LegacyRenderStyleTable[5];
		piece.trans *= float(
		    fade > 0 ? std::clamp((actor->floorz + placement.shift.Z - renderZ) / fade + most, 0.0, most)
		             : most);
		piece.blendmode = BlendTranslucent;
		piece.fullbright = false;
		piece.depth += 1.0f / 65536;
	}
	if (piece.trans <= 0) return;
	// A picture reaching across light bands is drawn once per band, each copy cut to its band
	// and lit by it. A stencil shadow, a model and a flat sprite keep the band of their middle.
	if (!shadowCopy && !piece.fullbright && !fixedColormap && piece.RenderStyle.BlendOp != 3 &&
	    piece.RenderStyle.BlendOp != OpShadow && piece.modelFrame == nullptr && piece.kind != KindFlat &&
	    QueueByLightBands(di, piece, own, at.X, at.Y, [&](int level) { return glowLight(ownLight(level)); }))
	{
		rsSprites++;
		return;
	}
	di->QueueSprite(piece);
	rsSprites++;
}

bool HWSpritePiece::QueueByLightBands(HWDrawInfo *di, const HWSpritePiece &piece, const Sector *own,
                                      double px, double py, const std::function<int(int)> &light)
{
	if (own == nullptr || own->e == nullptr || own->e->ffloors.Size() == 0 || own->e->lightlist.Size() <= 1)
		return false;
	const TDynArray<FLightListEntry> &bands = own->e->lightlist;
	const auto reaches = [&](unsigned i)
	{
		const bool last = i + 1 == bands.Size();
		return (i == 0 || bands[i].plane.ZatPoint(px, py) > piece.z2) &&
		       (last || bands[i + 1].plane.ZatPoint(px, py) < piece.z1);
	};
	unsigned reached = 0;
	for (unsigned i = 0; i < bands.Size(); i++)
		reached += reaches(i);
	if (reached <= 1) return false;
	for (unsigned i = 0; i < bands.Size(); i++)
	{
		if (!reaches(i)) continue;
		const FLightListEntry &b = bands[i];
		HWSpritePiece copy = piece;
		copy.banded = true;
		if (i == 0)
			LevelSplitPlane(piece.clipTop < 1e19f ? piece.clipTop : OpenBandTop[3], copy.bandTop);
		else
			HW_PackPlane(b.plane, copy.bandTop);
		if (i + 1 == bands.Size())
			LevelSplitPlane(piece.clipBottom > -1e19f ? piece.clipBottom : OpenBandBottom[3],
			                copy.bandBottom);
		else
			HW_PackPlane(bands[i + 1].plane, copy.bandBottom);
		const bool ownBand = b.p_lightlevel == nullptr || b.p_lightlevel == &own->lightlevel;
		copy.lightlevel = light(ownBand ? SpriteSectorLight(own) : *b.p_lightlevel);
		const SectorColormap &colours = ownBand ? own->Colormap : b.extra_colormap;
		copy.LightColor = (ownBand ? SpriteLightColor(own) : colours.LightColor) & 0xffffff;
		copy.Desaturation = colours.Desaturation;
		copy.BlendFactor = colours.BlendFactor;
		// A fading band lays its fog over the part of the picture inside it.
		if (HW_BandFogApplies(b))
		{
			copy.FadeColor = b.extra_colormap.FadeColor;
			copy.FogDensity = b.extra_colormap.FogDensity;
		}
		di->QueueSprite(copy);
	}
	return true;
}

FBlendStyle HWSpritePiece::DrawnStyle(bool translucent, bool fixedColormap) const
{
	// A full-bright additive picture with no see-through texels adds its colour at full
	// strength: blending by its alpha would only dim what its opaque texels already cover.
	constexpr FBlendStyle Add = LegacyRenderStyleTable[7], AddColor = LegacyRenderStyleTable[18];
	if (translucent && RenderStyle == Add && trans > 0.9999999f && *gl_usecolorblending && !fixedColormap &&
	    actor != nullptr && fullbright && texture != nullptr && !HW_TextureIsTranslucent(texture))
		return AddColor;
	return RenderStyle;
}

bool HW_TextureIsTranslucent(FGameTexture *texture)
{
	FTexture *base = texture->GetTexture();
	return base != nullptr && base->DetermineTranslucency();
}

void HWSpritePiece::DrawPiece(HWDrawInfo *di, FRenderState &state, bool translucent) const
{
	// A picture subtracted, shadowed or fuzzed over the scene takes no light from its brightmap.
	if (translucent && RenderStyle.BlendOp != OpAdd) state.EnableBrightmap(false);
	if (banded)
	{
		state.LoadBandPlanes(bandTop, bandBottom);
		DrawBand(di, state, translucent);
		state.DisableSplitPlanes();
	}
	else if (clipTop < 1e19f || clipBottom > -1e19f)
	{
		// Beyond a linked portal's plane the picture is the portal's view's to draw.
		float top[4], bottom[4];
		LevelSplitPlane(clipTop < 1e19f ? clipTop : OpenBandTop[3], top);
		LevelSplitPlane(clipBottom > -1e19f ? clipBottom : OpenBandBottom[3], bottom);
		state.LoadBandPlanes(top, bottom);
		DrawBand(di, state, translucent);
		state.DisableSplitPlanes();
	}
	else
		DrawBand(di, state, translucent);
	if (translucent) state.EnableBrightmap(true);
}

void HWSpritePiece::DrawBand(HWDrawInfo *di, FRenderState &state, bool translucent) const
{
	FMaterial *material = RenderDevice != nullptr && texture != nullptr
	                          ? RenderDevice->GetMaterial(texture, (framed ? CTF_AddBorder : 0) |
	                                                                   UpscaleFlagFor(texture, UF_Sprite))
	                          : nullptr;
	if (material == nullptr && texture != nullptr) return;
	// Sprites clamp vertically, so their bottom row does not wrap to their top.
	if (material != nullptr)
		state.SetMaterial(material, 2, translation, shaderOverride);
	else
		state.EnableTexture(false);
	const FBlendStyle style = DrawnStyle(translucent, (di->FullbrightFlags & 1) != 0);
	state.SetTextureMode(HW_StyleTextureMode(style.Flags));
	state.SetRenderStyle(style);
	const bool opaque = blendmode == BlendOpaque;
	state.SetDepthMask(opaque);
	// The picture's texels decide coverage in every style, soft edges only where blended.
	state.AlphaFunc(blendmode == BlendTranslucent ? -0.001f
	                : texture != nullptr && HW_TextureIsTranslucent(texture)
	                    ? 0.0f
	                    : *gl_mask_sprite_threshold - 0.001f);
	// A subtracted picture in coloured fog is drawn without the fog, which subtracting would
	// turn to its opposite colour, and the fog is laid over it in a second pass.
	bool fogLayer = false;
	SectorColormap fog;
	int extra = 0, fogLevel = lightlevel;
	bool bright = false, fogBright = false;
	if (style.BlendOp == OpShadow)
	{
		// The shadow darkens less the farther it stands into coloured fog, which hides it.
		float alpha = 0.44f;
		if ((FadeColor & 0xffffff) != 0)
		{
			const int density = int(R_ComputeFogDensity(di->Level, di->LightMode, lightlevel,
			                                            FadeColor & 0xffffff, FogDensity, BlendFactor));
			const double distance = std::hypot(x - di->Viewpoint.Pos.X, y - di->Viewpoint.Pos.Y);
			alpha = float(0.44 * (std::exp(-density * distance * 1.6e-5) + 0.05));
		}
		state.mSurfaceUniforms.DesaturationFactor = float(Desaturation) / 255;
		state.SetColor(0.2f, 0.2f, 0.2f, alpha);
		state.mSurfaceUniforms.LightLevel = -1.0f;
		state.SetFog(0, 0);
	}
	else
	{
		// Under a fixed colour map every piece is lit as a full-bright one.
		bright = fullbright || (di->FullbrightFlags & FixedColormapBit);
		// The weapon's flash lights what it shows, full-bright things aside.
		extra = fullbright ? 0 : di->FlashLight();
		R_ApplySurfaceColor(state, di->LightMode, lightlevel, extra, bright, trans, LightColor, Desaturation,
		                    BlendFactor, false);
		fog.FadeColor = FadeColor;
		fog.FogDensity = FogDensity;
		fog.BlendFactor = BlendFactor;
		bool additive = style.DestAlpha == 1 && style.SrcAlpha != 0;
		// A style that asks for no fog is drawn as an additive one in a sector without fade.
		if (style.Flags & StyleFlagNoFog)
		{
			fog.FadeColor = 0;
			additive = true;
		}
		fogLayer = modelFrame == nullptr &&
		           (style.BlendOp == OpSubtract || style.BlendOp == OpReverseSubtract) &&
		           (fog.FadeColor & 0xffffff) != 0;
		// A coloured fog is as thick round a thing as its sector's light makes it, and covers a
		// thing that shines by itself too: only a fixed colour map (which has no fog) lifts it.
		const bool colouredFog = (fog.FadeColor & 0xffffff) != 0 && fogLight >= 0;
		fogLevel = colouredFog ? fogLight : lightlevel;
		fogBright = colouredFog ? (di->FullbrightFlags & FixedColormapBit) != 0 : bright;
		if (fogLayer)
			R_ApplySurfaceFog(state, nullptr, di->LightMode, lightlevel, extra, true, nullptr, false, false);
		else
			R_ApplySurfaceFog(state, di->Level, di->LightMode, fogLevel, extra, fogBright, &fog, additive,
			                  false);
		if ((ThingColor & 0xffffff) != 0xffffff)
		{
			float *c = state.mSurfaceUniforms.VertexColor;
			c[0] *= float((ThingColor >> 16) & 0xff) / 255;
			c[1] *= float((ThingColor >> 8) & 0xff) / 255;
			c[2] *= float(ThingColor & 0xff) / 255;
		}
		HW_SetAddColor(state, AddColor);
		// A model takes its lights as a list, lit by its normals; a picture (and a model that
		// asks for no lighting per pixel) their sum at its centre.
		if (!HW_ModelTakesLightList(*this) && !bright && HW_ViewHasDynamicLights(di))
		{
			if (actor != nullptr && *gl_light_sprites)
				HW_LightColorForThing(actor, state.mSurfaceUniforms.DynLightColor);
			else if (actor == nullptr && particleSubsector != nullptr && *gl_light_particles)
				HW_LightColorForParticle(particleSubsector, x, y, z, state.mSurfaceUniforms.DynLightColor);
		}
	}
	const auto clearAddColor = [&state] { HW_SetAddColor(state, 0); };
	if (modelFrame != nullptr)
	{
		HW_DrawThingModel(di, state, *this);
		state.SetTextureMode(0);
		state.SetMaterial(nullptr, 0, 0);
		state.EnableTexture(true);
		clearAddColor();
		// A thing's box is its own, whatever shape its frames are drawn in.
		if (*r_showhitbox && actor != nullptr) DrawHitBox(state);
		return;
	}
	float corners[12];
	const bool depthBiased = ComputeCorners(di->Viewpoint, corners);
	auto [v, first] = state.AllocVertices(4);
	const float us[4] = {uLeft, uRight, uLeft, uRight}, vs[4] = {vTop, vTop, vBottom, vBottom};
	for (int i = 0; i < 4; i++)
		v[i] = {corners[3 * i], corners[3 * i + 1], corners[3 * i + 2], -1.0f, us[i], vs[i], 0, 0};
	// A flat sprite lies on its floor, and a solid wall sprite often on a wall: pulled towards the
	// eye so the plane it lies on does not cover it.
	const bool biased = depthBiased || (kind == KindWall && blendmode == BlendOpaque);
	if (biased) state.SetDepthBias(-1, -128);
	state.Draw(DT_TriangleStrip, int(first), 4);
	if (fogLayer)
	{
		// The fog's colour, as thick as the fog is where the picture covers, blended over it.
		state.SetTextureMode(TM_FOGLAYER);
		state.SetRenderStyle(LegacyRenderStyleTable[6]);
		R_ApplySurfaceFog(state, di->Level, di->LightMode, fogLevel, extra, fogBright, &fog, false, false);
		state.Draw(DT_TriangleStrip, int(first), 4);
	}
	if (biased) state.SetDepthBias(0, 0);
	std::fill(state.mSurfaceUniforms.DynLightColor, state.mSurfaceUniforms.DynLightColor + 3, 0.0f);
	clearAddColor();
	state.SetTextureMode(0);
	state.SetMaterial(nullptr, 0, 0);
	state.EnableTexture(true);
	if (*r_showhitbox && actor != nullptr) DrawHitBox(state);
}

uint32_t HW_HitBoxColor(const AActor *actor)
{
	uint32_t color = (actor->flags & AF1_SHOOTABLE) ? 0xffff00u
	                 : (actor->flags & AF1_SOLID)   ? 0x00ff00u
	                                                : 0x640064u;
	if ((actor->flags3 & AF3_ISMONSTER) && actor->health > 0)
		color = actor->special != 0 ? 0x00ffffu : 0xff0000u;
	else if (actor->special != 0 && actor->health > 0)
		color = 0x00ffffu;
	if (actor->flags & AF1_NOBLOCKMAP) color = 0x646464u;
	return color;
}

void HWSpritePiece::DrawHitBox(FRenderState &state) const
{
	const uint32_t color = HW_HitBoxColor(actor);
	state.EnableTexture(false);
	state.SetRenderStyle(FBlendStyle{1, 1, 0, 0});
	state.SetDepthMask(false);
	state.AlphaFunc(-1.0f);
	state.mSurfaceUniforms.LightLevel = -1.0f;
	state.mSurfaceUniforms.DesaturationFactor = 0;
	// The box says what kind of thing stands there: no fog of the sector tints it.
	R_ApplySurfaceFog(state, nullptr, 0, 255, 0, true, nullptr, false, false);
	state.SetColor(float((color >> 16) & 255) / 255, float((color >> 8) & 255) / 255,
	               float(color & 255) / 255, 1);
	// The twelve edges of the box the thing occupies: the bottom four, the top four, the sides.
	const double r = actor->radius, h = actor->Height;
	const DVector3 p = actor->pos;
	auto corner = [&](int sx, int top, int sy) -> FlatVertex
	{ return {float(p.X + sx * r), float(p.Z + top * h), float(p.Y + sy * r), -1.0f, 0, 0, 0, 0}; };
	static const int square[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
	auto [v, first] = state.AllocVertices(24);
	int n = 0;
	for (int top = 0; top < 2; top++)
		for (int i = 0; i < 4; i++)
		{
			const int *a = square[i], *b = square[(i + 1) % 4];
			v[n++] = corner(a[0], top, a[1]);
			v[n++] = corner(b[0], top, b[1]);
		}
	for (int i = 0; i < 4; i++)
	{
		v[n++] = corner(square[i][0], 0, square[i][1]);
		v[n++] = corner(square[i][0], 1, square[i][1]);
	}
	state.EnableLineSmooth(true);
	state.Draw(DT_Lines, int(first), 24);
	state.EnableLineSmooth(false);
	state.EnableTexture(true);
	state.SetColor(1, 1, 1, 1);
}
