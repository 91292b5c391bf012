// The true-colour drawers against a scalar model of the column and span rules: random records
// through both shadings and both filters, then the cases the rules single out.
#include <algorithm>
#include <cmath>

#include "simulation/actors/lightsources.h"
#include "drawertest.h"
#include "presentation/swrenderer/drawershared.h"
#include "presentation/swrenderer/swtexture.h"

// Draws columns, spans, walls and particles into a 32-bit canvas and demands exact pixels. Random
// columns and spans are compared with an integer model written out in the tests, which predicts
// the whole canvas from a snapshot taken before the draw. Walls and long spans are instead drawn
// twice by different routes, cut in two or under a black light, and the two snapshots must agree.
// The remaining tests pin down colours that can be worked out by hand. The fixture sets the mipmap
// and filter options again before each test, so a test may change them.
EXTERN_CVAR(Bool, r_mipmap);
EXTERN_CVAR(Bool, r_minfilter);
EXTERN_CVAR(Bool, r_magfilter);

using namespace swrenderer;
using namespace drawertest;

namespace
{
	// Byte 0 is blue, 1 green, 2 red and 3 alpha.
	uint32_t L8(uint32_t c, int i)
	{
		return (c >> (8 * i)) & 255;
	}

	// Weights run to 256, not 255, so a full weight followed by a shift of 8 loses nothing. The
	// defaults, full light without fade, are what a null colormap gets.
	struct ModelShade
	{
		uint32_t light[4] = {256, 256, 256, 256}, fade[3] = {0, 0, 0};
		uint32_t d = 0;
		bool simple = true;
	};
	ModelShade ShadeOf(const FLightColormap *cm)
	{
		ModelShade s;
		if (cm == nullptr) return s;
		// Stretches 255 to 256 exactly; 0x80 gives 128 * 256 / 255 = 128.
		for (int i = 0; i < 4; i++)
			s.light[i] = L8(cm->Color, i) * 256 / 255;
		for (int i = 0; i < 3; i++)
			s.fade[i] = L8(cm->Fade, i);
		// The product is taken before the shift, so the strongest setting gives 255 * 255 >> 8 =
		// 254 and keeps 2/256 of the texel's own colour.
		s.d = uint32_t(std::min(std::abs(cm->Desaturate), 255) * 255 >> 8);
		s.simple = cm->Color == 0x00FFFFFF && cm->Fade == 0 && cm->Desaturate == 0;
		return s;
	}
	// Turns a 16.16 shade and a light, capped at 24, into a weight out of 256. Shade 16 << 16 with
	// light 0 gives s = 0.5 and a weight of 128. The upper clamp of 31/32 leaves at least 256 -
	// 248 = 8, so no pixel goes fully black from shade alone.
	uint32_t Brightness(float light, int32_t shade)
	{
		double s = (shade / 65536.0 - std::min(double(light), 24.0)) * 0.03125;
		s = std::clamp(s, 0.0, 0.96875);
		return 256 - (uint32_t(int32_t(s * 65536)) >> 8);
	}

	// With minification filtered and magnification not, the sign of a span's lod decides whether
	// it is filtered.
	class TruecolorDrawers : public DrawerFixture
	{
	protected:
		void SetUp() override
		{
			DrawerFixture::SetUp();
			*r_mipmap = true;
			*r_minfilter = true;
			*r_magfilter = false;
			MakeCanvas(40, 40, true, 2, 1);
		}
		uint32_t *Pixels32() { return reinterpret_cast<uint32_t *>(Canvas->GetPixels()); }
		// Copies the whole buffer rather than the window, so a comparison also catches pixels
		// written outside the expected column or row.
		std::vector<uint32_t> Snap32()
		{
			return std::vector<uint32_t>(Pixels32(), Pixels32() + Canvas->GetBufferSize() / 4);
		}
	};
} // namespace

TEST_F(TruecolorDrawers, TextureColumnsMatchTheModelInBothShadingsAndFilters)
{
	// A height that is no power of two shows that rows are found by scaling, not by masking bits.
	const int H = 37;
	GuardedBytes col(H * 4), col2(H * 4);
	for (int i = 0; i < H; i++)
	{
		col.as<uint32_t>()[i] = uint32_t(Rng());
		col2.as<uint32_t>()[i] = uint32_t(Rng());
	}
	// Any one of tint, fade or desaturation would clear the simple flag; this colormap has all
	// three.
	FLightColormap tinted{Maps, 0x00C08040, 0x00102030, 100, nullptr};
	struct Slot
	{
		ColumnRoutine routine;
		int rule; // 0 opaque, 1 add, 2 sub, 3 revsub
	};
	const Slot slots[] = {{&SWPixelFormatDrawers::ColumnCopy, 0},
	                      {&SWPixelFormatDrawers::ColumnBlend, 1},
	                      {&SWPixelFormatDrawers::ColumnAddSat, 1},
	                      {&SWPixelFormatDrawers::ColumnSubSat, 2},
	                      {&SWPixelFormatDrawers::ColumnRevSubSat, 3}};
	for (const Slot &slot : slots)
		for (FLightColormap *cm : {&Colormap, &tinted})
			for (bool bilinear : {false, true})
				for (int trial = 0; trial < 15; trial++)
				{
					ColumnParams p;
					p.routine = slot.routine;
					p.colormap = cm;
					p.light = float(Rand(0, 30));
					p.shade = Rand(0, 32) << 16;
					p.dynamicLight = trial % 3 == 0 ? uint32_t(Rng()) & 0xFFFFFF : 0;
					const int x = Rand(0, ViewWindowWidth - 1), y = Rand(0, 5);
					p.SetDest(&Viewport, x, y);
					// A count of 0 can come up, and the canvas must then stay untouched.
					p.count = Rand(0, 30);
					p.textureHeight = H;
					p.source = col.data();
					p.source2 = bilinear ? col2.data() : nullptr;
					p.filterWeight = Rand(0, 15);
					p.texturePos = int32_t(Rng());
					p.textureStep = int32_t(Rng() >> 3);
					p.sourceAlpha = Rand(0, 65536);
					p.destAlpha = Rand(0, 65536);
					// Must be taken before the draw: the blending rules read the old pixel out of
					// this copy, then overwrite it with the result.
					std::vector<uint32_t> want = Snap32();
					const ModelShade s = ShadeOf(cm);
					const uint32_t L = Brightness(p.light, p.shade);
					// A texture height spans 1 << 30 position units, so this is half a texel
					// rounded up, and one is a whole texel and a little more. For 37 rows half is
					// 14510025.
					const uint32_t half = (H + (1u << 29) - 1) / H, one = 2 * half + 1;
					uint32_t pos = uint32_t(p.texturePos);
					for (int i = 0; i < p.count; i++, pos += uint32_t(p.textureStep))
					{
						uint32_t t;
						const uint32_t *s1 = col.as<uint32_t>(), *s2 = col2.as<uint32_t>();
						// The multiplication by 4 drops the top two bits, which makes the
						// unfiltered column repeat. Position 1 << 29 becomes 32768 after the
						// shift, and 32768 * 37 >> 16 is row 18.
						if (!bilinear)
							t = s1[((((pos * 4) >> 16)) * H) >> 16];
						else
						{
							// Filtering samples half a texel to either side and, unlike the
							// unfiltered case, does not repeat: anything past 1 << 30 sticks to
							// the last row. At position 0 the subtraction wraps to a huge number,
							// so r0 becomes 37 and is then held to 36, while p1 gives 885 * 37 =
							// 32745, which is row 0 with fy = 7. The result mixes 9 parts of row
							// 36 with 7 parts of row 0.
							const uint32_t p0 = pos - half, p1 = p0 + one;
							uint32_t r0 = ((std::min(p0, 1u << 30) >> 14) * H) >> 16;
							const uint32_t Y1 = (std::min(p1, 1u << 30) >> 14) * H;
							uint32_t r1 = Y1 >> 16;
							const uint32_t fy = (Y1 >> 12) & 15, fx = uint32_t(p.filterWeight);
							r0 = std::min<uint32_t>(r0, H - 1);
							r1 = std::min<uint32_t>(r1, H - 1);
							t = 0;
							for (int b = 0; b < 4; b++)
								t |=
								    ((L8(s1[r0], b) * (16 - fx) * (16 - fy) + L8(s2[r0], b) * fx * (16 - fy) +
								      L8(s1[r1], b) * (16 - fx) * fy + L8(s2[r1], b) * fx * fy + 127) >>
								     8)
								    << (8 * b);
						}
						uint32_t c[3];
						const uint32_t D[3] = {L8(p.dynamicLight, 0), L8(p.dynamicLight, 1),
						                       L8(p.dynamicLight, 2)};
						// Light and shade are added and capped at 256 before scaling, so a lit
						// channel can't exceed the texel's own value.
						if (s.simple)
							for (int b = 0; b < 3; b++)
								c[b] = (L8(t, b) * std::min(L + D[b], 256u)) >> 8;
						else
						{
							// The weights add up to 257, which keeps white exact: 255 * 257 >> 8 =
							// 255.
							const uint32_t gray = (77 * L8(t, 2) + 143 * L8(t, 1) + 37 * L8(t, 0)) >> 8;
							for (int b = 0; b < 3; b++)
							{
								const uint32_t xx = (L8(t, b) * (256 - s.d) + gray * s.d) >> 8;
								const uint32_t yy = (xx * L + s.fade[b] * (256 - L)) >> 8;
								const uint32_t ww = (yy * s.light[b]) >> 8;
								// The dynamic light acts on the raw texel, not the tinted one, and
								// fills at most the room the shade left, 256 - L.
								c[b] = std::min(ww + ((L8(t, b) * std::min(D[b], 256 - L)) >> 8), 255u);
							}
						}
						uint32_t &d = want[At(x, y + i)];
						uint32_t out[3];
						if (slot.rule == 0)
							std::copy(c, c + 3, out);
						else
						{
							// Maps alpha 255 to 256, so an opaque texel takes the full source
							// share.
							const int A = int(L8(t, 3) + (L8(t, 3) >> 7));
							const int sa = p.sourceAlpha >> 8, da = p.destAlpha >> 8;
							// A texel of alpha 0 gives sw = 0 and dw = 256, which keeps the old
							// pixel under the adding rule whatever the two shares are.
							const int sw = (sa * A + 128) >> 8, dw = ((256 - A) * 256 + da * A + 128) >> 8;
							for (int b = 0; b < 3; b++)
							{
								const int f = int(c[b]) * sw, g = int(L8(d, b)) * dw;
								const int v = slot.rule == 1   ? (f + g) >> 8
								              : slot.rule == 2 ? (f - g) >> 8
								                               : (g - f) >> 8;
								// Both subtracting rules can go below zero and the adding one
								// above 255, so the clamp comes after the shift on a signed value.
								out[b] = uint32_t(std::clamp(v, 0, 255));
							}
						}
						d = 0xFF000000u | out[2] << 16 | out[1] << 8 | out[0];
					}
					p.DrawWith(True32);
					ASSERT_EQ(Snap32(), want)
					    << "rule " << slot.rule << " bilinear " << bilinear << " trial " << trial;
				}
}

TEST_F(TruecolorDrawers, SpansMatchTheModelThroughMipLevelsAndFilters)
{
	for (auto [W, H] : {std::pair{64, 64}, std::pair{128, 32}, std::pair{96, 40}})
	{
		size_t chain = 0;
		// Counts the texels of all levels down to 1 by 1, holding a side at 1 once it gets there;
		// 64 by 64 needs 5461.
		for (int w = W, h = H;; w = std::max(w >> 1, 1), h = std::max(h >> 1, 1))
		{
			chain += size_t(w * h);
			if (w == 1 && h == 1) break;
		}
		GuardedBytes tex(chain * 4);
		for (size_t i = 0; i < chain; i++)
			tex.as<uint32_t>()[i] = uint32_t(Rng());
		FLightColormap tinted{Maps, 0x00FF8040, 0x00203040, 40, nullptr};
		for (SpanRoutine routine : {&SWPixelFormatDrawers::SpanCopy, &SWPixelFormatDrawers::SpanMask})
			for (FLightColormap *cm : {&Colormap, &tinted})
				for (double lod : {-0.1, 0.9, 2.5, 10.0})
					for (int trial = 0; trial < 6; trial++)
					{
						SpanParams p;
						p.routine = routine;
						p.colormap = cm;
						p.light = float(Rand(0, 30));
						p.shade = Rand(0, 32) << 16;
						p.viewport = &Viewport;
						p.y = Rand(0, ViewWindowHeight - 1);
						p.x1 = Rand(0, ViewWindowWidth - 1);
						// x2 is the last pixel drawn, so x1 - 1 makes an empty span that must
						// change nothing.
						p.x2 = Rand(p.x1 - 1, ViewWindowWidth - 1);
						p.textureWidth = W;
						p.textureHeight = H;
						p.source = tex.data();
						p.mipmapped = true;
						p.lod = lod;
						p.xPos = uint32_t(Rng()), p.yPos = uint32_t(Rng());
						p.xStep = int32_t(Rng()), p.yStep = int32_t(Rng());
						std::vector<uint32_t> want = Snap32();
						uint32_t w = uint32_t(W), h = uint32_t(H);
						const uint32_t *t0 = tex.as<uint32_t>();
						// Steps past each level's texels before halving, and stops once either
						// side is 2. A lod of 10 therefore ends at 2 by 2 for the 64 by 64 texture
						// and at 8 by 2 for the 128 by 32 one.
						for (int n = int(lod); n > 0 && w > 2 && h > 2; n--)
							t0 += w * h, w >>= 1, h >>= 1;
						const bool bil = lod < 0 ? false : true; // magfilter off, minfilter on
						// The full 32-bit range covers the texture once, so hu is half a texel and
						// ou a whole one: 1 << 25 and 1 << 26 for a width of 64.
						const uint32_t hu = (0x80000000u / w) & 0x7FFFFFFF, ou = 2 * (0x80000000u / w);
						const uint32_t hv = (0x80000000u / h) & 0x7FFFFFFF, ov = 2 * (0x80000000u / h);
						const ModelShade s = ShadeOf(cm);
						const uint32_t b = Brightness(p.light, p.shade);
						uint32_t u = p.xPos, v = p.yPos;
						for (int x = p.x1; x <= p.x2; x++, u += uint32_t(p.xStep), v += uint32_t(p.yStep))
						{
							// Coordinates wrap with the 32-bit arithmetic, so the texture repeats
							// on both axes and the result stays below w without a clamp.
							auto colOf = [&](uint32_t c) { return ((c >> 16) * w) >> 16; };
							auto rowOf = [&](uint32_t c) { return ((c >> 16) * h) >> 16; };
							uint32_t t;
							// Texels lie column after column, hence the column is multiplied by
							// the height.
							if (!bil)
								t = t0[colOf(u) * h + rowOf(v)];
							else
							{
								const uint32_t lu = u - hu, hiu = lu + ou, lv = v - hv, hiv = lv + ov;
								const uint32_t c0 = colOf(lu), c1 = colOf(hiu), r0 = rowOf(lv),
								               r1 = rowOf(hiv);
								const uint32_t fx = (((lu >> 16) * w) >> 12) & 15,
								               fy = (((lv >> 16) * h) >> 12) & 15;
								t = 0;
								for (int k = 0; k < 4; k++)
									t |= ((L8(t0[c0 * h + r0], k) * (16 - fx) * (16 - fy) +
									       L8(t0[c0 * h + r1], k) * (16 - fx) * fy +
									       L8(t0[c1 * h + r0], k) * fx * (16 - fy) +
									       L8(t0[c1 * h + r1], k) * fx * fy + 127) >>
									      8)
									     << (8 * k);
							}
							// The test is on the filtered texel: only a blended alpha of 0 is
							// skipped. The loop header still advances u and v.
							if (routine == &SWPixelFormatDrawers::SpanMask && t < 0x01000000u) continue;
							uint32_t c[3];
							for (int k = 0; k < 3; k++)
							{
								if (s.simple)
									c[k] = (L8(t, k) * b) >> 8;
								else
								{
									const uint32_t grey =
									    (77 * L8(t, 2) + 143 * L8(t, 1) + 37 * L8(t, 0)) >> 8;
									const uint32_t m = (L8(t, k) * (256 - s.d) + grey * s.d) >> 8;
									c[k] = (((m * b + s.fade[k] * (256 - b)) >> 8) * s.light[k]) >> 8;
								}
							}
							want[At(x, p.y)] = 0xFF000000u | c[2] << 16 | c[1] << 8 | c[0];
						}
						p.DrawWith(True32);
						ASSERT_EQ(Snap32(), want) << W << "x" << H << " lod " << lod << " trial " << trial;
					}
	}
}

TEST_F(TruecolorDrawers, DesaturatedBlueColumnAndRedWallTexels)
{
	FLightColormap grey{Maps, 0x00FFFFFF, 0, 255, nullptr};
	GuardedBytes col(4);
	col.as<uint32_t>()[0] = 0xFF0000FF; // pure blue
	ColumnParams p;
	p.colormap = &grey;
	p.light = 0;
	p.shade = 0;
	p.SetDest(&Viewport, 0, 0);
	p.count = 1;
	p.textureHeight = 1;
	p.source = col.data();
	True32.ColumnCopy(p);
	const uint32_t got = Pixels32()[At(0, 0)];
	// The strength is 254, and the grey of pure blue is 37 * 255 >> 8 = 36. Blue keeps (255 * 2 +
	// 36 * 254) >> 8 = 37; the others get 36 * 254 >> 8 = 35.
	EXPECT_EQ(L8(got, 0), 37u);
	EXPECT_EQ(L8(got, 1), 35u);
	EXPECT_EQ(L8(got, 2), 35u);
	EXPECT_EQ(got >> 24, 0xFFu);

	// A one-texel wall of pure red through the same colormap.
	col.as<uint32_t>()[0] = 0xFFFF0000;
	// Indexed by screen column, with the bottom row exclusive: column 1 covers rows 0 to 2.
	int16_t tops[4] = {0, 0, 0, 0}, bottoms[4] = {0, 3, 0, 0};
	WallParams w;
	w.colormap = &grey;
	w.x1 = 1;
	w.x2 = 2;
	w.topRows = tops;
	w.bottomRows = bottoms;
	w.textureWidth = 1;
	w.textureHeight = 1;
	w.fracBits = 32;
	w.pixels = col.data();
	w.wOrigin = 1;
	w.viewport = &Viewport;
	True32.WallCopy(w);
	for (int y = 0; y < 3; y++)
	{
		const uint32_t px = Pixels32()[At(1, y)];
		// The grey of pure red is 77 * 255 >> 8 = 76, so red is (510 + 19304) >> 8 = 77 and the
		// others 19304 >> 8 = 75.
		EXPECT_EQ(L8(px, 2), 77u);
		EXPECT_EQ(L8(px, 1), 75u);
		EXPECT_EQ(L8(px, 0), 75u);
		EXPECT_EQ(px >> 24, 0xFFu);
	}
}

TEST_F(TruecolorDrawers, EveryWriteHasAlphaFF)
{
	GuardedBytes col(16);
	// These texels have alpha 0, as does the canvas filled below, so an FF read back has to come
	// from a draw, even where the blend keeps the old colour.
	for (int i = 0; i < 4; i++)
		col.as<uint32_t>()[i] = 0x00112233u * uint32_t(i);
	uint32_t *px = Pixels32();
	for (size_t i = 0; i < Canvas->GetBufferSize() / 4; i++)
		px[i] = 0x00808080;
	for (ColumnRoutine r : {&SWPixelFormatDrawers::ColumnCopy, &SWPixelFormatDrawers::ColumnBlend,
	                        &SWPixelFormatDrawers::ColumnSubSat, &SWPixelFormatDrawers::ColumnFill,
	                        &SWPixelFormatDrawers::ColumnFillRevSubSat})
	{
		ColumnParams p;
		p.routine = r;
		p.SetDest(&Viewport, 3, 0);
		p.count = 8;
		p.textureHeight = 4;
		// Half a texel per row, as 4 texels span 1 << 30; the 8 rows cross the texture once.
		p.textureStep = 1 << 27;
		p.source = col.data();
		// The top byte is not FF, so a fill that copied this value unchanged would be caught.
		p.fillColorAlpha = 0x40FF0000;
		p.DrawWith(True32);
		for (int y = 0; y < 8; y++)
			EXPECT_EQ(px[At(3, y)] >> 24, 0xFFu);
	}
	SpanParams s;
	s.viewport = &Viewport;
	s.y = 4;
	s.x1 = 0;
	s.x2 = 9;
	s.fillIndex = 2;
	True32.PlaneRowFill(s);
	for (int x = 0; x < 10; x++)
		EXPECT_EQ(px[At(x, 4)], Pal(2) | 0xFF000000u);
	True32.RowFogShade(s);
	EXPECT_EQ(px[At(0, 4)], Pal(2) | 0xFF000000u);
}

TEST_F(TruecolorDrawers, WallRunsCutAtAnyColumnChangeNoPixelWithLightsAndMipLevels)
{
	MakeCanvas(80, 60, true, 0, 0);
	const int W = 32, H = 64;
	GuardedBytes texels(FSoftwareTexture::MipChainSize(W, H) * 4);
	// Roughly two texels in three are forced opaque and the rest keep a random alpha, so the
	// masked and adding routines meet both kinds.
	for (size_t i = 0; i < texels.size() / 4; i++)
		texels.as<uint32_t>()[i] = uint32_t(Rng()) | (Rng() % 3 == 0 ? 0 : 0xFF000000u);
	int16_t tops[80], bottoms[80];
	for (int x = 0; x < 80; x++)
	{
		tops[x] = int16_t(Rand(0, 20));
		bottoms[x] = int16_t(Rand(tops[x], 60));
	}
	// Sized up front because the nodes hold pointers into both vectors; growing either later would
	// leave those pointers dangling.
	std::vector<FLightSource> sources(17);
	std::vector<FLightNode> nodes(17);
	int32_t args[5] = {200, 100, 50, 0, 0};
	for (int i = 0; i < 17; i++)
	{
		sources[size_t(i)].Active = true;
		sources[size_t(i)].CurrentRadius = 40;
		sources[size_t(i)].Args = args;
		sources[size_t(i)].Pos = DVector3(-20 + 3 * i, 30, 5);
		nodes[size_t(i)].light = &sources[size_t(i)];
		nodes[size_t(i)].targetNext = i < 16 ? &nodes[size_t(i) + 1] : nullptr;
	}
	FLightColormap tinted(Maps, 0x00FFC080, 0x00102030, 60);
	WallParams w;
	w.colormap = &tinted;
	w.shade = 12 << 16;
	w.topRows = tops;
	w.bottomRows = bottoms;
	w.textureWidth = W;
	w.textureHeight = H;
	w.fracBits = 32;
	w.mipmapped = true;
	w.pixels = texels.data();
	w.centerX = 40, w.centerY = 30, w.focalY = 40, w.mapCenterX = 40;
	w.screenStartColumn = 0, w.screenEndColumn = 80, w.screenStartDepth = 20, w.screenEndDepth = 40;
	w.wallStartX = -20, w.wallStartDepth = 20, w.wallEndX = 20, w.wallEndDepth = 40;
	w.viewRotation[0] = 1, w.viewRotation[3] = 1;
	w.uOrigin = 0.3f, w.uPerColumn = 0.011f, w.uPerRow = 0.0002f;
	w.vOrigin = 0.2f, w.vPerColumn = 0.001f, w.vPerRow = 0.02f;
	w.wOrigin = 1.0f, w.wPerColumn = 0.004f, w.wPerRow = 0.0001f;
	w.columnLight = 2.0f;
	w.columnLightStep = 0.25f;
	w.viewport = &Viewport;
	for (int lights : {0, 1, 17})
		for (bool filtered : {false, true})
			for (WallRoutine routine : {&SWPixelFormatDrawers::WallCopy, &SWPixelFormatDrawers::WallMask,
			                            &SWPixelFormatDrawers::WallAddSat})
			{
				*r_minfilter = filtered;
				*r_magfilter = filtered;
				// Starts the chain so that exactly this many nodes remain: 17 begins at node 0, 1
				// at the last node, whose next pointer is null.
				w.lights = lights > 0 ? &nodes[size_t(17 - lights)] : nullptr;
				w.routine = routine;
				w.x1 = 0, w.x2 = 80, w.columnLight = 2.0f;
				MakeCanvas(80, 60, true, 0, 0);
				const std::vector<uint32_t> before = Snap32();
				w.DrawWith(True32);
				const std::vector<uint32_t> whole = Snap32();
				// A wall's x2 is exclusive, so both halves can share the cut column number without
				// gap or overlap. Cuts at 1 and 79 leave a run of a single column.
				for (int cut : {1, 33, 79})
				{
					// The adding routine reads what is already on the canvas, so each cut must
					// start from the same pixels as the whole run.
					std::copy(before.begin(), before.end(), Pixels32());
					WallParams left = w, right = w;
					left.x2 = cut;
					right.x1 = cut;
					// The light counts from the run's own x1, so the right half has to start cut
					// steps further on: 10.25 for a cut at 33. The u, v and w origins are left as
					// they are.
					right.columnLight = 2.0f + 0.25f * cut;
					left.DrawWith(True32);
					right.DrawWith(True32);
					ASSERT_EQ(Snap32(), whole)
					    << "cut " << cut << " lights " << lights << " filtered " << filtered;
				}
			}
}

// A black light within reach sends every wall pixel through the one-pixel rule and adds nothing,
// so the lit run is the rule's own picture of what the unlit fast paths must draw.
TEST_F(TruecolorDrawers, UnlitWallColumnsEqualTheOnePixelRuleInBothShadingsAndFilters)
{
	int32_t black[5] = {0, 0, 0, 0, 0};
	FLightSource source;
	source.Active = true;
	source.CurrentRadius = 100000;
	source.Args = black;
	source.Pos = DVector3(0, 10, 0);
	FLightNode node;
	node.light = &source;
	node.targetNext = nullptr;
	FLightColormap tinted(Maps, 0x00FFC080, 0x00102030, 60);
	for (auto [W, H] : {std::pair{32, 64}, std::pair{24, 37}})
	{
		GuardedBytes texels(FSoftwareTexture::MipChainSize(W, H) * 4);
		for (size_t i = 0; i < texels.size() / 4; i++)
			texels.as<uint32_t>()[i] = uint32_t(Rng());
		int16_t tops[80], bottoms[80];
		for (int x = 0; x < 80; x++)
		{
			tops[x] = int16_t(Rand(0, 20));
			bottoms[x] = int16_t(Rand(tops[x], 60));
		}
		for (float vPerRow : {0.02f, 0.3f, 3.0f})
			for (FLightColormap *cm : {&Colormap, &tinted})
				for (bool filtered : {false, true})
				{
					*r_minfilter = filtered;
					*r_magfilter = filtered;
					// A fresh record each round keeps the light added for the second draw out of
					// the next round's unlit draw.
					WallParams w;
					w.colormap = cm;
					w.shade = 12 << 16;
					w.topRows = tops;
					w.bottomRows = bottoms;
					w.textureWidth = W;
					w.textureHeight = H;
					w.fracBits = 32;
					w.mipmapped = true;
					w.pixels = texels.data();
					w.centerX = 40, w.centerY = 30, w.focalY = 40, w.mapCenterX = 40;
					w.screenStartColumn = 0, w.screenEndColumn = 80, w.screenStartDepth = 20,
					w.screenEndDepth = 40;
					w.wallStartX = -20, w.wallStartDepth = 20, w.wallEndX = 20, w.wallEndDepth = 40;
					w.viewRotation[0] = 1, w.viewRotation[3] = 1;
					w.uOrigin = 0.3f, w.uPerColumn = 0.011f, w.uPerRow = 0.0002f;
					w.vOrigin = -0.7f, w.vPerColumn = 0.001f, w.vPerRow = vPerRow;
					w.wOrigin = 1.0f, w.wPerColumn = 0.004f, w.wPerRow = 0.0001f;
					w.columnLight = 2.0f;
					w.columnLightStep = 0.25f;
					w.viewport = &Viewport;
					w.routine = &SWPixelFormatDrawers::WallCopy;
					w.x1 = 0, w.x2 = 80;
					MakeCanvas(80, 60, true, 0, 0);
					const std::vector<uint32_t> before = Snap32();
					w.DrawWith(True32);
					const std::vector<uint32_t> unlit = Snap32();
					// Only the light differs between the two draws: the canvas is put back first
					// and the record is otherwise untouched.
					std::copy(before.begin(), before.end(), Pixels32());
					w.lights = &node;
					w.DrawWith(True32);
					ASSERT_EQ(Snap32(), unlit) << W << "x" << H << " v/row " << vPerRow << " filtered "
					                           << filtered << " tinted " << (cm == &tinted);
				}
	}
	*r_minfilter = true;
	*r_magfilter = false;
}

// Spans wider than the drawer's blocks, against the one-pixel rule: a black light takes every
// pixel through it and adds nothing.
TEST_F(TruecolorDrawers, SpansOfHundredsOfPixelsEqualTheOnePixelRuleAcrossBlocks)
{
	MakeCanvas(700, 3, true, 0, 0);
	SpanLight black;
	black.x = 5, black.distanceSquared = 1, black.falloff = 0.001f;
	FLightColormap tinted{Maps, 0x00FF8040, 0x00203040, 40, nullptr};
	for (auto [W, H] : {std::pair{64, 64}, std::pair{256, 128}, std::pair{96, 40}})
	{
		GuardedBytes tex(size_t(W * H) * 4);
		for (int i = 0; i < W * H; i++)
			tex.as<uint32_t>()[i] = uint32_t(Rng());
		for (FLightColormap *cm : {&Colormap, &tinted})
			for (bool filtered : {false, true})
				for (int trial = 0; trial < 4; trial++)
				{
					*r_minfilter = filtered;
					*r_magfilter = filtered;
					SpanParams p;
					p.routine = &SWPixelFormatDrawers::SpanCopy;
					p.colormap = cm;
					p.light = float(Rand(0, 30));
					p.shade = Rand(0, 32) << 16;
					p.viewport = &Viewport;
					p.y = Rand(0, 2);
					p.x1 = Rand(0, 40);
					// Together with x1 at most 40 this makes spans of at least 261 pixels.
					p.x2 = Rand(300, 699);
					p.textureWidth = W;
					p.textureHeight = H;
					p.source = tex.data();
					// The sign alternates between magnifying and minifying, but both filter
					// options are set alike here, so either sign should filter the same way.
					p.lod = trial % 2 == 0 ? -1 : 0.5;
					p.xPos = uint32_t(Rng()), p.yPos = uint32_t(Rng());
					p.xStep = int32_t(Rng()), p.yStep = int32_t(Rng());
					const std::vector<uint32_t> before = Snap32();
					p.DrawWith(True32);
					const std::vector<uint32_t> fast = Snap32();
					std::copy(before.begin(), before.end(), Pixels32());
					p.lights = &black;
					p.lightCount = 1;
					p.DrawWith(True32);
					ASSERT_EQ(Snap32(), fast)
					    << W << "x" << H << " filtered " << filtered << " trial " << trial;
				}
	}
	*r_minfilter = true;
	*r_magfilter = false;
}

TEST_F(TruecolorDrawers, ParticlesOfStyleZeroAtFullAlphaWriteTheirColourExactly)
{
	*gl_particles_style = 0;
	// Full alpha leaves the old pixel a share of 256 - 256 = 0, so the colour arrives exact and
	// only the alpha byte is added.
	True32.ParticleColumn(2, 1, 5, 0x00123456, 256, 7 << 16);
	for (int y = 1; y < 6; y++)
		EXPECT_EQ(Pixels32()[At(2, y)], 0xFF123456u);
	// Styles beyond the table behave as the last one.
	*gl_particles_style = 5;
	const uint32_t before = Pixels32()[At(4, 1)];
	True32.ParticleColumn(4, 1, 1, 0x00FFFFFF, 256, 0);
	// Shape entries count in 128ths: an entry of 128 gives the full weight 256, one of 64 gives
	// 128. Table 2 is the last one, which style 5 falls back to.
	const int a = ParticleShapes[2][0][32], w = 256 * a >> 7;
	const uint32_t want = 0xFF000000u | uint32_t((255 * w + L8(before, 2) * (256 - w)) >> 8) << 16 |
	                      uint32_t((255 * w + L8(before, 1) * (256 - w)) >> 8) << 8 |
	                      uint32_t((255 * w + L8(before, 0) * (256 - w)) >> 8);
	EXPECT_EQ(Pixels32()[At(4, 1)], want);
}
