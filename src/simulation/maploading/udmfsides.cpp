// The text map's sidedef blocks: textures, offsets and scales per part, lighting, scrolling.
#include "simulation/maploading/internal/udmf.h"

#include "simulation/maploading/internal/udmfkeys.h"
#include "simulation/records/colorization.h"

using namespace TextMapKeys;

// Fills one side from its block and hands the rest back through other channels: texture names go
// out as bare pointers in `names`, scrollers into sideScrollRequests and the sector number into
// parsedSideSectors. As keys may come in any order, base offsets and scroll speeds are collected
// first and combined after the loop.
void TextMapReader::ReadSidedef(Side *sd, const char *names[3], int number)
{
	sd->UDMFIndex = number;
	// A side that names no sector is recorded with sector 0.
	int32_t sector = 0;
	double baseX = 0, baseY = 0;
	double scroll[3][2] = {}, wholeScroll[2] = {};
	// Parts without a texture key report "-". The pointers handed out here are used after this
	// call, so the text behind them has to outlive its token.
	names[0] = names[1] = names[2] = "-";
	const uint32_t ns = namespaceClass;
	auto in = [ns](uint32_t set) { return (ns & set) != 0; };
	constexpr uint32_t KTV = NS_K | NS_T | NS_V;
	sc.MustGetPunct('{');
	for (;;)
	{
		Key key = ReadKey(false, nullptr);
		if (key.text.empty()) break;
		switch (key.hash)
		{
			TMKEY("Sector") sector = ExpectInt(key.spelling);
			continue;
			TMKEY("Offsetx") baseX = ExpectInt(key.spelling);
			continue;
			TMKEY("Offsety") baseY = ExpectInt(key.spelling);
			continue;
			TMKEY("Texturetop") names[SIDE_TOP] = ExpectString(key.spelling);
			continue;
			TMKEY("Texturebottom") names[SIDE_BOTTOM] = ExpectString(key.spelling);
			continue;
			TMKEY("Texturemiddle") names[SIDE_MID] = ExpectString(key.spelling);
			continue;
		default:
			break;
		}
		// In other namespaces a key not handled above is skipped without a message.
		if (in(KTV))
		{
			switch (key.hash)
			{
// Makes three cases from one statement, which can use `part` (the texture part) and `which` (0
// top, 1 middle, 2 bottom). The void casts quiet warnings where a statement uses neither. `stmt`
// may hold several statements, but a comma outside parentheses would split the macro argument. The
// middle suffix is a parameter because the skew keys spell it differently.
#define PARTS(prefix, mid, stmt)                                                                             \
	TMKEY(prefix "_top")                                                                                     \
	{                                                                                                        \
		auto &part = sd->textures[SIDE_TOP];                                                                 \
		const int which = 0;                                                                                 \
		(void)which;                                                                                         \
		(void)part;                                                                                          \
		stmt;                                                                                                \
	}                                                                                                        \
	continue;                                                                                                \
	TMKEY(prefix mid)                                                                                        \
	{                                                                                                        \
		auto &part = sd->textures[SIDE_MID];                                                                 \
		const int which = 1;                                                                                 \
		(void)which;                                                                                         \
		(void)part;                                                                                          \
		stmt;                                                                                                \
	}                                                                                                        \
	continue;                                                                                                \
	TMKEY(prefix "_bottom")                                                                                  \
	{                                                                                                        \
		auto &part = sd->textures[SIDE_BOTTOM];                                                              \
		const int which = 2;                                                                                 \
		(void)which;                                                                                         \
		(void)part;                                                                                          \
		stmt;                                                                                                \
	}                                                                                                        \
	continue
				PARTS("offsetx", "_mid", part.xOffset = ExpectFloat(key.spelling));
				PARTS("offsety", "_mid", part.yOffset = ExpectFloat(key.spelling));
				// A scale of 0 is replaced by 1, so no part keeps a zero scale from its key.
				PARTS("scalex", "_mid", part.xScale = ExpectFloat(key.spelling);
				      if (part.xScale == 0) part.xScale = 1.0);
				PARTS("scaley", "_mid", part.yScale = ExpectFloat(key.spelling);
				      if (part.yScale == 0) part.yScale = 1.0);
				PARTS("light", "_mid", sd->TierLights[which] = int16_t(ExpectInt(key.spelling)));
				// The shift relies on the absolute-light bits for top, middle and bottom being
				// adjacent and in that order.
				PARTS(
				    "lightabsolute", "_mid",
				    SetBit16(sd->Flags, uint16_t(WALLF_ABSLIGHTING_TOP << which), ExpectBool(key.spelling)));
				PARTS("nogradient", "_mid", SetBit16(part.flags, 1, ExpectBool(key.spelling)));
				PARTS("flipgradient", "_mid", SetBit16(part.flags, 2, ExpectBool(key.spelling)));
				PARTS("clampgradient", "_mid", SetBit16(part.flags, 4, ExpectBool(key.spelling)));
				// WALLF_EXTCOLOR covers the whole side, so it is only ever switched on: clearing
				// it for one part could disable the colours of another.
				PARTS("useowncolors", "_mid", bool on = ExpectBool(key.spelling); SetBit16(part.flags, 8, on);
				      if (on) sd->Flags |= WALLF_EXTCOLOR);
				// Writing a colour also turns on the part's own-colours bit (8), so useowncolors
				// is not needed as well. A later useowncolors = false clears that bit again but
				// keeps the colour.
				PARTS("uppercolor", "_mid", part.upperColor = uint32_t(ExpectInt(key.spelling)) | 0xFF000000u;
				      part.flags |= 8; sd->Flags |= WALLF_EXTCOLOR);
				PARTS("lowercolor", "_mid", part.lowerColor = uint32_t(ExpectInt(key.spelling)) | 0xFF000000u;
				      part.flags |= 8; sd->Flags |= WALLF_EXTCOLOR);
				PARTS("useowncoloradd", "_mid", bool on = ExpectBool(key.spelling);
				      SetBit16(part.flags, 0x10, on); if (on) sd->Flags |= WALLF_EXTCOLOR);
				// Stores the value alone, without a forced top byte; the part's 0x10 bit comes
				// from useowncoloradd.
				PARTS("coloradd", "_mid", part.additiveColor = uint32_t(ExpectInt(key.spelling)));
				PARTS("colorization", "_mid",
				      part.Colorization = FindColorization(FName(ExpectString(key.spelling))));
				PARTS("skew", "_middle", part.skew = uint8_t(ExpectInt(key.spelling)));
#undef PARTS
				TMKEY("light") sd->Light = int16_t(ExpectInt(key.spelling));
				continue;
				TMKEY("lightabsolute") SetBit16(sd->Flags, WALLF_ABSLIGHTING, ExpectBool(key.spelling));
				continue;
				TMKEY("lightfog") SetBit16(sd->Flags, WALLF_LIGHT_FOG, ExpectBool(key.spelling));
				continue;
				TMKEY("nofakecontrast") SetBit16(sd->Flags, WALLF_NOFAKECONTRAST, ExpectBool(key.spelling));
				continue;
				TMKEY("smoothlighting") SetBit16(sd->Flags, WALLF_SMOOTHLIGHTING, ExpectBool(key.spelling));
				continue;
				TMKEY("Clipmidtex") SetBit16(sd->Flags, WALLF_CLIP_MIDTEX, ExpectBool(key.spelling));
				continue;
				TMKEY("Wrapmidtex") SetBit16(sd->Flags, WALLF_WRAP_MIDTEX, ExpectBool(key.spelling));
				continue;
				TMKEY("Nodecals") SetBit16(sd->Flags, WALLF_NOAUTODECALS, ExpectBool(key.spelling));
				continue;
				TMKEY("xscroll") wholeScroll[0] = ExpectFloat(key.spelling);
				continue;
				TMKEY("yscroll") wholeScroll[1] = ExpectFloat(key.spelling);
				continue;
				TMKEY("xscrolltop") scroll[0][0] = ExpectFloat(key.spelling);
				continue;
				TMKEY("yscrolltop") scroll[0][1] = ExpectFloat(key.spelling);
				continue;
				TMKEY("xscrollmid") scroll[1][0] = ExpectFloat(key.spelling);
				continue;
				TMKEY("yscrollmid") scroll[1][1] = ExpectFloat(key.spelling);
				continue;
				TMKEY("xscrollbottom") scroll[2][0] = ExpectFloat(key.spelling);
				continue;
				TMKEY("yscrollbottom") scroll[2][1] = ExpectFloat(key.spelling);
				continue;
				// A fallback for parts that still have no distance. With lm_sampledist_top = 8 and
				// lm_sampledist = 16, the top gets 8 and the others 16 in either order: the
				// general key skips values already set, and a specific key overwrites.
				TMKEY("lm_sampledist") if (in(NS_K | NS_T))
				{
					uint16_t v = uint16_t(ExpectInt(key.spelling));
					for (auto &part : sd->textures)
						if (part.LightmapSampleDistance == 0) part.LightmapSampleDistance = v;
				}
				continue;
				TMKEY("lm_sampledist_top")
				if (in(NS_K | NS_T))
					sd->textures[SIDE_TOP].LightmapSampleDistance = uint16_t(ExpectInt(key.spelling));
				continue;
				TMKEY("lm_sampledist_mid")
				if (in(NS_K | NS_T))
					sd->textures[SIDE_MID].LightmapSampleDistance = uint16_t(ExpectInt(key.spelling));
				continue;
				TMKEY("lm_sampledist_bot")
				if (in(NS_K | NS_T))
					sd->textures[SIDE_BOTTOM].LightmapSampleDistance = uint16_t(ExpectInt(key.spelling));
				continue;
			default:
				break;
			}
			UnknownElementKey(key, "sidedef", USERKEYS_SIDES, number);
		}
	}

	// The side's offset is added to each part's own: offsetx = 16 with offsetx_top = 4 puts the
	// top at 20. Adding it during the loop would lose it when a part's key came later, since those
	// keys assign.
	for (auto &part : sd->textures)
	{
		part.xOffset += baseX;
		part.yOffset += baseY;
	}
	// One bit per part still free for the whole-side scroll: 1 top, 2 middle, 4 bottom.
	int remaining = 7;
	for (int i = 0; i < 3; i++)
	{
		if (scroll[i][0] != 0 || scroll[i][1] != 0)
		{
			// A part with its own speed leaves the shared request, so the two speeds are never
			// added up. With yscrolltop and xscroll both set, the top gets a request with mask 1
			// and the other two share one with mask 6.
			sideScrollRequests.Push({1 << i, number, scroll[i][0], scroll[i][1], 0});
			remaining &= ~(1 << i);
		}
	}
	// If all three parts scroll on their own, nothing is left for the whole-side speed and it is
	// dropped.
	if ((wholeScroll[0] != 0 || wholeScroll[1] != 0) && remaining != 0)
	{
		sideScrollRequests.Push({remaining, number, wholeScroll[0], wholeScroll[1], 0});
	}
	// Pushed exactly once per completed block, whether or not a sector was named, so the entries
	// stay in step with the order in which sides are read. An early return added above would shift
	// all later sides. The number is stored as written, with no range check here.
	parsedSideSectors.Push(sector);
}
