// The weapon layers: the player's light, the bob and weapon offsets, each layer's rectangle and
// style, and the software path's rectangle columns.
#include "presentation/swrenderer/weaponsprites.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "simulation/actors/weaponbob.h"
#include "framework/drawing2d/drawlist2d.h"
#include "framework/drawing2d/drawparams.h"
#include "framework/drawing2d/screengeometry.h"
#include "framework/console/cvars.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/renderstyles.h"
#include "framework/utility/printf.h"
#include "framework/utility/services/statusbarservice.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "simulation/gamedata/actors/states.h"
#include "simulation/records/actor.h"
#include "simulation/records/ffloor.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/mapgeometry.h"
#include "simulation/records/player.h"
#include "simulation/records/psprite.h"
#include "simulation/records/weapondrawstyle.h"
#include "presentation/swrenderer/bsppass.h"
#include "presentation/swrenderer/colormaps.h"
#include "presentation/swrenderer/drawershared.h"
#include "presentation/swrenderer/scene.h"
#include "presentation/swrenderer/scenecontext.h"
#include "presentation/swrenderer/spritecolumns.h"
#include "presentation/swrenderer/spritedraw.h"
#include "presentation/swrenderer/spriteprojection.h"
#include "presentation/swrenderer/swtexture.h"
#include "presentation/swrenderer/viewport.h"

// While this is set, DrawLayer queues nothing and sends each layer through the column drawers at
// once.
CVAR(Bool, r_noaccel, false, CVF_Archive | CVF_GlobalConfig,
     "draw the weapon with the software renderer's drawers");

namespace swrenderer
{
	namespace
	{
		// The variable is looked up by name on each call; the fallback answers when no variable of
		// that name is found.
		bool BoolCVar(const char *name, bool fallback)
		{
			FBaseCVar *var = FindConsoleVariable(name);
			return var != nullptr ? var->GetValueAs(CVAR_Bool).Bool : fallback;
		}
		constexpr uint8_t OpFuzz = 4;
	} // namespace

	WeaponSpritePass::WeaponSpritePass(SceneThreadContext *thread) : Thread(thread) {}
	WeaponSpritePass::~WeaponSpritePass() = default;

	// Without a view sector the three outputs are left as they came, so the caller has to preset
	// them, as DrawAll does with 255, the default colormap and no fog.
	void WeaponSpritePass::LightAtViewer(int &lightLevel, FLightColormap *&colormap, bool &foggy)
	{
		const FRenderViewpoint &vp = Thread->Viewport->Viewpoint;
		Sector *sector = vp.sector;
		if (sector == nullptr) return;
		const FLevelLocals *level = sector->Level;
		const SectorColormap *colors = &sector->Colormap;
		int floorLight = sector->GetFloorLight(), ceilingLight = sector->GetCeilingLight();
		if (::ViewerLight.FixedLightLevel < 0 && sector->e != nullptr && sector->e->lightlist.Size() > 0)
		{
			// Under a 3D floor the eye stands in the light the floor casts down to the next one;
			// elsewhere in such a sector, in the sector's own light level.
			floorLight = ceilingLight = sector->lightlevel;
			const TDynArray<FLightListEntry> &list = sector->e->lightlist;
			// The walk starts at the end of the list and stops at the first plane at or above the
			// eye. With planes at 128, 64 and 0 in list order and the eye at 41, the one at 0 is
			// skipped and the one at 64 decides.
			for (unsigned i = list.Size(); i-- > 0;)
			{
				const FLightListEntry &entry = list[i];
				if (entry.plane.ZatPoint(vp.Pos.X, vp.Pos.Y) < vp.Pos.Z) continue;
				const F3DFloor *caster = entry.caster;
				// A caster with FF_RESET and a bottom plane counts only while the eye is above
				// that bottom. If the test fails, the sector's own light level and colormap set
				// above remain.
				if (caster != nullptr && (!(caster->flags & FF_RESET) || caster->bottom.plane == nullptr ||
				                          vp.Pos.Z > caster->BottomAt(vp.Pos.X, vp.Pos.Y)))
				{
					const Sector *lit = entry.lightsource != nullptr && entry.lightsource->model != nullptr
					                        ? entry.lightsource->model
					                        : sector;
					floorLight = ceilingLight =
					    entry.p_lightlevel != nullptr ? *entry.p_lightlevel : lit->lightlevel;
					colors = (caster->flags & FF_FADEWALLS) ? &lit->Colormap : &entry.extra_colormap;
				}
				break;
			}
		}
		else
		{
			// The scratch sector is created on first use and kept for later calls. It has to
			// outlive the call below, since colors is read further down.
			if (Scratch == nullptr) Scratch = std::make_unique<Sector>();
			const Sector *seen =
			    Thread->BspPass->SubstituteControlSector(sector, Scratch.get(), &floorLight, &ceilingLight);
			colors = &seen->Colormap;
		}
		// Floor and ceiling light are averaged, rounding down: 160 and 97 give 128. In the
		// 3D-floor case both hold the same value, which passes through unchanged.
		lightLevel = (floorLight + ceilingLight) >> 1;
		colormap = SpriteColormapOf(*colors, sector->SpecialColors[4], level);
		foggy = (level != nullptr && level->fadeto != 0) || (colors->FadeColor & 0xFFFFFF) != 0 ||
		        (level != nullptr && (level->flags & 0x8) != 0);
	}

	void WeaponSpritePass::DrawAll(player_t *player, double ticFrac)
	{
		// The queue and the counter are reset before the early returns, so a hidden weapon leaves
		// nothing from the last call. Layers still queued are lost here, so FlushQueued belongs
		// between two calls.
		Queued.clear();
		DrawnNow = 0;
		if (!BoolCVar("r_drawplayersprites", true) || player == nullptr) return;
		SceneViewport &viewport = *Thread->Viewport;
		AActor *camera = viewport.Viewpoint.ViewActor;
		if (camera == nullptr || camera->player == nullptr) return;
		if (player->cheats & CF_CHASECAM) return;
		if (BoolCVar("r_deathcamera", false) && camera->health < 1) return;

		int lightLevel = 255;
		FLightColormap *colormap = &DefaultLightColormap;
		bool foggy = false;
		LightAtViewer(lightLevel, colormap, foggy);

		// The layers are laid out around the middle row of the view, not the pitched centre.
		const double savedCenterY = viewport.ScreenCenterY;
		// From here on the method must reach the restore at its end; the loop therefore skips
		// layers with continue and never returns.
		viewport.ScreenCenterY = ViewWindowHeight / 2;
		const DVector2 bob = P_BobWeapon(player, ticFrac);
		double weaponX = 0, weaponY = 0;
		if (DPSprite *weapon = player->FindPSprite(PSP_WEAPON))
		{
			// The weapon's offset is worked out once, before the loop, because DrawLayer changes
			// oldx, oldy and firstTic. Moving from 0 to 8 at a ticFrac of 0.25 gives 2; on the
			// first tic the old position is ignored.
			weaponX = weapon->firstTic ? weapon->x : weapon->oldx + (weapon->x - weapon->oldx) * ticFrac;
			weaponY = weapon->firstTic ? weapon->y : weapon->oldy + (weapon->y - weapon->oldy) * ticFrac;
		}
		// A loaded crosshair takes the place of the targeter's centre.
		const bool crosshair = StatusBarService->CrosshairImage() != nullptr;
		for (DPSprite *layer = player->psprites; layer != nullptr && !layer->IsDestroyed();
		     layer = layer->Next)
		{
			if (layer->ID == PSP_TARGETCENTER && crosshair) continue;
			if (layer->Caller == nullptr || layer->Caller->IsDestroyed()) continue;
			DrawLayer(layer, camera, lightLevel, colormap, foggy, bob.X, bob.Y, weaponX, weaponY, ticFrac);
		}
		viewport.ScreenCenterY = savedCenterY;
	}

	bool WeaponSpritePass::DrawLayer(DPSprite *layer, AActor *camera, int lightLevel,
	                                 FLightColormap *colormap, bool foggy, double bobX, double bobY,
	                                 double weaponX, double weaponY, double ticFrac)
	{
		// Sprite and frame are checked before they index the tables; a bad number is reported and
		// the layer skipped.
		if (layer->Sprite < 0 || unsigned(layer->Sprite) >= SpriteDefTable.Size())
		{
			DebugPrintf(1, "R_DrawPSprite: invalid sprite number %i\n", layer->Sprite);
			return false;
		}
		const FSpriteDef &def = SpriteDefTable[unsigned(layer->Sprite)];
		if (layer->Frame < 0 || layer->Frame >= def.numframes)
		{
			DebugPrintf(1, "R_DrawPSprite: invalid sprite frame %i : %i\n", layer->Sprite, layer->Frame);
			return false;
		}
		bool frameFlip = false;
		const int textureId = def.GetFrameTexture(layer->Frame, 0, &frameFlip);
		FSoftwareTexture *texture = GetSoftwareTextureById(textureId, false, false, false);
		if (texture == nullptr || texture->GetGameTexture() == nullptr) return false;
		FGameTexture *game = texture->GetGameTexture();
		SceneViewport &viewport = *Thread->Viewport;

		// The first tic is drawn where the layer is, with nothing to interpolate from.
		if (layer->firstTic)
		{
			layer->oldx = layer->x;
			layer->oldy = layer->y;
			layer->firstTic = false;
		}
		// A layer whose weapon gave no scale (zero or not a number) keeps the classic 1 x 1.2.
		const DVector2 baseScale(layer->baseScale.X > 0 ? layer->baseScale.X : 1.0,
		                         layer->baseScale.Y > 0 ? layer->baseScale.Y : 1.2);
		const bool mirror = (layer->Flags & PSPF_MIRROR) != 0;
		double sx = layer->oldx + (layer->x - layer->oldx) * ticFrac;
		double sy = layer->oldy + (layer->y - layer->oldy) * ticFrac + 0.375;
		if (layer->Flags & PSPF_ADDBOB)
		{
			// A mirrored layer sways the opposite way sideways, while the vertical bob is the same
			// for both.
			sx += mirror ? -bobX : bobX;
			sy += bobY;
		}
		// The weapon layer itself is left out because weaponX and weaponY are its own position,
		// which would otherwise count twice.
		if ((layer->Flags & PSPF_ADDWEAPON) && layer->ID != PSP_WEAPON)
		{
			sx += weaponX;
			sy += weaponY;
		}

		const double L = std::trunc(game->LeftOffset[0] / game->ScaleX), Wd = std::trunc(game->DisplayWidth);
		// tx is the left edge measured from the middle of the 320-unit screen. With sx = 0, L =
		// -100 and Wd = 80 the layer spans -60 to 20, and mirrored -20 to 60. Mirroring only moves
		// the rectangle; PSPF_FLIP turns the picture.
		const double tx = mirror ? (160 - Wd) + L - sx : sx - 160 - L;
		const double center = viewport.ViewWindow.CenterXAspect > 0 ? viewport.ViewWindow.CenterXAspect
		                                                            : viewport.ScreenCenterX;
		const double xs = baseScale.X * (center / 160);
		const int viewwidth = ViewWindowWidth, viewheight = ViewWindowHeight;
		// With a centre of 320 and a base scale of 1, xs is 2, so the span -60 to 20 becomes
		// columns 200 to 360. The edges are not clamped to the window: x1 may be negative for a
		// layer that is partly in view.
		const int x1 = SaturateInt32(std::nearbyint(tx * xs + viewport.ScreenCenterX));
		if (x1 > viewwidth) return false;
		const int x2 = SaturateInt32(std::nearbyint((tx + Wd) * xs + viewport.ScreenCenterX));
		if (x2 <= 0) return false;

		// This is the texture row that falls on the middle row of the view. With a base scale of
		// 1.2, sy = 32, a texture scale of 1 and no top offset it is 200 - 100 - 32 = 68.
		double textureMid = (200 - 120 / baseScale.Y - sy) * texture->scale[1] + game->TopOffset[0];
		if (camera->player != nullptr)
		{
			const bool full = viewport.RenderingToTexture ||
			                  (viewport.Target != nullptr && viewheight == viewport.Target->GetHeight());
			if (full || (viewport.Target != nullptr && viewport.Target->GetWidth() > 320))
				textureMid -= layer->GetYAdjust(full);
		}
		if (layer->ID < PSP_TARGETCENTER)
			textureMid -= V_AspectPspriteOffset(viewport.ViewWindow.AspectRatio);
		// The tests above allow for a missing target, but the scale below reads its size.
		if (viewport.Target == nullptr) return false;
		// Screen rows per texture row. A 640 x 480 target with aspect 4:3, centre 320, base scale
		// 1.2 and texture scale 1 gives 1 * 2 * 1.2 = 2.4, so 200 units fill 480 rows.
		const float yscale =
		    float(double(viewport.Target->GetHeight()) / std::max(viewport.Target->GetWidth(), 1) *
		          viewport.ViewWindow.AspectRatio * (center / 160) * baseScale.Y / texture->scale[1]);
		// A flip from the sprite frame and one from the layer cancel each other.
		const bool flipped = frameFlip != ((layer->Flags & PSPF_FLIP) != 0);

		const DPSprite::FDrawStyle drawn = layer->GetRenderStyle(camera->RenderStyle, camera->Alpha);
		FBlendStyle style = drawn.Style;
		float alpha = drawn.Alpha;
		SpriteLight light;
		if (layer->ID < PSP_TARGETCENTER)
		{
			// A full-bright state loses its effect in fog.
			const bool fullBright =
			    layer->CurState != nullptr && !foggy && (layer->CurState->StateFlags & STF_FULLBRIGHT);
			// Exactly one of the two bits inverts; both together cancel out.
			const bool invert = ((style.Flags & 0x10) != 0) != ((style.Flags & 0x20) != 0);
			SetSpriteLight(light, Thread, lightLevel, foggy, colormap, fullBright, 1.0 / 128, invert,
			               (style.Flags & 0x40) != 0, true, false);
		}
		else
		{
			// Layers from PSP_TARGETCENTER up skip the sprite lighting and are drawn unshaded.
			light.colormap = colormap;
			light.shade = 0;
		}
		// The carried items have their say (a ghost's translucency, an inverting power).
		bool softwareOnly = false;
		// The call starts from the current style and alpha, and both are copied back whatever it
		// returns. Its result only decides whether the first special colormap replaces the light.
		DPSprite::FDrawStyle altered = {style, alpha};
		if (P_AlterWeaponLayer(camera, layer, altered) && !SoftwareSpecialColormaps.empty())
		{
			light.colormap = &SoftwareSpecialColormaps[0];
			light.shade = 0;
			softwareOnly = light.colormap != &DefaultLightColormap;
		}
		style = altered.Style;
		alpha = altered.Alpha;
		// This has to follow the items' changes and precede the fuzz test below, so that the final
		// style picks the path.
		CheckFuzz(style);
		// A Boom colormap (deep water) recolours the view's light tables, which only the
		// software path draws the weapon through.
		if (light.colormap == &DefaultLightColormap && DefaultLightColormap.Maps != BaseColormaps.Maps)
			softwareOnly = true;
		const bool fuzz = style.BlendOp == OpFuzz;
		if (!BoolCVar("r_noaccel", false) && !viewport.RenderingToTexture && !fuzz && !softwareOnly)
		{
			QueuedWeaponSprite queued;
			queued.Texture = texture;
			queued.TextureMid = textureMid;
			queued.YScale = yscale;
			// Stored as 16.16 fixed point: a scale of 2 becomes 131072, and FlushQueued turns a
			// width of 64 texels into 128 pixels.
			queued.XScale16 = SaturateInt32(xs / game->ScaleX * 65536);
			queued.Alpha = alpha;
			queued.Style = style;
			queued.TranslationId = layer->GetTranslation(camera);
			queued.X1 = x1;
			queued.Flipped = flipped;
			// A special colormap goes first; the overlay, light colour and desaturation then keep
			// their neutral defaults.
			if (ViewerLight.SpecialColormap != nullptr)
				queued.SpecialColormap = ViewerLight.SpecialColormap;
			else if (const FLightColormap *c = light.colormap; c != nullptr)
			{
				// Shade 0 to 32 is spread over 0 to 255 for the top byte: 16 becomes 127, or
				// 0x7F000000 over the fog colour.
				const uint32_t shade = uint32_t(std::clamp(light.shade, 0, 32) * 255 / 32);
				queued.FadeOverlay = (c->Fade & 0xFFFFFF) | shade << 24;
				queued.LightColor = c->Color & 0xFFFFFF;
				queued.Desaturation = std::clamp(c->Desaturate, 0, 255);
			}
			Queued.push_back(queued);
			return true;
		}

		ColumnParams p;
		if (!SetSpriteStyle(p, &viewport, style, int32_t(alpha * 65536.0f), layer->GetTranslation(camera), 0,
		                    light))
			return false;
		const double h = viewheight / 2;
		// With h = 200, textureMid = 68 and yscale = 2 the top is 64; a texture 100 rows high ends
		// at 264.
		double top = h - textureMid * yscale, bottom = top + texture->GetPhysicalHeight() * yscale;
		// A camera turned upside down still shows the weapon the right way round on screen.
		if (bottom < top) std::swap(top, bottom);
		DrawRectColumns(p, Thread->ActiveDrawers(), RenderRunId, texture, style.Flags, x1, x2, top, bottom,
		                flipped);
		DrawnNow++;
		return true;
	}

	void WeaponSpritePass::FlushQueued()
	{
		const int viewheight = ViewWindowHeight;
		for (const QueuedWeaponSprite &q : Queued)
		{
			FGameTexture *game = q.Texture != nullptr ? q.Texture->GetGameTexture() : nullptr;
			if (game == nullptr) continue;
			uint32_t style = 0;
			static_assert(sizeof(style) == sizeof(q.Style));
			// The style is passed on as a plain integer. Copying its bytes avoids reading the
			// struct through another type, and the assertion above keeps the sizes equal.
			memcpy(&style, &q.Style, sizeof(style));
			// X1 and TextureMid are relative to the view window, so its origin is added here. Both
			// already contain the texture's offsets, which is why the offset tags below are 0.
			const double x = ViewWindowLeft + q.X1;
			const double y = ViewWindowTop + viewheight / 2 - 0.5 - q.YScale * q.TextureMid;
			DrawTexture(Screen2D, game, x, y, DTAG_DestWidthF, game->TexelWidth * double(q.XScale16) / 65536,
			            DTAG_DestHeightF, game->TexelHeight * double(q.YScale), DTAG_Translation,
			            q.TranslationId, DTAG_FlipX, int(q.Flipped), DTAG_TopOffset, 0, DTAG_LeftOffset, 0,
			            DTAG_ClipLeft, ViewWindowLeft, DTAG_ClipTop, ViewWindowTop, DTAG_ClipRight,
			            ViewWindowLeft + ViewWindowWidth, DTAG_ClipBottom, ViewWindowTop + viewheight,
			            DTAG_Alpha, double(q.Alpha), DTAG_RenderStyle, int(style), DTAG_FillColor, 0,
			            DTAG_SpecialColormap, q.SpecialColormap, DTAG_ColorOverlay, int(q.FadeOverlay),
			            DTAG_Color, int(q.LightColor | 0xFF000000u), DTAG_Desaturate, q.Desaturation,
			            TAG_DONE);
		}
		Queued.clear();
	}
} // namespace swrenderer
