// Particles: placed at their interpolated position, cut to the columns the opaque pass left
// open and to their sector's planes, and drawn as squares with the particle drawer. Visual
// thinkers: their pictures, drawn as billboards like things' sprites.
#include <algorithm>
#include <cmath>

#include "framework/drawing2d/drawlist2d.h"
#include "presentation/renderview/particleanimation.h"
#include "presentation/renderview/subsectordrawlists.h"
#include "framework/utility/services/textureservice.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/mapgeometry.h"
#include "simulation/records/particle.h"
#include "simulation/actors/visualthinker.h"
#include "simulation/records/actorflags.h"
#include "presentation/swrenderer/swtexture.h"
#include "presentation/renderview/viewsetup.h"
#include "presentation/swrenderer/bsppass.h"
#include "presentation/swrenderer/colormaps.h"
#include "presentation/swrenderer/drawershared.h"
#include "presentation/swrenderer/maskedwall.h"
#include "presentation/swrenderer/portals.h"
#include "presentation/swrenderer/scenecontext.h"
#include "presentation/swrenderer/spritedraw.h"
#include "presentation/swrenderer/spriteprojection.h"
#include "presentation/swrenderer/viewport.h"
#include "presentation/swrenderer/visiblesprite.h"
#include "presentation/swrenderer/wallslices.h"

namespace swrenderer
{
	namespace
	{
		// Projects one particle to a square on screen and adds a record for it to the thread's
		// sprite list, or returns early with nothing added. Columns are settled before the open
		// rows are read, because those are indexed by x1 and x2 - 1. DrawColumns later works from
		// the record and does not go back to the particle.
		void ProjectParticle(SceneThreadContext *thread, const FParticle &particle, Sector *sector,
		                     int lightLevel, int controlSide, bool foggy)
		{
			const SceneViewport &viewport = *thread->Viewport;
			const FRenderViewpoint &vp = viewport.Viewpoint;
			const ScenePortalState &portals = *thread->Portals;
			// Where the thing that left it stood, not where it drifts to this frame.
			if (portals.HidesPoint(DVector2(particle.Pos.X, particle.Pos.Y), true)) return;
			const FLevelLocals *level = sector->Level;
			// While paused or frozen the velocity term is dropped, so the particle rests at its
			// stored position whatever TicFrac says.
			const bool still = (ViewGamePausedHook != nullptr && ViewGamePausedHook()) ||
			                   (level != nullptr && level->frozen);
			const double f = still ? 0.0 : vp.TicFrac;
			const double px = particle.Pos.X + particle.Vel.X * f - vp.Pos.X;
			const double py = particle.Pos.Y + particle.Vel.Y * f - vp.Pos.Y;
			const double d = px * vp.TanCosYaw + py * vp.TanSinYaw;
			// Negated so that a NaN depth is rejected too. The limit also keeps the division by d
			// finite.
			if (!(d >= 1.0 / 128)) return;
			const double side = px * vp.SinYaw - py * vp.CosYaw;
			const double tx = portals.Mirrored() ? -side : side;
			// TanCosYaw and TanSinYaw scale the depth so that the view's side edges lie at |tx| =
			// d. Only the centre is tested: a particle centred outside the view is dropped even if
			// its square would reach in.
			if (!(std::fabs(tx) < d)) return;

			const double h = particle.Size * 0.125;
			// Pixels per world unit at this depth. With ScreenCenterX 160 and d 80, s is 2; a Size
			// of 8 gives h 1, so a particle at tx 10 covers columns 178 up to but not including
			// 182.
			const double s = viewport.ScreenCenterX / d;
			// Cut to the view's window: outside it, the open rows read below are another view's.
			const int x1 = std::max(SaturateInt32(std::nearbyint(viewport.ScreenCenterX + (tx - h) * s)),
			                        portals.WindowX1);
			const int x2 = std::min(SaturateInt32(std::nearbyint(viewport.ScreenCenterX + (tx + h) * s)),
			                        portals.WindowX2);
			if (x1 >= x2) return;
			const double hp = particle.Pos.Z + particle.Vel.Z * f;
			const double dz = (hp - vp.Pos.Z) * viewport.PixelAspectY;
			const SceneBspPass &pass = *thread->BspPass;
			int bottom = SaturateInt32(std::nearbyint(viewport.ScreenCenterY + (h - dz) * s));
			// The open bottom is exclusive and the record's bottom row inclusive, hence the - 1.
			// Only the two end columns are read, and the tighter of them cuts the whole square.
			bottom = std::min({bottom, pass.OpenBottom[x1] - 1, pass.OpenBottom[x2 - 1] - 1});
			int top = SaturateInt32(std::nearbyint(viewport.ScreenCenterY - (h + dz) * s));
			top = std::max({top, int(pass.OpenTop[x1]), int(pass.OpenTop[x2 - 1])});
			if (bottom < top) return;

			// Deep water: the planes that bound what the view sees of the sector are its control
			// sector's on the view's side of them, and so are the colours when the view is below
			// the water or above the fake ceiling.
			Sector *control = sector->heightsec != nullptr && !(sector->MoreFlags & SECMF_IGNOREHEIGHTSEC)
			                      ? sector->heightsec
			                      : nullptr;
			// The plane index travels with the plane: on side 2 the floor is the control's
			// ceiling, so the sky test must read the texture from the ceiling slot.
			const Sector *floorOf = sector, *ceilingOf = sector, *colours = sector;
			const Secplane *floor = &sector->floorplane, *ceiling = &sector->ceilingplane;
			int floorPlane = SECTOR_FLOOR, ceilingPlane = SECTOR_CEILING;
			if (control != nullptr && controlSide == 2)
			{
				floorOf = colours = control;
				floor = &control->ceilingplane;
				floorPlane = SECTOR_CEILING;
			}
			else if (control != nullptr && controlSide == 1)
			{
				ceilingOf = colours = control;
				ceiling = &control->floorplane;
				ceilingPlane = SECTOR_FLOOR;
			}
			else if (control != nullptr)
			{
				floorOf = control;
				floor = &control->floorplane;
				// A control sector that gives only a floor leaves the sector its own ceiling.
				if (!(control->MoreFlags & SECMF_FAKEFLOORONLY))
				{
					ceilingOf = control;
					ceiling = &control->ceilingplane;
				}
			}
			// Only an opaque plane hides a particle; under a sky it stays.
			const int sky = TextureService->SkyFlat();
			const DVector2 at(px + vp.Pos.X, py + vp.Pos.Y);
			// The visible range includes the floor height and excludes the ceiling height: between
			// planes at 0 and 128, a particle at 0 stays and one at 128 goes.
			if (floorOf->planes[floorPlane].Texture.GetIndex() != sky && hp < floor->ZatPoint(at)) return;
			if (ceilingOf->planes[ceilingPlane].Texture.GetIndex() != sky && hp >= ceiling->ZatPoint(at))
				return;

			// Built in the frame's memory, so nothing here deletes it.
			auto *record = new (thread->FrameMemory.AllocBytes(sizeof(RenderParticle))) RenderParticle();
			record->Style = LegacyRenderStyle(1);
			record->X1 = int16_t(x1);
			record->X2 = int16_t(x2);
			record->Position = FVector3(float(at.X), float(at.Y), float(hp));
			record->YScale = float(s);
			record->ThingSector = sector;
			record->ControlSector = control;
			record->ControlSide = controlSide;
			record->Depth = float(d);
			record->InvDepth = float(1 / d);
			record->TopRow = top;
			record->BottomRow = bottom;
			record->ScreenXScale = SaturateInt32(s * 65536);
			// The top byte of the colour is a palette index; DrawColumns sends it through the
			// light's colormap.
			record->ColorIndex = int32_t(particle.Color >> 24);
			record->Foggy = foggy;
			// For a particle this field holds its alpha as 0 to 255, not render flags, and
			// DrawColumns reads it back that way. An alpha of 0.5 is stored as 128.
			record->RenderFlags = uint16_t(std::clamp(int(255 * particle.Alpha + 0.5f), 0, 255));
			SetSpriteLight(record->Light, thread, lightLevel, foggy, SpriteSectorColormap(colours),
			               (particle.Flags & SPF_FULLBRIGHT) != 0, d, false, false, false, true);
			record->PortalId = portals.CurrentPortalNumber;
			thread->SpriteList->Add(record);
		}
	} // namespace

	// Walks the subsector's chain of particle indices. A null sector, a sector without a level or
	// a negative index adds nothing.
	void CollectSubsectorParticles(SceneThreadContext *thread, int subsectorIndex, Sector *sector,
	                               int lightLevel, int controlSide, bool foggy)
	{
		const FLevelLocals *level = sector != nullptr ? sector->Level : nullptr;
		if (level == nullptr || subsectorIndex < 0) return;
		// Bounded by the pool's size, so a damaged chain cannot loop.
		unsigned left = level->Particles.Size();
		for (uint16_t i = SubsectorDrawLists.FirstParticle(level, unsigned(subsectorIndex));
		     i != NO_PARTICLE && i < level->Particles.Size() && left-- > 0;
		     i = SubsectorDrawLists.NextParticle(i))
			ProjectParticle(thread, level->Particles[i], sector, lightLevel, controlSide, foggy);
	}

	// Hands the subsector's visual thinkers to RenderSprite::ProjectThing as billboards without an
	// actor; what an actor would have supplied travels in a BillboardLook.
	void CollectSubsectorVisualThinkers(SceneThreadContext *thread, int subsectorIndex, Sector *sector,
	                                    bool foggy)
	{
		FLevelLocals *level = sector != nullptr ? sector->Level : nullptr;
		if (level == nullptr || subsectorIndex < 0) return;
		const auto *thinkers = SubsectorDrawLists.VisualThinkers(level, unsigned(subsectorIndex));
		if (thinkers == nullptr) return;
		const bool paused = ViewGamePausedHook != nullptr && ViewGamePausedHook();
		for (DVisualThinker *thinker : *thinkers)
		{
			if (thinker == nullptr || thinker->IsDestroyed()) continue;
			const FParticle &particle = thinker->PT;
			if (!(particle.Alpha > 0) || particle.Texture <= 0) continue;
			const double f = paused || thinker->IsFrozen() ? 0.0 : thread->Viewport->Viewpoint.TicFrac;
			// Its own animation's frame, else its texture as the level's animations show it.
			const int own = R_ParticleAnimationFrame(particle, level->maptime + f);
			FSoftwareTexture *texture = own >= 0
			                                ? GetSoftwareTextureById(own, false, false, true)
			                                : GetSoftwareTextureById(particle.Texture, true, false, true);
			if (texture == nullptr) continue;
			const FVector3 at = thinker->GetInterpolatedPosition(f);
			DVector2 scale = thinker->Scale;
			uint32_t flags = 0;
			if (thinker->bXFlip) flags |= ARF1_XFLIP;
			if (thinker->bYFlip) flags |= ARF1_YFLIP;
			if (particle.Flags & SPF_FULLBRIGHT) flags |= ARF1_FULLBRIGHT;
			// A negative scale shows the picture the other way round.
			if (scale.X < 0)
			{
				// Toggled rather than set, so bXFlip together with a scale of -2 cancels out: no
				// flip, scale 2.
				flags ^= ARF1_XFLIP;
				scale.X = -scale.X;
			}
			if (scale.Y < 0)
			{
				flags ^= ARF1_YFLIP;
				scale.Y = -scale.Y;
			}
			BillboardLook look;
			look.Alpha = std::min(particle.Alpha, 1.0f);
			// Style numbers outside 1 to 18, zero included, fall back to 6.
			look.LegacyStyle = particle.Style > 0 && particle.Style <= 18 ? particle.Style : 6;
			look.TranslationId = int32_t(thinker->Translation.index());
			look.OffsetX = thinker->GetDrawOffset(false);
			look.ThingSector = thinker->cursector != nullptr ? thinker->cursector : sector;
			const DVector3 position(at.X, at.Y, at.Z + thinker->GetDrawOffset(true));
			// With a null actor, ProjectThing skips the floor clip, the deep-water test, the
			// 3D-floor search and dynamic light, and takes alpha, style, translation, side offset
			// and sector from `look`.
			RenderSprite::ProjectThing(thread, nullptr, position, texture, scale, flags,
			                           std::clamp(thinker->GetLightLevel(sector), 0, 255), foggy,
			                           SpriteSectorColormap(sector), false, &look);
		}
	}

	// A slice's depth is judged once, at the particle's centre column, and the slice is then drawn
	// over the whole overlap of slice, particle and thread columns.
	void DrawSlicesBehindParticle(RenderParticle *particle, SceneThreadContext *thread, const SlabClip &slab)
	{
		WallSliceList &slices = *thread->DrawSegs;
		// Each render starts the renderer's slice state afresh; its scratch sector is made once.
		MaskedSliceRenderer behind(thread);
		const int centre = (particle->X1 + particle->X2) / 2;
		for (int i = 0; i < slices.TranslucentCount(); i++)
		{
			WallSlice *slice = slices.TranslucentSlice(i);
			const int a = std::max<int>(slice->x1, std::max<int>(particle->X1, thread->X1));
			const int b = std::min<int>(slice->x2, std::min<int>(particle->X2, thread->X2));
			if (a >= b || slice->portalNumber != particle->PortalId) continue;
			const WallScreenCoords &c = slice->coords;
			// The minimum of 1 keeps a zero-width wall from dividing by zero.
			const int span = std::max(c.x2 - c.x1, 1);
			// 1/depth changes linearly across the screen while depth does not. From depth 100 to
			// 50 over 100 columns, the middle has 0.015, a depth of about 66.7 and not 75. A
			// particle at depth 60 has 0.0167, the larger value, so it is nearer and the slice is
			// drawn first.
			const double inv = 1 / c.depth1 + (1 / c.depth2 - 1 / c.depth1) * (centre - c.x1) / span;
			if (particle->InvDepth > inv) behind.Render(slice, a, b, slab);
		}
	}

	// Lights the palette colour once for the whole square, then draws one vertical run per column.
	void RenderParticle::DrawColumns(SceneThreadContext *thread, const SlabClip &slab)
	{
		RenderParticle *particle = this;
		// An empty width must stop here, since the shape step divides by it.
		if (particle->BottomRow < particle->TopRow || particle->X1 >= particle->X2) return;
		// The masked content of slices farther than the particle goes first.
		DrawSlicesBehindParticle(particle, thread, slab);
		const FLightColormap *colormap =
		    particle->Light.colormap != nullptr ? particle->Light.colormap : &DefaultLightColormap;
		const uint8_t index = colormap->Maps != nullptr ? colormap->Maps[particle->ColorIndex & 255]
		                                                : uint8_t(particle->ColorIndex);
		const uint32_t c = GamePaletteColors[index];
		const double shade = std::min(std::max(particle->Light.shade / 32.0, 0.0), 0.96875);
		// A multiplier out of 256. Shade 16 gives 0.5 and m 128, half brightness; the cap at 31/32
		// leaves m 8, so a channel of 255 still comes out as 7.
		const uint32_t m = 256 - (uint32_t(shade * 65536) >> 8);
		const uint32_t color = 0xFF000000u | (((c >> 16) & 255) * m >> 8) << 16 |
		                       (((c >> 8) & 255) * m >> 8) << 8 | ((c & 255) * m >> 8);
		// Maps 0 to 255 onto 0 to 256 in steps of 4: 128 gives 129 * 256 >> 10 = 32 and so 128,
		// and 255 gives 256.
		const uint32_t alpha = ((uint32_t(particle->RenderFlags & 255) + 1) * 256 >> 10) * 4;
		// `shape` crosses 0x400000 over the full width and is sampled at column centres: for 4
		// columns the step is 0x100000 and the first value 0x80000.
		const int32_t step = 0x400000 / (particle->X2 - particle->X1);
		int32_t shape = step / 2;
		SWPixelFormatDrawers &drawers = thread->ActiveDrawers();
		const int x1 = std::max<int>(particle->X1, thread->X1), x2 = std::min<int>(particle->X2, thread->X2);
		// Skips the columns left of this thread's range, so the square's shape joins up across
		// threads. Starting two columns in, the 4-column example begins at 0x280000.
		shape += step * (x1 - particle->X1);
		for (int x = x1; x < x2; x++, shape += step)
			if (!ColumnBehindPortal(thread, x, particle))
				drawers.ParticleColumn(x, particle->TopRow, particle->BottomRow - particle->TopRow + 1,
				                       color & 0xFFFFFF, alpha, shape);
	}
} // namespace swrenderer
