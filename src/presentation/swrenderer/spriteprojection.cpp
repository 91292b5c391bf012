// Thing collection, the visibility filter, the sprite choice and the billboard projection.
#include "presentation/swrenderer/spriteprojection.h"

#include <algorithm>
#include <cmath>

#include "framework/drawing2d/drawlist2d.h"
#include "framework/console/cvars.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/renderstyles.h"
#include "framework/utility/detmath.h"
#include "framework/utility/printf.h"
#include "simulation/actors/lightsources.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "simulation/gamedata/actors/voxeldefs.h"
#include "simulation/records/actor.h"
#include "simulation/records/actorflags.h"
#include "simulation/records/compatflags.h"
#include "simulation/records/ffloor.h"
#include "simulation/records/levelflags.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/mapgeometry.h"
#include "simulation/records/secnode.h"
#include "simulation/records/sectiontable.h"
#include "simulation/world/portals.h"
#include "presentation/renderview/spritelight.h"
#include "presentation/renderview/thingdistance.h"
#include "presentation/swrenderer/bsppass.h"
#include "presentation/swrenderer/colormaps.h"
#include "presentation/swrenderer/drawershared.h"
#include "presentation/swrenderer/scene.h"
#include "presentation/swrenderer/portals.h"
#include "presentation/swrenderer/scenecontext.h"
#include "presentation/swrenderer/swtexture.h"
#include "presentation/swrenderer/viewport.h"
#include "presentation/swrenderer/visiblesprite.h"
#include "presentation/swrenderer/voxeldraw.h"
#include "framework/utility/services/textureservice.h"

EXTERN_CVAR(Bool, r_fullbrightignoresectorcolor);
EXTERN_CVAR(Bool, r_drawvoxels);

namespace swrenderer
{
	namespace
	{
		// Looks the variable up by name at each call; the fallback stands in when no such variable
		// exists.
		int IntCVar(const char *name, int fallback)
		{
			FBaseCVar *var = FindConsoleVariable(name);
			return var != nullptr ? var->GetValueAs(CVAR_Int).Int : fallback;
		}
		// Asked for every thing in view: the variable itself, not a lookup by name.
		bool DrawVoxels()
		{
			return r_drawvoxels == nullptr || bool(*r_drawvoxels);
		}
		double FloatCVar(const char *name, double fallback)
		{
			FBaseCVar *var = FindConsoleVariable(name);
			return var != nullptr ? double(var->GetValueAs(CVAR_Float).Float) : fallback;
		}

		// The renderer capability bits a thing's required and hidden masks are read against.
		constexpr uint32_t CapsUnclippedTextures = 0x20, CapsColormap = 0x200, CapsTrueColor = 0x800,
		                   CapsVoxels = 0x1000;

		// Two bits are set for every frame; the others follow the render target's format and the
		// voxel switch. ThingMayBeVisible tests the result against each thing's masks.
		uint32_t FrameCapabilities(const SceneViewport &viewport)
		{
			uint32_t caps = CapsUnclippedTextures | CapsColormap;
			if (viewport.Target != nullptr && viewport.Target->IsBgra()) caps |= CapsTrueColor;
			if (DrawVoxels()) caps |= CapsVoxels;
			return caps;
		}

		// Whether anything of a thing drawn in this style at this alpha shows.
		bool StyleDrawsAnything(const FBlendStyle &style, double alpha)
		{
			constexpr uint8_t OpNone = 0, OpAdd = 1, OpRevSub = 3;
			constexpr uint8_t FactorZero = 0, FactorSourceAlpha = 2, FactorInverseSourceAlpha = 3;
			constexpr uint8_t FlagAlphaOne = 2;
			if (style.BlendOp == OpNone) return false;
			// Operations other than add and reverse subtract are taken to show, whatever their
			// factors.
			if (style.BlendOp != OpAdd && style.BlendOp != OpRevSub) return true;
			const double a = (style.Flags & FlagAlphaOne) ? 1.0 : std::clamp(alpha, 0.0, 1.0);
			// Only the source factor decides. With source alpha, alpha 0 shows nothing; with the
			// inverse factor it is alpha 1 that shows nothing.
			switch (style.SrcAlpha)
			{
			case FactorZero:
				return false;
			case FactorSourceAlpha:
				return a > 0;
			case FactorInverseSourceAlpha:
				return a < 1;
			default:
				return true;
			}
		}

		constexpr int StyleNormal = 1, StyleAdd = 7, StyleTranslucentStencil = 9;
		// The third of the sprite-type bits beside the wall and flat sprites'.
		constexpr uint32_t SpriteTypeBit3 = 0x4000;
		// Light flags a sprite's dynamic light reads.
		constexpr int32_t LightNotOwner = 0x4, LightNoActors = 0x20, LightOnlyOwner = 0x80;

		// The hidden bit the renderer sets on the camera it draws from.
		constexpr uint32_t HiddenCameraBit = 0x2000000;

		// The camera's own sprite is hidden in the main view but shows through portals and mirrors.
		bool CameraHidden(const SceneThreadContext *thread, const AActor *thing)
		{
			// A thing without the bit is not hidden here. With it, ShowCamera lifts the hiding for
			// the view actor only; other things carrying the bit stay hidden.
			if (!(thing->renderflags & HiddenCameraBit)) return false;
			return !(thread->Portals->ShowCamera && thing == thread->Viewport->Viewpoint.ViewActor);
		}

		// The solid, opaque 3D floors of the thing's sector it stands on (the first whose level top
		// is at or under its feet) and hangs under (the last whose level bottom is at or over its
		// head): a slab cut at their surface lets the picture reach on to their far side, as a
		// sprite reaches into an ordinary floor.
		void FindStandingFloors(const AActor *thing, F3DFloor *&below, F3DFloor *&above)
		{
			// Both are cleared first, so a thing with no sector or no 3D floors leaves null in
			// each.
			below = above = nullptr;
			const Sector *sector = thing->CurSector;
			if (sector == nullptr || sector->e == nullptr) return;
			const double z = thing->pos.Z, top = z + thing->Height;
			for (F3DFloor *floor : sector->e->ffloors)
			{
				constexpr uint32_t need = FF_EXISTS | FF_SOLID | FF_RENDERPLANES;
				if ((floor->flags & need) != need || floor->alpha != 255) continue;
				const Secplane *t = floor->top.plane, *b = floor->bottom.plane;
				// Sloped planes are passed over, since one height is worked out per plane. A thing
				// at 64 that is 56 high stands on a level top at 64 and hangs under a level bottom
				// at 120. First and last go by list order; the floors' heights are not compared
				// with each other.
				if (below == nullptr && t != nullptr && !t->isSlope() && t->fD() * t->negiC <= z)
					below = floor;
				if (b != nullptr && !b->isSlope() && b->fD() * b->negiC >= top) above = floor;
			}
		}

		double DistanceSquared(const DVector3 &a, const DVector3 &b)
		{
			const double dx = a.X - b.X, dy = a.Y - b.Y, dz = a.Z - b.Z;
			return dx * dx + dy * dy + dz * dz;
		}

		// An angle in degrees as 2^32 a turn; out-of-range and non-finite values wrap or give 0.
		uint32_t DegreesToBam(double degrees)
		{
			if (!std::isfinite(degrees)) return 0;
			const double turns = degrees / 360.0;
			// Subtracting the floor brings negative turns into range: -90 degrees is -0.25,
			// becomes 0.75 and gives 0xC0000000. A value that rounds up to a whole turn wraps to 0
			// in the final cast.
			return uint32_t(int64_t(std::llround((turns - std::floor(turns)) * 4294967296.0)));
		}
	} // namespace

	// Plain white light without fade or desaturation uses the shared default table; other
	// combinations are looked up by colour, fade and desaturation.
	FLightColormap *SpriteColormapOf(const SectorColormap &colors, uint32_t special,
	                                 const FLevelLocals *level)
	{
		const uint32_t color = SpriteLightColorOf(colors, special, level);
		const uint32_t fade = colors.FadeColor;
		if (color == 0xFFFFFF && (fade & 0xFFFFFF) == 0 && colors.Desaturation == 0)
			return &DefaultLightColormap;
		return FindLightColormap(color & 0xFFFFFF, fade & 0xFFFFFF, colors.Desaturation);
	}

	FLightColormap *SpriteSectorColormap(const Sector *sector)
	{
		return SpriteColormapOf(sector->Colormap, sector->SpecialColors[4], sector->Level);
	}

	// A chain of tests in which the first failure rejects the thing. CollectThingSprites runs it
	// before R_ProjectSprite, so no picture is chosen for things that fail.
	bool ThingMayBeVisible(SceneThreadContext *thread, AActor *thing)
	{
		if (thing == nullptr || (thing->renderflags & ARF1_INVISIBLE) || CameraHidden(thread, thing))
			return false;
		if (!StyleDrawsAnything(thing->RenderStyle, thing->Alpha)) return false;
		if (!thing->IsVisibleToPlayer()) return false;
		const SceneViewport &viewport = *thread->Viewport;
		const FRenderViewpoint &vp = viewport.Viewpoint;
		if (!thing->IsInsideVisibleAngles(vp.Pos, vp.sector != nullptr ? vp.sector->PortalGroup : 0))
			return false;
		// Such a thing disappears together with its master when the master is the hidden camera.
		if ((thing->flags8 & AF8_MASTERNOSEE) && thing->master != nullptr)
		{
			// Render threads write no play data: a destroyed master counts as none.
			AActor *master = thing->master;
			if (!master->IsDestroyed() && CameraHidden(thread, master)) return false;
		}
		const uint32_t caps = FrameCapabilities(viewport);
		// One missing bit is enough to reject. A thing requiring 0x1000 is dropped while voxels
		// are off, unless the debug variable is non-zero. The hidden mask below is tested either
		// way.
		if (IntCVar("r_debug_disable_vis_filter", 0) == 0 && (thing->RenderRequired & ~caps) != 0)
			return false;
		if ((thing->RenderHidden & caps) != 0) return false;
		// Through a line portal, what stands between the eye and the portal's far line is not seen.
		const ScenePortalState &portals = *thread->Portals;
		if (portals.HidesPoint(DVector2(thing->pos.X, thing->pos.Y))) return false;
		const bool inMirror = portals.InMirror;
		const uint32_t mirrorFlags =
		    thing->renderflags2 & (ARF2_INVISIBLEINMIRRORS | ARF2_ONLYVISIBLEINMIRRORS);
		// Both flags together exclude every view, mirrored or not.
		if (mirrorFlags == (ARF2_INVISIBLEINMIRRORS | ARF2_ONLYVISIBLEINMIRRORS)) return false;
		if (mirrorFlags == ARF2_INVISIBLEINMIRRORS && inMirror) return false;
		if (mirrorFlags == ARF2_ONLYVISIBLEINMIRRORS && !inMirror) return false;
		// Measured from the stored position, not the interpolated one. A thing exactly at the
		// limit passes.
		return DistanceSquared(thing->pos, vp.Pos) <= SpriteCullDistanceSquared;
	}

	// Settles where the thing is drawn and with which picture, in `out`. A picnum above 0 takes
	// precedence over sprite and frame. False means there is nothing to draw, and `out` may then
	// be only partly filled.
	bool R_ProjectSprite(SceneThreadContext *thread, AActor *thing, ThingSpriteChoice &out)
	{
		const FRenderViewpoint &vp = thread->Viewport->Viewpoint;
		const double f = vp.TicFrac;
		// Blends from the previous position to the current one: at a TicFrac of 0.25, a move from
		// 0 to 10 gives 2.5.
		DVector3 pos = (thing->renderflags & ARF1_DONTINTERPOLATE)
		                   ? thing->pos
		                   : thing->Prev + (thing->pos - thing->Prev) * f;
		pos += thing->WorldOffset;
		if (thing->flags2 & AF2_FLOATBOB)
		{
			const int maptime = thing->Level != nullptr ? thing->Level->maptime : 0;
			// 67108864 is 2^26 and a full turn is 2^32, so with a factor of 1 the bob repeats
			// every 64 tics. Adding f keeps it smooth between tics.
			const double phase = (maptime * thing->FloatBobFactor + thing->FloatBobPhase + f) * 67108864.0;
			// The cast through int64_t lets a negative phase wrap to the matching angle; a
			// non-finite phase gives 0.
			const uint32_t angle =
			    std::isfinite(phase) ? uint32_t(int64_t(std::fmod(phase, 4294967296.0))) : 0;
			pos.Z += thing->FloatBobStrength * 8 * FQuarterSineTable::Sin(angle);
		}
		const double offsetY = double(float(thing->SpriteOffset.Y));
		pos.Z += (thing->renderflags2 & ARF2_FLIPSPRITEOFFSETY) ? offsetY : -offsetY;

		out = ThingSpriteChoice();
		out.Position = pos;
		out.SpriteNumber = thing->sprite;
		out.RenderFlags = thing->renderflags;
		out.Scale = thing->Scale;
		if (thing->player != nullptr) thing->ApplyPlayerSkinScale(out.SpriteNumber, out.Scale);

		// Direction from the eye to the thing, in degrees; the sprite's rotation is chosen
		// relative to it.
		const double viewAngle = std::atan2(pos.Y - vp.Pos.Y, pos.X - vp.Pos.X) * (180.0 / M_PI);
		const int picnum = thing->picnum.GetIndex();
		// This path returns before the sprite-table, voxel and negative-scale handling below.
		if (picnum > 0)
		{
			out.TextureId = picnum;
			out.Texture = GetSoftwareTextureById(picnum, true, false, false);
			if (out.Texture == nullptr) return false;
			FGameTexture *game = out.Texture->GetGameTexture();
			// A picture that belongs to no sprite frame has no rotations to choose from and is
			// used as it is.
			if (game == nullptr || game->SpriteFrame == 0xFFFF ||
			    game->SpriteFrame >= SpriteFrameTable.Size())
				return true;
			const FSpriteFrame &frame = SpriteFrameTable[game->SpriteFrame];
			// There are sixteen slots of 22.5 degrees. Each constant is a half turn plus half a
			// step: 22.5 for eight rotations, 11.25 for sixteen. Equal pictures in the first two
			// slots are taken to mean eight.
			const double offset = frame.Texture[0] == frame.Texture[1] ? 202.5 : 191.25;
			const double a = (thing->flags7 & AF7_SPRITEANGLE)
			                     ? offset + thing->SpriteAngle
			                     : viewAngle + offset - (vp.Yaw + thing->SpriteRotation);
			// The top four bits number the slot: 202.5 degrees is slot 9 and 191.25 is slot 8.
			const int rotation = int(DegreesToBam(a) >> 28);
			out.TextureId = frame.Texture[rotation];
			// Flip holds one bit per slot. Toggling lets a flip already on the thing cancel that
			// of a flipped slot.
			if ((frame.Flip >> rotation) & 1) out.RenderFlags ^= ARF1_XFLIP;
			out.Texture = GetSoftwareTextureById(out.TextureId, false, false, false);
			return out.Texture != nullptr;
		}

		if (out.SpriteNumber < 0 || unsigned(out.SpriteNumber) >= SpriteDefTable.Size())
		{
			DebugPrintf(1, "R_ProjectSprite: invalid sprite number %u\n", unsigned(out.SpriteNumber));
			return false;
		}
		const FSpriteDef &def = SpriteDefTable[unsigned(out.SpriteNumber)];
		if (thing->frame >= def.numframes) return false;
		double spriteAngle;
		if (thing->flags7 & AF7_SPRITEANGLE)
			spriteAngle = thing->SpriteAngle;
		else
		{
			double yaw = thing->angle;
			if (thing->renderflags & ARF1_INTERPOLATEANGLES)
			{
				// The signed difference turns the shorter way: from 350 to 10 degrees is +20, so
				// halfway the yaw is 360 and not 180.
				const int32_t d = int32_t(DegreesToBam(thing->angle) - DegreesToBam(thing->PrevAngle));
				yaw = thing->PrevAngle + d * (360.0 / 4294967296.0) * f;
			}
			// With no SpriteRotation this is 0 for a thing facing straight away from the eye and a
			// half turn for one facing it.
			spriteAngle = viewAngle - thing->SpriteRotation - yaw;
		}
		// A frame with a voxel that has cells is drawn as the voxel while voxels are on.
		if (DrawVoxels() && unsigned(def.spriteframes) + thing->frame < SpriteFrameTable.Size())
			if (const FVoxelBinding *binding =
			        SpriteFrameTable[unsigned(def.spriteframes) + thing->frame].Voxel;
			    binding != nullptr && binding->Voxel != nullptr && binding->Voxel->NumMips > 0)
				out.Voxel = binding;
		bool flip = false;
		const int id = def.GetFrameTexture(thing->frame, -1, &flip,
		                                   (thing->renderflags & ARF1_SPRITEFLIP) != 0, spriteAngle);
		// Finding no picture is not yet a failure, since the frame may still be drawn as a voxel.
		if (id > 0)
		{
			if (flip) out.RenderFlags ^= ARF1_XFLIP;
			out.TextureId = id;
			out.Texture = GetSoftwareTextureById(id, false, false, false);
		}
		if (out.Texture == nullptr && out.Voxel == nullptr) return false;
		// Negative scales become flips so that the projection gets positive sizes; toggling
		// cancels a flip already set.
		if (out.Scale.Y < 0)
		{
			out.RenderFlags ^= ARF1_YFLIP;
			out.Scale.Y = -out.Scale.Y;
		}
		if (out.Scale.X < 0)
		{
			out.RenderFlags ^= ARF1_XFLIP;
			out.Scale.X = -out.Scale.X;
		}
		return true;
	}

	// Picks a shade (0 bright, 31 dark) and a colormap by precedence: fixed light level, then
	// fixed colormap, then full brightness, and last the light level with distance. The first
	// three return at once, so their order decides which wins.
	void SetSpriteLight(SpriteLight &out, SceneThreadContext *thread, int lightLevel, bool foggy,
	                    FLightColormap *base, bool fullBright, double depth, bool invert, bool fadeToBlack,
	                    bool weaponSprite, bool particle)
	{
		FLightColormap *c = base != nullptr ? base : &DefaultLightColormap;
		// Inversion applies to the fade too: black becomes white, and 0x102030 becomes 0xEFDFCF.
		if (fadeToBlack)
			c = FindLightColormap(c->Color & 0xFFFFFF, invert ? 0xFFFFFF : 0, c->Desaturate);
		else if (invert)
			c = FindLightColormap(c->Color, (c->Fade ^ 0xFFFFFF) & 0xFFFFFF, c->Desaturate);
		const bool ignoreColor = r_fullbrightignoresectorcolor != nullptr && *r_fullbrightignoresectorcolor;
		// A negative level means none is fixed. The low eight bits are dropped: 0x1000 becomes
		// shade 16.
		if (ViewerLight.FixedLightLevel >= 0)
		{
			out.shade = ViewerLight.FixedLightLevel >> 8;
			out.colormap = ignoreColor ? &FullbrightBaseColormap : c;
			return;
		}
		if (ViewerLight.FixedColormap != nullptr)
		{
			out.shade = 0;
			out.colormap = ViewerLight.FixedColormap;
			return;
		}
		if (fullBright)
		{
			out.shade = 0;
			out.colormap = ignoreColor ? &FullbrightBaseColormap : c;
			return;
		}
		const ViewLightFalloff &light = *thread->Light;
		// Keeps the division below finite for a depth at or near zero.
		const double d = std::max(depth, 1.0 / 128);
		double fall = 0;
		// `fall` is the light gained by nearness, so it shrinks as depth grows. NoLightFade leaves
		// it at 0 unless there is fog; particles get half.
		if (!light.NoLightFade || foggy)
		{
			fall = light.VisWalls / d;
			if (particle) fall *= 0.5;
		}
		// Each step of extra light is worth 16 light levels, and is ignored in fog.
		const int level = foggy ? lightLevel : lightLevel + 16 * thread->Viewport->Viewpoint.ExtraLightLevel;
		const int32_t base16 = light.LightLevelToShade(level, foggy);
		// Shades in 16.16, held in 64 bits so the subtraction cannot overflow. A base of 20 with a
		// fall of 8 gives shade 12; a fall of 24 gives -4, clamped to 0. Weapon sprites take the
		// full 24, the most that distance can give.
		const int64_t shade =
		    int64_t(base16) - (weaponSprite ? int64_t(24) << 16 : int64_t(std::min(fall, 24.0) * 65536.0));
		out.shade = int32_t(std::clamp<int64_t>(shade >> 16, 0, 31));
		out.colormap = c;
	}

	// Turns a thing's style and render flags into the full-bright, invert and fade arguments of
	// SetSpriteLight.
	void SetThingLight(SpriteLight &out, SceneThreadContext *thread, const FBlendStyle &style, int lightLevel,
	                   bool foggy, FLightColormap *baseColormap, uint32_t renderFlags, double depth)
	{
		FLightColormap *colormap = baseColormap;
		// Additive drawing would add the fade colour to what lies behind the sprite, so a coloured
		// fade is replaced by black.
		if (style == LegacyRenderStyle(StyleAdd) && colormap != nullptr && (colormap->Fade & 0xFFFFFF) != 0)
			colormap = FindLightColormap(colormap->Color, 0, colormap->Desaturate);
		// In fog a full-bright thing is lit and faded like any other.
		const bool fullBright = !foggy && (renderFlags & ARF1_FULLBRIGHT);
		// Either bit alone inverts; both together cancel out.
		const bool invert = ((style.Flags & 0x10) != 0) != ((style.Flags & 0x20) != 0);
		SetSpriteLight(out, thread, lightLevel, foggy, colormap, fullBright, depth, invert,
		               (style.Flags & 0x40) != 0, false, false);
	}

	// Sums the lights reaching one point, each fading linearly to nothing at twice its
	// CurrentRadius, and packs the result as 0xRRGGBB. An empty list gives 0.
	uint32_t SpriteDynamicLightColor(const AActor *thing, const DVector3 &centre, const FLightNode *lights)
	{
		float red = 0, green = 0, blue = 0;
		for (const FLightNode *node = lights; node != nullptr; node = node->targetNext)
		{
			const FLightSource *light = node->light;
			if (light == nullptr || !light->Active || !light->VisibleToPlayer) continue;
			const int32_t flags = light->LightFlags != nullptr ? *light->LightFlags : 0;
			// A destroyed owner counts as none; the render threads leave the light as it is.
			const AActor *owner =
			    light->Owner != nullptr && !light->Owner->IsDestroyed() ? light->Owner : nullptr;
			// The owner is exempt under the first flag and the sole target under the second; with
			// both set the light reaches nothing here. A light without an owner passes the first
			// flag and is refused by the second.
			if (flags & LightNotOwner)
			{
				if (owner == thing || (flags & LightOnlyOwner)) continue;
			}
			else if ((flags & LightOnlyOwner) && owner != thing)
				continue;
			if (flags & LightNoActors) continue;
			const float r2 = 2 * light->CurrentRadius;
			const float dx = float(light->Pos.X - centre.X), dy = float(light->Pos.Y - centre.Y),
			            dz = float(light->Pos.Z - centre.Z);
			const float d2 = dx * dx + dy * dy + dz * dz;
			// Comparing squares first spares the root for lights out of reach. As a negated
			// comparison it drops NaN too.
			if (!(d2 <= r2 * r2)) continue;
			const float a = std::sqrt(d2) / r2;
			// A zero radius at zero distance makes 0 / 0 above; the NaN fails this test and the
			// light is skipped.
			if (!(a < 1)) continue;
			const int32_t *args = light->Args;
			if (args == nullptr) continue;
			// With a CurrentRadius of 64 the reach is 128; at distance 32, a is 0.25 and 75
			// percent of each colour is added.
			red += (1 - a) * float(args[LIGHTARG_RED]) / 255;
			green += (1 - a) * float(args[LIGHTARG_GREEN]) / 255;
			blue += (1 - a) * float(args[LIGHTARG_BLUE]) / 255;
		}
		// Clamped only after summing, so overlapping lights saturate at 255 and a negative sum
		// gives 0.
		auto channel = [](float v) { return uint32_t(std::clamp(v * 255, 0.0f, 255.0f)); };
		return channel(red) << 16 | channel(green) << 8 | channel(blue);
	}

	// Projects a picture as a billboard facing the view and adds a record to the sprite list.
	// Alpha, style and the like come from `thing` if there is one, else from `look`, else from
	// defaults. An early return means nothing is drawn.
	void RenderSprite::ProjectThing(SceneThreadContext *thread, AActor *thing, const DVector3 &position,
	                                FSoftwareTexture *texture, const DVector2 &scale, uint32_t renderFlags,
	                                int lightLevel, bool foggy, FLightColormap *baseColormap, bool isShadow,
	                                const BillboardLook *look)
	{
		FGameTexture *game = texture != nullptr ? texture->GetGameTexture() : nullptr;
		if (game == nullptr || !texture->IsDrawable()) return;
		SceneViewport &viewport = *thread->Viewport;
		const FRenderViewpoint &vp = viewport.Viewpoint;

		double spriteOffset = 0;
		if (thing != nullptr)
		{
			spriteOffset = double(float(thing->SpriteOffset.X));
			if (thing->renderflags2 & ARF2_FLIPSPRITEOFFSETX) spriteOffset = -spriteOffset;
		}
		else if (look != nullptr)
			spriteOffset = look->OffsetX;
		const int adjust = SpriteAdjustSoftware;
		const double leftOffset = game->LeftOffset[adjust], topOffset = game->TopOffset[adjust];
		const double width = game->TexelWidth;
		const double xs = scale.X / texture->scale[0];
		// Distance from the left edge to the anchor. For a picture 40 texels wide with a left
		// offset of 10, flipping changes it from 10 to 29 at scale 1, so the anchor texel stays in
		// place.
		const double w = (renderFlags & ARF1_XFLIP) ? (width - leftOffset - 1) * xs : leftOffset * xs;

		const DVector2 p(position.X - vp.Pos.X, position.Y - vp.Pos.Y);
		const DVector2 right(vp.SinYaw, -vp.CosYaw);
		// The edge runs along the view's right vector, so both ends have the same depth and depth1
		// below serves the whole sprite.
		const DVector2 left = p + right * (spriteOffset - w);
		const DVector2 rightEnd = left + right * (width * xs);
		const ScenePortalState &portals = *thread->Portals;
		WallScreenCoords coords;
		if (coords.Project(viewport, ViewWindowWidth, portals.Mirrored(), left, rightEnd, nullptr)) return;

		// At a scale of 1, a top offset of 56 on a picture 56 high puts the bottom edge at
		// position.Z.
		const float t = float(topOffset / game->ScaleY);
		const float topZ = float(position.Z + t * scale.Y);
		const float bottomZ = float(position.Z + (t - game->DisplayHeight) * scale.Y);

		const double ys = scale.Y / texture->scale[1];
		double G = 1, H = ys;
		const int hqMode = IntCVar("gl_texture_hqresizemode", 0),
		          hqMult = IntCVar("gl_texture_hqresizemult", 1);
		// With upscaling on, a texture row covers less of the world: for a multiplier of 2, H is
		// half of ys.
		if (hqMode != 0 && hqMult > 0 && (IntCVar("gl_texture_hqresize_targets", 15) & 0x2))
		{
			G = hqMult;
			H = ys / hqMult;
		}
		const double d = coords.depth1;
		if (!(d > 0)) return;

		// Deep water: a sprite wholly on the other side of the control sector's planes from the
		// view does not show.
		Sector *own = thing != nullptr ? thing->CurSector : nullptr;
		Sector *control =
		    own != nullptr && own->heightsec != nullptr && !(own->MoreFlags & SECMF_IGNOREHEIGHTSEC)
		        ? own->heightsec
		        : nullptr;
		const int controlSide = thread->BspPass->ControlSide;
		if (control != nullptr)
		{
			const double f = control->floorplane.ZatPoint(position.X, position.Y);
			const double c = control->ceilingplane.ZatPoint(position.X, position.Y);
			// Side 2 is above the control's ceiling, side 1 below its floor, otherwise the view is
			// between them. With planes at 0 and 128 and the view between, a sprite from -56 to -1
			// is dropped while one from -10 to 46 stays.
			if (controlSide == 2)
			{
				if (topZ < c) return;
			}
			else if (controlSide == 1)
			{
				if (bottomZ >= f) return;
			}
			else if (topZ < f || (!(control->MoreFlags & SECMF_FAKEFLOORONLY) && bottomZ >= c))
				return;
		}

		// Nothing below rejects the sprite, so a record that is allocated is also filled and
		// added.
		auto *sprite = new (thread->FrameMemory.AllocBytes(sizeof(RenderSprite))) RenderSprite();
		sprite->ControlSector = control;
		sprite->ControlSide = controlSide;
		if (thing != nullptr) FindStandingFloors(thing, sprite->Below3DFloor, sprite->Above3DFloor);
		sprite->Texture = texture;
		// A portal view's sprites keep to the portal's columns.
		sprite->X1 = std::max<int>(coords.x1, thread->Portals->WindowX1);
		sprite->X2 = std::min<int>(coords.x2, thread->Portals->WindowX2);
		sprite->BottomZ = bottomZ;
		sprite->TopZ = topZ;
		const double floorclip = thing != nullptr ? thing->Floorclip : 0;
		sprite->FloorClip = floorclip / ys;
		// Measured in texture rows. Dividing the clip by G and then by H cancels the upscale: with
		// a multiplier of 2, ys 1 and a clip of 8, 4 / 0.5 gives 8 rows, the same as FloorClip.
		sprite->TextureMid = (position.Z - vp.Pos.Z - floorclip / G) / H + topOffset;
		sprite->YScale = float(viewport.DepthToRowScale * H / d);
		sprite->Position = FVector3(float(position.X), float(position.Y), float(position.Z));
		sprite->ThingSector = thing != nullptr  ? thing->CurSector
		                      : look != nullptr ? look->ThingSector
		                                        : nullptr;
		sprite->Alpha = thing != nullptr ? float(thing->Alpha) : look != nullptr ? look->Alpha : 1.0f;
		sprite->Style = thing != nullptr  ? thing->RenderStyle
		                : look != nullptr ? LegacyRenderStyle(look->LegacyStyle)
		                                  : LegacyRenderStyle(StyleNormal);
		if (thing != nullptr && VanillaTranslucencyInEffect && (thing->renderflags & ARF1_KORVATRANS))
			sprite->Style = LegacyRenderStyle(StyleNormal);
		sprite->Foggy = foggy;
		// Flips from here on change only how the picture is read; the edges were placed with
		// renderFlags as passed in.
		uint32_t flags = renderFlags;
		// A mirror shows the picture the other way round.
		if (portals.Mirrored()) flags ^= ARF1_XFLIP;
		if (thing != nullptr && (thing->renderflags & ARF1_SPRITEFLIP)) flags ^= ARF1_XFLIP;
		const bool bright = thing != nullptr && (thing->flags5 & AF5_BRIGHT);
		if (bright) flags |= ARF1_FULLBRIGHT;
		sprite->RenderFlags = uint16_t(flags);
		sprite->Depth = float(d);
		sprite->DeltaX = float(p.X);
		sprite->DeltaY = float(p.Y);
		sprite->InvDepth = float(1.0 / d);
		sprite->EdgeCoords = coords;
		sprite->XScale = H;
		sprite->TranslationId = thing != nullptr  ? int32_t(thing->Translation.index())
		                        : look != nullptr ? look->TranslationId
		                                          : 0;
		sprite->FillColor = thing != nullptr ? thing->fillcolor : 0;

		FLightColormap *colormap = baseColormap;
		if (sprite->Style == LegacyRenderStyle(StyleAdd) && colormap != nullptr &&
		    (colormap->Fade & 0xFFFFFF) != 0)
			colormap = FindLightColormap(colormap->Color, 0, colormap->Desaturate);
		const bool fullBright = !foggy && (flags & ARF1_FULLBRIGHT);
		const bool invert = ((sprite->Style.Flags & 0x10) != 0) != ((sprite->Style.Flags & 0x20) != 0);
		const bool fadeToBlack = (sprite->Style.Flags & 0x40) != 0;
		// Comes after the light arguments are worked out, so a shadow's light follows the thing's
		// own style and not the stencil. A shadow takes no dynamic light, and a thing of alpha 1
		// casts one of alpha 0.5.
		if (isShadow)
		{
			sprite->Alpha *= 0.5f;
			sprite->FillColor = 0;
			sprite->Style = LegacyRenderStyle(StyleTranslucentStencil);
		}
		else if (thing != nullptr && thing->subsector != nullptr && thing->subsector->section != nullptr &&
		         thing->subsector->section->lighthead != nullptr && DynamicLightsOn() &&
		         IntCVar("gl_light_sprites", 1) != 0)
			sprite->DynLightColor = SpriteDynamicLightColor(
			    thing, DVector3(thing->pos.X, thing->pos.Y, thing->pos.Z + thing->Height / 2),
			    thing->subsector->section->lighthead);
		SetSpriteLight(sprite->Light, thread, lightLevel, foggy, colormap, fullBright, d, invert, fadeToBlack,
		               false, false);
		thread->SpriteList->Add(sprite);
	}

	bool ThingBeyondClassDistance(SceneThreadContext *thread, AActor *thing)
	{
		return R_ThingBeyondClassDistance(thing, thread->Viewport->Viewpoint.Pos);
	}

	// Projects a picture lying in a plane fixed to the thing, so its two edges can have different
	// depths. Unlike the billboard it needs an actor, and returns without one.
	void RenderWallSprite::ProjectThing(SceneThreadContext *thread, AActor *thing, const DVector3 &position,
	                                    FSoftwareTexture *texture, const DVector2 &scale,
	                                    uint32_t renderFlags, int lightLevel, bool foggy,
	                                    FLightColormap *baseColormap)
	{
		FGameTexture *game = texture != nullptr ? texture->GetGameTexture() : nullptr;
		if (game == nullptr || !texture->IsDrawable() || thing == nullptr) return;
		SceneViewport &viewport = *thread->Viewport;
		const FRenderViewpoint &vp = viewport.Viewpoint;

		// The picture spans the thing's facing plane, a quarter turn from its yaw.
		const uint32_t across = DegreesToBam(thing->angle) + 0x40000000u;
		// The sum above wraps at 2^32: a yaw of 300 degrees gives 30.
		const DVector2 dir(FQuarterSineTable::Cos(across), FQuarterSineTable::Sin(across));
		const int adjust = SpriteAdjustSoftware;
		const double leftOffset = game->LeftOffset[adjust], topOffset = game->TopOffset[adjust];
		const DVector2 p(position.X - vp.Pos.X, position.Y - vp.Pos.Y);
		const DVector2 left = p - dir * (leftOffset / game->ScaleX * scale.X);
		const DVector2 right = left + dir * (game->DisplayWidth * scale.X);
		WallScreenCoords coords;
		const bool mirrored = thread->Portals->Mirrored();
		if (coords.Project(viewport, ViewWindowWidth, mirrored, left, right, nullptr)) return;

		const float t = float(topOffset / game->ScaleY);
		// Depth of the thing's own position, used for the light and the stored depth of the whole
		// sprite. A thing positioned behind the eye is dropped even if one edge is in front.
		const double d = p.X * vp.TanCosYaw + p.Y * vp.TanSinYaw;
		if (!(d > 0)) return;
		auto *sprite = new (thread->FrameMemory.AllocBytes(sizeof(RenderWallSprite))) RenderWallSprite();
		sprite->Style = thing->RenderStyle;
		// Texture rows per world unit, as a billboard's, so a scaled picture keeps its height.
		sprite->YScale = float(scale.Y / texture->scale[1]);
		// A portal view's sprites keep to the portal's columns.
		sprite->X1 = std::max<int>(coords.x1, thread->Portals->WindowX1);
		sprite->X2 = std::min<int>(coords.x2, thread->Portals->WindowX2);
		sprite->TopZ = float(position.Z + t * scale.Y);
		sprite->BottomZ = float(position.Z + (t - game->DisplayHeight) * scale.Y);
		sprite->Position = FVector3(float(position.X), float(position.Y), float(position.Z));
		sprite->ThingSector = thing->CurSector;
		sprite->Texture = texture;
		// A mirror's projection already reads the picture from the other end, as it reads the
		// walls: the sprite shows reflected with them.
		uint32_t flags = renderFlags;
		if (thing->flags5 & AF5_BRIGHT) flags |= ARF1_FULLBRIGHT;
		sprite->RenderFlags = uint16_t(flags);
		sprite->Depth = float(d);
		sprite->DeltaX = float(p.X);
		sprite->DeltaY = float(p.Y);
		sprite->InvDepth = float(1.0 / d);
		sprite->Alpha = float(thing->Alpha);
		sprite->TranslationId = int32_t(thing->Translation.index());
		sprite->FillColor = thing->fillcolor;
		sprite->Foggy = foggy;
		sprite->EdgeCoords = coords;

		SetThingLight(sprite->Light, thread, sprite->Style, lightLevel, foggy, baseColormap, flags, d);
		sprite->PortalId = thread->Portals->CurrentPortalNumber;
		thread->SpriteList->Add(sprite);
	}

	// Chooses light and projection for the things touching a sector. The list's seen sets let the
	// sector and each thing through once, however often they are reached.
	void CollectThingSprites(SceneThreadContext *thread, Sector *sector, int lightLevel, bool foggy,
	                         FLightColormap *baseColormap)
	{
		if (sector == nullptr || sector->touching_renderthings == nullptr) return;
		SceneSpriteList &list = *thread->SpriteList;
		if (!list.SeenSectorSet.insert(sector).second) return;
		for (FSecnode *node = sector->touching_renderthings; node != nullptr; node = node->sectorNext)
		{
			AActor *thing = node->thing;
			// A thing can touch several sectors. It is marked before the tests, so one rejected
			// here is not tried again from the next sector.
			if (thing == nullptr || !list.SeenThingSet.insert(thing).second) continue;
			if (ThingBeyondClassDistance(thread, thing)) continue;
			if (!ThingMayBeVisible(thread, thing)) continue;
			ThingSpriteChoice choice;
			if (!R_ProjectSprite(thread, thing, choice)) continue;
			int level = lightLevel;
			FLightColormap *colormap = baseColormap;
			Sector *own = thing->CurSector;
			// A thing is lit by the sector it belongs to, not by the one through which it was
			// found. `foggy` stays as the caller gave it.
			if (own != nullptr && own != sector)
			{
				level = SpriteSectorLight(own);
				colormap = SpriteSectorColormap(own);
			}
			// A negative level means the thing sets none of its own. When added, 64 with a sector
			// at 224 makes 288, clamped to 255.
			if (thing->LightLevel >= 0)
			{
				level = thing->LightLevel;
				if ((thing->flags8 & AF8_ADDLIGHTLEVEL) && own != nullptr)
					level = std::clamp(thing->LightLevel + SpriteSectorLight(own), 0, 255);
			}
			// Of the sprite-type bits only the wall sprite's has a projection of its own here; flat
			// sprites face the view like billboards.
			if ((choice.RenderFlags & (ARF1_WALLSPRITE | ARF1_FLATSPRITE | SpriteTypeBit3)) ==
			    ARF1_WALLSPRITE)
				RenderWallSprite::ProjectThing(thread, thing, choice.Position, choice.Texture, choice.Scale,
				                               choice.RenderFlags, level, foggy, colormap);
			else if (choice.Voxel != nullptr)
				RenderVoxel::ProjectThing(thread, thing, choice.Position, choice.Voxel, choice.Scale,
				                          choice.RenderFlags, level, foggy, colormap);
			else
			{
				RenderSprite::ProjectThing(thread, thing, choice.Position, choice.Texture, choice.Scale,
				                           choice.RenderFlags, level, foggy, colormap);
				// The shadow lies flattened on the floor under the thing.
				const double reach = FloatCVar("r_actorspriteshadowdist", 1500);
				if (ThingCastsSpriteShadow(thing) &&
				    DistanceSquared(choice.Position, thread->Viewport->Viewpoint.Pos) <= reach * reach)
				{
					// The thing's floor height replaces its own, and the picture keeps 15 percent
					// of its height: 56 units become 8.4. The final `true` makes ProjectThing draw
					// it as a shadow.
					const DVector3 floor(choice.Position.X, choice.Position.Y, thing->floorz);
					RenderSprite::ProjectThing(thread, thing, floor, choice.Texture,
					                           DVector2(choice.Scale.X, choice.Scale.Y * 0.15),
					                           choice.RenderFlags, level, foggy, colormap, true);
				}
			}
		}
	}
} // namespace swrenderer
