// The weapon layers of the hardware view: each layer's frame placed on the classic 320 x 200
// screen around its bob and the weapon's offset, scaled into the view window with the 4:3 part
// of the screen it covers, lit by the viewer's sector, and drawn as quads in window pixels over
// the finished scene. The layers are only read: a layer's first tic is drawn where it stands.
#include "presentation/hwrenderer/weapon.h"

#include <algorithm>
#include <cmath>

#include "simulation/actors/weaponbob.h"
#include "framework/console/cvars.h"
#include "presentation/gamemodels/modeldef.h"
#include "framework/platform/framebuffer.h"
#include "framework/platform/screengeometry.h"
#include "framework/scriptruntime/objects/legacyrenderstyles.h"
#include "framework/rendering/renderstate.h"
#include "framework/statusbar/viewwindow.h"
#include "framework/utility/detmath.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/renderstyles.h"
#include "framework/textures/texturemanager.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "simulation/gamedata/actors/states.h"
#include "simulation/records/actor.h"
#include "simulation/records/levelflags.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/mapgeometry.h"
#include "simulation/records/player.h"
#include "simulation/records/psprite.h"
#include "simulation/records/weapondrawstyle.h"
#include "presentation/hwrenderer/drawinfo.h"
#include "presentation/hwrenderer/stereo.h"
#include "presentation/hwrenderer/dynlights.h"
#include "presentation/hwrenderer/lighting.h"
#include "presentation/hwrenderer/models.h"
#include "presentation/hwrenderer/sprites.h"
#include "framework/utility/services/statusbarservice.h"
#include "framework/textures/upscaling.h"
#include "presentation/renderview/spritelight.h"

CVAR(Int, gl_weaponlight, 8, CVF_Archive, nullptr);
EXTERN_CVAR(Float, gl_mask_sprite_threshold);

namespace
{
	bool BoolCVar(const char *name, bool fallback)
	{
		FBaseCVar *var = FindConsoleVariable(name);
		return var != nullptr ? var->GetValueAs(CVAR_Bool).Bool : fallback;
	}
	int IntCVar(const char *name, int fallback)
	{
		FBaseCVar *var = FindConsoleVariable(name);
		return var != nullptr ? var->GetValueAs(CVAR_Int).Int : fallback;
	}
	constexpr uint8_t OpFuzz = 4, OpShadow = 8;
	// An angle in degrees as 2^32 a turn; non-finite values give 0.
	uint32_t DegreesToBamChecked(double degrees)
	{
		if (!std::isfinite(degrees)) return 0;
		const double turns = degrees / 360.0;
		return uint32_t(int64_t(std::llround((turns - std::floor(turns)) * 4294967296.0)));
	}
	constexpr uint8_t StyleFlagTransSoulsAlpha = 1, StyleFlagAlphaOne = 2, StyleFlagAlphaTexture = 4,
	                  StyleFlagFillColor = 8, StyleFlagInverted = 0x10;
} // namespace

int HW_WeaponLightLevel(int mode, int g)
{
	const double linear = (1 - (1.1612903225806452 - g * 0.007969639468690701)) * 255;
	if (R_IsSoftwareLightMode(mode))
	{
		if (g > 145) return 255;
		return g > 20 ? std::clamp(int(linear), 0, 255) : 0;
	}
	if (g > 91) return std::min((2 * g + 255) / 3, 255);
	return g > 20 ? std::clamp(int(linear), 0, 255) : 0;
}

bool HW_ShapeWeaponQuad(HWWeaponPiece &piece, const HWWeaponLayerShape &shape, double d, double m)
{
	if (shape.scaleX == 0 || shape.scaleY == 0) return false;
	const double flipSign = shape.flip ? -1 : 1;
	const double xs[4] = {piece.x1, piece.x2, piece.x1, piece.x2},
	             ys[4] = {piece.y1, piece.y1, piece.y2, piece.y2};
	double cx[4], cy[4];
	for (int i = 0; i < 4; i++)
	{
		cx[i] = xs[i] + shape.offsetX[i] * d * flipSign;
		cy[i] = ys[i] + shape.offsetY[i] * m;
	}
	auto share = [](int align) { return align == 1 ? 0.5 : align == 2 ? 1.0 : 0.0; };
	const double w = double(piece.x2) - piece.x1, h = double(piece.y2) - piece.y1;
	const double ha = shape.flip ? 1 - share(shape.hAlign) : share(shape.hAlign), va = share(shape.vAlign);
	const double px =
	    piece.x1 + ha * w + (shape.pivotPercent ? shape.pivotX * w : shape.pivotX * d * flipSign);
	const double py = piece.y1 + va * h + (shape.pivotPercent ? shape.pivotY * h : shape.pivotY * m);
	const uint32_t turn = DegreesToBamChecked(shape.rotation * flipSign);
	const double c = FQuarterSineTable::Cos(turn), s = FQuarterSineTable::Sin(turn);
	for (int i = 0; i < 4; i++)
	{
		const double dx = (cx[i] - px) * shape.scaleX, dy = (cy[i] - py) * shape.scaleY;
		// Rows run downwards, so a counter-clockwise turn lifts the right side.
		piece.corners[i][0] = float(px + dx * c + dy * s);
		piece.corners[i][1] = float(py - dx * s + dy * c);
	}
	return true;
}

namespace
{
	// The frame texture of a layer's sprite and frame, with the frame's mirror bit; null when the
	// layer shows nothing that can be drawn.
	FGameTexture *LayerTexture(const DPSprite *layer, bool &frameMirror)
	{
		frameMirror = false;
		if (layer->Sprite < 0 || unsigned(layer->Sprite) >= SpriteDefTable.Size()) return nullptr;
		const FSpriteDef &def = SpriteDefTable[unsigned(layer->Sprite)];
		if (layer->Frame < 0 || layer->Frame >= def.numframes) return nullptr;
		return HW_DrawableTexture(def.GetFrameTexture(layer->Frame, 0, &frameMirror));
	}

	// The piece's rectangle and corners for the layer at (sx, sy) of the classic screen; false when
	// nothing of it shows in the view window.
	bool ComputeWeaponQuad(HWWeaponPiece &piece, DPSprite *layer, bool frameMirror, double sx, double sy,
	                       double f, const HWWeaponScreen &screen)
	{
		FGameTexture *texture = piece.texture;
		const bool mirror = (layer->Flags & PSPF_MIRROR) != 0;
		// A layer whose weapon gave no scale keeps the classic 1 x 1.2.
		const double bsx = layer->baseScale.X > 0 ? layer->baseScale.X : 1.0;
		const double bsy = layer->baseScale.Y > 0 ? layer->baseScale.Y : 1.2;
		const double width = texture->TexelWidth / texture->ScaleX,
		             height = texture->TexelHeight / texture->ScaleY;
		const double left = texture->LeftOffset[0] / texture->ScaleX,
		             top = texture->TopOffset[0] / texture->ScaleY;
		const double d = (4.0 / 3.0) / screen.aspect * (screen.viewW / 320) * bsx;
		const double h = mirror ? 160 - sx - (width - left) : sx - 160 - left;
		piece.x1 = float(d * h + screen.viewW / 2);
		piece.x2 = float(d * (h + width) + screen.viewW / 2);
		const double m = double(screen.height) * screen.viewW * bsy / (double(screen.width) * 240);
		const double yadj =
		    layer->GetYAdjust(IntCVar("screenblocks", 10) > 10 || screen.viewH >= screen.height);
		const double t = (100 - sy + top - (120 / bsy - 100) - yadj) * m;
		piece.y1 = float(screen.viewH / 2 - t);
		piece.y2 = float(piece.y1 + height * m);
		const bool flip = (layer->Flags & PSPF_FLIP) != 0;
		if (frameMirror == flip)
			piece.uLeft = 0, piece.uRight = 1;
		else
			piece.uLeft = 1, piece.uRight = 0;
		HWWeaponLayerShape shape;
		const DVector2 *offsets[4] = {&layer->Coord0, &layer->Coord1, &layer->Coord2, &layer->Coord3};
		for (int i = 0; i < 4; i++)
			shape.offsetX[i] = offsets[i]->X, shape.offsetY[i] = offsets[i]->Y;
		shape.rotation = layer->rotation;
		shape.pivotX = layer->pivot.X, shape.pivotY = layer->pivot.Y;
		shape.scaleX = layer->scale.X, shape.scaleY = layer->scale.Y;
		shape.hAlign = layer->HAlign, shape.vAlign = layer->VAlign;
		shape.pivotPercent = (layer->Flags & PSPF_PIVOTPERCENT) != 0;
		shape.flip = flip;
		if (!HW_ShapeWeaponQuad(piece, shape, d, m)) return false;
		// The corners of this tic stay with the layer, which the tic hands on as the previous
		// ones; a layer asked to may slide between the two.
		const bool slide = layer->InterpolateTic || (layer->Flags & PSPF_INTERPOLATE);
		for (int i = 0; i < 4; i++)
		{
			layer->InterpCur[i] = {piece.corners[i][0], piece.corners[i][1]};
			if (slide && !layer->firstTic)
			{
				const FFloatPair &prev = layer->InterpPrev[i];
				piece.corners[i][0] = float(prev.X + (piece.corners[i][0] - prev.X) * f);
				piece.corners[i][1] = float(prev.Y + (piece.corners[i][1] - prev.Y) * f);
			}
		}
		float minX = piece.corners[0][0], maxX = minX, minY = piece.corners[0][1], maxY = minY;
		for (int i = 1; i < 4; i++)
		{
			minX = std::min(minX, piece.corners[i][0]), maxX = std::max(maxX, piece.corners[i][0]);
			minY = std::min(minY, piece.corners[i][1]), maxY = std::max(maxY, piece.corners[i][1]);
		}
		return !(maxX <= 0 || minX >= screen.viewW || maxY <= 0 || minY >= screen.viewH);
	}
} // namespace

int HWDrawInfo::FlashLight() const
{
	return *gl_weaponlight * Viewpoint.ExtraLightLevel;
}

HWWeaponLight HWDrawInfo::GetWeaponLight(Sector *viewsector, const DVector3 &viewpos, bool fixedcm,
                                         int viewArea)
{
	HWWeaponLight lit;
	// A fixed colour map shows the whole view at full light, the weapon with it.
	if (fixedcm || viewsector == nullptr) return lit;
	Sector *seen = DrawnSector(viewsector, false);
	const FLevelLocals *level = viewsector->Level;
	const bool plain = level != nullptr && (level->flags3 & LEVEL3_NOCOLOREDSPRITELIGHTING);
	int light = std::clamp(int(seen->lightlevel), 0, 255);
	SectorColormap colours = seen->Colormap;
	if (seen->e != nullptr && seen->e->lightlist.Size() > 1)
	{
		// The band the eye is in: the last whose top is at or over it.
		const TDynArray<FLightListEntry> &bands = seen->e->lightlist;
		const FLightListEntry *band = &bands[0];
		for (unsigned i = 1; i < bands.Size(); i++)
		{
			if (bands[i].plane.ZatPoint(viewpos.X, viewpos.Y) < viewpos.Z) break;
			band = &bands[i];
		}
		if (band->p_lightlevel != nullptr && band->p_lightlevel != &seen->lightlevel &&
		    band->p_lightlevel != &viewsector->lightlevel)
		{
			light = std::clamp(int(*band->p_lightlevel), 0, 255);
			if (!plain) colours = band->extra_colormap;
		}
	}
	if (plain) colours.LightColor = 0xffffff;
	// The thing colour of the sector the eye is in tints the light (no level: the uncoloured
	// light is white here, not the things' grey).
	const uint32_t colour = SpriteLightColorOf(colours, viewsector->SpecialColors[4], nullptr) & 0xffffff;
	const int g = R_ComputeLightLevel(LightMode, light, FlashLight(), true, colours.BlendFactor);
	lit.lightlevel = viewsector->GetFloorGlowLight(HW_WeaponLightLevel(LightMode, g), viewpos);
	lit.LightColor = colour;
	lit.FadeColor = colours.FadeColor & 0xffffff;
	lit.Desaturation = colours.Desaturation;
	lit.BlendFactor = colours.BlendFactor;
	lit.brighten = seen != viewsector && viewArea == AreaBelowTransferFloor;
	// Bright fog lights what it covers: the weapon in a fog or under a fade table shows full.
	if (level != nullptr && level->brightfog > 0 &&
	    ((level->flags & LEVEL_HASFADETABLE) || lit.FadeColor != 0))
		lit.lightlevel = 255;
	return lit;
}

void HWDrawInfo::PrepareWeapon(FRenderState &)
{
	WeaponPieces.clear();
	AActor *camera = Viewpoint.ViewActor;
	if (camera == nullptr || camera->IsDestroyed() || camera->player == nullptr) return;
	player_t *player = camera->player;
	if (!BoolCVar("r_drawplayersprites", true) || (player->cheats & CF_CHASECAM)) return;
	if (BoolCVar("r_deathcamera", false) && camera->health <= 0) return;
	if (RenderDevice == nullptr || WindowWidth <= 0 || WindowHeight <= 0) return;

	const double f = Viewpoint.TicFrac;
	const DVector2 bob = P_BobWeapon(player, f);
	double weaponX = 0, weaponY = 0;
	if (DPSprite *weapon = player->FindPSprite(PSP_WEAPON))
	{
		weaponX = weapon->firstTic ? weapon->x : weapon->oldx + (weapon->x - weapon->oldx) * f;
		weaponY = weapon->firstTic ? weapon->y : weapon->oldy + (weapon->y - weapon->oldy) * f;
	}

	const HWWeaponLight lit =
	    GetWeaponLight(Viewpoint.sector, Viewpoint.Pos, (FullbrightFlags & 1) != 0, InArea);
	const Sector *sector = Viewpoint.sector;

	HWWeaponScreen screen;
	screen.width = RenderDevice->Width, screen.height = RenderDevice->Height;
	screen.aspect = V_GetActiveAspectRatio(screen.width, screen.height);
	screen.viewW = WindowWidth, screen.viewH = WindowHeight;
	// When any layer is a model, the layers drawn are the model ones, inside the scene, and they
	// bob in three dimensions about the weapon's pivot.
	const bool models = HasHUDModel(player);
	DVector3 bob3D(0, 0, 0), turn3D(0, 0, 0), pivot3D(0, 0, 0);
	if (models)
	{
		P_BobWeapon3D(player, f, bob3D, turn3D);
		pivot3D = P_BobPivot3D(player);
	}
	for (DPSprite *layer = player->psprites; layer != nullptr && !layer->IsDestroyed(); layer = layer->Next)
	{
		// The targeter's layers, the last ones, are drawn plainly after the walk.
		if (layer->ID >= PSP_TARGETCENTER) break;
		if (layer->CurState == nullptr) continue;
		const ModelFrameDef *model = nullptr;
		if (models)
		{
			AActor *caller =
			    layer->Caller != nullptr && !layer->Caller->IsDestroyed() ? layer->Caller : nullptr;
			model = FindModelFrame(caller, layer->Sprite, layer->Frame, false);
			if (model == nullptr) continue;
		}
		bool frameMirror = false;
		FGameTexture *texture = nullptr;
		if (model == nullptr && (texture = LayerTexture(layer, frameMirror)) == nullptr) continue;

		HWWeaponPiece piece;
		piece.texture = texture;
		DPSprite::FDrawStyle drawn = layer->GetRenderStyle(camera->RenderStyle, camera->Alpha);
		// The carried items have their say (a ghost's translucency).
		P_AlterWeaponLayer(camera, layer, drawn);
		FBlendStyle style = drawn.Style;
		double alpha = drawn.Alpha;
		if (style.BlendOp == 0) continue;
		if (style.BlendOp >= OpFuzz && style.BlendOp <= 7)
		{
			CheckFuzz(style);
			if (style.BlendOp == OpFuzz)
			{
				float fuzzAlpha = float(alpha);
				piece.shaderOverride = HW_ApplyFuzzType(style, fuzzAlpha);
				if (piece.shaderOverride >= 0) alpha = fuzzAlpha;
			}
		}
		if (style.Flags & StyleFlagTransSoulsAlpha)
		{
			FBaseCVar *souls = FindConsoleVariable("transsouls");
			alpha = souls != nullptr ? souls->GetValueAs(CVAR_Float).Float : 0.75;
		}
		else if (style.Flags & StyleFlagAlphaOne)
			alpha = 1;
		if (!IsVisible(style, alpha)) continue;
		piece.RenderStyle = style;
		piece.alpha = float(alpha);
		piece.translation = layer->GetTranslation(camera);
		piece.ThingColor =
		    (style.Flags & StyleFlagFillColor) ? (0xff000000u | (camera->fillcolor & 0xffffff)) : 0xffffffffu;
		piece.fullbright = (layer->CurState->StateFlags & STF_FULLBRIGHT) != 0 &&
		                   (texture == nullptr || !(texture->Flags & GTexf_NoFullbrightFrames));
		piece.lightlevel = piece.fullbright ? 255 : lit.lightlevel;
		piece.LightColor = lit.LightColor;
		if (piece.fullbright)
		{
			// Seen from under a transfer's floor, a bright frame keeps a little of the colour of
			// what the eye stands in.
			piece.LightColor = 0xffffff;
			if (lit.brighten)
				for (int shift : {0, 8, 16})
				{
					const uint32_t c = (lit.LightColor >> shift) & 0xff;
					piece.LightColor =
					    (piece.LightColor & ~(0xffu << shift)) | (((3 * c + 255) >> 2) << shift);
				}
		}
		piece.Desaturation = lit.Desaturation;
		piece.BlendFactor = lit.BlendFactor;
		piece.AddColor = sector != nullptr ? sector->AdditiveColors[4] & 0xffffff : 0;

		// The layer's place on the classic screen.
		double sx = layer->firstTic ? layer->x : layer->oldx + (layer->x - layer->oldx) * f;
		double sy = layer->firstTic ? layer->y : layer->oldy + (layer->y - layer->oldy) * f;
		const bool mirror = (layer->Flags & PSPF_MIRROR) != 0;
		if ((layer->Flags & PSPF_ADDWEAPON) && layer->ID != PSP_WEAPON)
		{
			sx += weaponX;
			sy += weaponY;
		}
		if (model != nullptr)
		{
			// A quarter of a classic screen unit moves the model one model unit.
			piece.layer = layer;
			piece.modelFrame = model;
			piece.modelOffset[0] = float(0.25 * sx);
			piece.modelOffset[1] = float(-0.25 * (sy - 32));
			if (layer->Flags & PSPF_ADDBOB)
			{
				DVector3 move = bob3D, turn = turn3D;
				P_ModifyBobLayer3D(player, move, turn, layer->ID, f);
				DVector3 pivot = P_ModifyBobPivotLayer3D(player, pivot3D, layer->ID, f);
				// A mirrored layer sways and turns the other way across.
				if (mirror) move.X = -move.X, turn.X = -turn.X, pivot.X = -pivot.X;
				const DVector3 *from[3] = {&move, &turn, &pivot};
				float *to[3] = {piece.bobA, piece.bobB, piece.pivot};
				for (int k = 0; k < 3; k++)
					to[k][0] = float(from[k]->X), to[k][1] = float(from[k]->Y), to[k][2] = float(from[k]->Z);
			}
			WeaponPieces.push_back(piece);
			continue;
		}
		if (layer->Flags & PSPF_ADDBOB)
		{
			const DVector2 own = P_ModifyBobLayer(player, bob, layer->ID, f);
			sx += mirror ? -own.X : own.X;
			sy += own.Y;
		}
		if (!ComputeWeaponQuad(piece, layer, frameMirror, sx, sy, f, screen)) continue;
		WeaponPieces.push_back(piece);
	}
	PrepareOtherLayers(player, camera, f, screen);
}

void HWDrawInfo::PrepareOtherLayers(player_t *player, AActor *camera, double ticFrac,
                                    const HWWeaponScreen &screen)
{
	DPSprite *first = player->FindPSprite(PSP_TARGETCENTER);
	// A loaded crosshair takes the place of the targeter's centre.
	const bool crosshair = StatusBarService->CrosshairImage() != nullptr;
	for (DPSprite *layer = first; layer != nullptr && !layer->IsDestroyed(); layer = layer->Next)
	{
		if (layer->CurState == nullptr || (layer == first && crosshair)) continue;
		bool frameMirror = false;
		FGameTexture *texture = LayerTexture(layer, frameMirror);
		if (texture == nullptr) continue;
		// Drawn as they are: no style, alpha or light of the camera's, no bob, no weapon offset.
		HWWeaponPiece piece;
		piece.texture = texture;
		piece.RenderStyle = LegacyRenderStyleTable[1];
		piece.translation = layer->GetTranslation(camera);
		piece.fullbright = true;
		if (ComputeWeaponQuad(piece, layer, frameMirror, layer->x, layer->y, ticFrac, screen))
			WeaponPieces.push_back(piece);
	}
}

HWViewpointBlock HWDrawInfo::WindowPixelBlock() const
{
	HWViewpointBlock block = VPUniforms;
	for (int i = 0; i < 16; i++)
		block.ViewMatrix[i] = (i % 5) == 0 ? 1.0f : 0.0f;
	// Window pixels, top row first; a squeezed stereo layout narrows the box as its eyes'
	// frusta are narrowed, so the layer keeps the scene's proportions.
	(Stereo != nullptr ? *Stereo : StereoModeOf(0))
	    .WeaponProjection(block.ProjectionMatrix, WindowWidth, WindowHeight);
	// The layer has no depth: every piece lies on the screen.
	block.ProjectionMatrix[10] = 0;
	return block;
}

void HWDrawInfo::DrawWeaponPieces(FRenderState &state)
{
	if (WeaponPieces.empty() || RenderDevice == nullptr) return;
	HW_DrawWeaponModels(this, state, WeaponPieces);
	state.UploadViewpoint(WindowPixelBlock());
	state.EnableDepthTest(false);
	state.SetDepthMask(false);
	// The dark and software-style modes darken nothing by depth here: the light is the weapon's.
	const int mode = R_IsSoftwareLightMode(LightMode) ? 2 : LightMode;
	for (const HWWeaponPiece &piece : WeaponPieces)
	{
		if (piece.modelFrame != nullptr) continue;
		FMaterial *material =
		    RenderDevice->GetMaterial(piece.texture, UpscaleFlagFor(piece.texture, UF_Sprite));
		if (material == nullptr) continue;
		state.SetMaterial(material, 3, piece.translation, piece.shaderOverride);
		const uint8_t flags = piece.RenderStyle.Flags;
		state.SetTextureMode(HW_StyleTextureMode(flags));
		state.SetRenderStyle(piece.RenderStyle);
		state.EnableBrightmap((flags & 8) == 0);
		// A picture with soft edges, or a shader that draws its own, keeps every texel it gives;
		// others cut where the mask threshold says.
		state.AlphaFunc(piece.shaderOverride != -1 || HW_TextureIsTranslucent(piece.texture)
		                    ? -0.001f
		                    : *gl_mask_sprite_threshold - 0.001f);
		if (piece.RenderStyle.BlendOp == OpShadow)
		{
			state.mSurfaceUniforms.DesaturationFactor = float(piece.Desaturation) / 255;
			state.SetColor(0.2f, 0.2f, 0.2f, 0.33f);
			state.mSurfaceUniforms.LightLevel = -1.0f;
		}
		else
		{
			R_ApplySurfaceColor(state, mode, piece.lightlevel, 0, piece.fullbright, piece.alpha,
			                    piece.LightColor, piece.Desaturation, piece.BlendFactor, true);
			if ((piece.ThingColor & 0xffffff) != 0xffffff)
			{
				float *c = state.mSurfaceUniforms.VertexColor;
				c[0] *= float((piece.ThingColor >> 16) & 0xff) / 255;
				c[1] *= float((piece.ThingColor >> 8) & 0xff) / 255;
				c[2] *= float(piece.ThingColor & 0xff) / 255;
			}
			// The weapon takes the lights at the camera's centre.
			if (!piece.fullbright && *gl_light_sprites && HW_ViewHasDynamicLights(this))
				HW_LightColorForThing(Viewpoint.ViewActor, state.mSurfaceUniforms.DynLightColor);
		}
		HW_SetAddColor(state, piece.AddColor);
		auto [v, first] = state.AllocVertices(4);
		const float us[4] = {piece.uLeft, piece.uRight, piece.uLeft, piece.uRight}, vs[4] = {0, 0, 1, 1};
		for (int i = 0; i < 4; i++)
			v[i] = {piece.corners[i][0], piece.corners[i][1], 0, -1.0f, us[i], vs[i], 0, 0};
		state.Draw(DT_TriangleStrip, int(first), 4);
		std::fill(state.mSurfaceUniforms.DynLightColor, state.mSurfaceUniforms.DynLightColor + 3, 0.0f);
		HW_SetAddColor(state, 0);
	}
	state.SetTextureMode(0);
	state.EnableBrightmap(false);
	state.SetMaterial(nullptr, 0, 0);
	state.SetRenderStyle(FBlendStyle{1, 1, 0, 0});
}
