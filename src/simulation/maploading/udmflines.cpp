// The text map's linedef blocks: flags, activation, special and arguments, IDs and custom keys.
#include "simulation/maploading/internal/udmf.h"

#include "framework/utility/printf.h"
#include "simulation/maploading/internal/udmfkeys.h"
#include "simulation/records/activationflags.h"

using namespace TextMapKeys;

namespace
{
	// Bits tested in level->flags2; ReadLinedef turns each one into the matching line flag.
	constexpr uint32_t LEVELFLAG2_CLIPMIDTEX = 0x200, LEVELFLAG2_WRAPMIDTEX = 0x400,
	                   LEVELFLAG2_CHECKSWITCHRANGE = 0x800;

	// Tells whether a special number is kept under hexenNamespace. The pairs are inclusive at both
	// ends, so 13 matches {10, 13}, while 9 and 14 lie in gaps and make ReadLinedef store 0
	// instead.
	bool IsHexenLineSpecial(int special)
	{
		static constexpr int ranges[][2] = {{0, 8},     {10, 13},   {20, 32},  {35, 36},   {40, 46},
		                                    {60, 75},   {80, 83},   {90, 96},  {100, 103}, {109, 116},
		                                    {120, 120}, {129, 138}, {140, 140}};
		for (auto &r : ranges)
			if (special >= r[0] && special <= r[1]) return true;
		return false;
	}
} // namespace

// Reads one linedef block in two phases. The loop stores keys as they come; what depends on
// several keys or on the final special waits in locals until the block has ended. After the loop
// the order counts: translation works on ld itself, and the passuse, alpha and string argument
// steps build on its result. Vertex and side numbers go into parsedLineRefs rather than ld, one
// entry per completed call.
void TextMapReader::ReadLinedef(Line *ld, int number)
{
	ParsedLineRefs refs;
	ld->alpha = 1.0;
	ld->portalindex = -1;
	ld->portaltransferred = -1;
	ld->linenum = number;
	// The level-wide defaults go in before any key is read, so that a clipmidtex, wrapmidtex or
	// checkswitchrange key in the block has the last word.
	if (level->flags2 & LEVELFLAG2_CLIPMIDTEX) ld->flags |= ML_CLIP_MIDTEX;
	if (level->flags2 & LEVELFLAG2_WRAPMIDTEX) ld->flags |= ML_WRAP_MIDTEX;
	if (level->flags2 & LEVELFLAG2_CHECKSWITCHRANGE) ld->flags |= ML_CHECKSWITCHRANGE;
	bool passuse = false, translucent = false, transparent = false;
	const char *arg0str = "", *arg1str = "", *moreids = "";
	const uint32_t ns = namespaceClass;
	auto in = [ns](uint32_t set) { return (ns & set) != 0; };
	// Sets of namespaces in which a key counts. A listed key outside its set still reaches its
	// continue, so nothing is stored for it and it does not go to UnknownElementKey.
	constexpr uint32_t KTV = NS_K | NS_T | NS_V, SKTV = NS_S | NS_K | NS_T | NS_V;
	sc.MustGetPunct('{');
	for (;;)
	{
		Key key = ReadKey(false, nullptr);
		if (key.text.empty()) break;
		switch (key.hash)
		{
			TMKEY("V1") refs.v1 = ExpectInt(key.spelling);
			continue;
			TMKEY("V2") refs.v2 = ExpectInt(key.spelling);
			continue;
			// Sides are held as the given number plus one, so that 0 can mean no side: sidefront 0
			// is stored as 1. Widening to 64 bits first keeps the addition from overflowing at the
			// largest int.
			TMKEY("Sidefront") refs.side[0] = int64_t(ExpectInt(key.spelling)) + 1;
			continue;
			TMKEY("Sideback") refs.side[1] = int64_t(ExpectInt(key.spelling)) + 1;
			continue;
			TMKEY("Special")
			{
				ld->special = ExpectInt(key.spelling);
				if (hexenNamespace && !IsHexenLineSpecial(ld->special)) ld->special = 0;
			}
			continue;
#define ARG(n)                                                                                               \
	TMKEY("Arg" #n) ld->args[n] = ExpectInt(key.spelling);                                                   \
	continue
			ARG(0);
			ARG(1);
			ARG(2);
			ARG(3);
			ARG(4);
#undef ARG
			TMKEY("Id")
			{
				// IDs are queued with the line number instead of being stored in ld, so a repeated
				// id key adds an entry and does not replace the earlier one.
				pendingLineIDs.Push({number, ExpectInt(key.spelling)});
			}
			continue;
#define FLAG(spell, set, bit)                                                                                \
	TMKEY(spell) if (in(set)) SetBit(ld->flags, bit, ExpectBool(key.spelling));                              \
	continue
			FLAG("Blocking", TMNS_ALL, ML_BLOCKING);
			FLAG("Blockmonsters", TMNS_ALL, ML_BLOCKMONSTERS);
			FLAG("Twosided", TMNS_ALL, ML_TWOSIDED);
			FLAG("Dontpegtop", TMNS_ALL, ML_DONTPEGTOP);
			FLAG("Dontpegbottom", TMNS_ALL, ML_DONTPEGBOTTOM);
			FLAG("Secret", TMNS_ALL, ML_SECRET);
			FLAG("Blocksound", TMNS_ALL, ML_SOUNDBLOCK);
			FLAG("Dontdraw", TMNS_ALL, ML_DONTDRAW);
			FLAG("Mapped", TMNS_ALL, ML_MAPPED);
			FLAG("Jumpover", SKTV, ML_RAILING);
			FLAG("Blockfloaters", SKTV, ML_BLOCK_FLOATERS);
			FLAG("Monsteractivate", KTV, ML_MONSTERSCANACTIVATE);
			FLAG("Blockplayers", KTV, ML_BLOCK_PLAYERS);
			FLAG("Blockeverything", KTV, ML_BLOCKEVERYTHING);
			FLAG("Zoneboundary", KTV, ML_ZONEBOUNDARY);
			FLAG("Clipmidtex", KTV, ML_CLIP_MIDTEX);
			FLAG("Wrapmidtex", KTV, ML_WRAP_MIDTEX);
			FLAG("Midtex3d", KTV, ML_3DMIDTEX);
			FLAG("Checkswitchrange", KTV, ML_CHECKSWITCHRANGE);
			FLAG("Firstsideonly", KTV, ML_FIRSTSIDEONLY);
			FLAG("NoSkyWalls", KTV, 0x1000);
			FLAG("blockprojectiles", KTV, ML_BLOCKPROJECTILE);
			FLAG("blockuse", KTV, ML_BLOCKUSE);
			FLAG("blocksight", KTV, ML_BLOCKSIGHT);
			FLAG("blockhitscan", KTV, ML_BLOCKHITSCAN);
			FLAG("Midtex3dimpassible", KTV, ML_3DMIDTEX_IMPASS);
			FLAG("Revealed", KTV, ML_REVEALED);
			FLAG("DrawFullHeight", KTV, ML_DRAWFULLHEIGHT);
#undef FLAG
			TMKEY("Blocklandmonsters")
			if (in(SKTV)) SetBit(ld->flags2, ML2_BLOCKLANDMONSTERS, ExpectBool(key.spelling));
			continue;
			TMKEY("Translucent") if (in(SKTV)) translucent = ExpectBool(key.spelling);
			continue;
			TMKEY("Transparent") if (in(SKTV)) transparent = ExpectBool(key.spelling);
			continue;
			TMKEY("Passuse") if (in(NS_D | KTV)) passuse = ExpectBool(key.spelling);
			continue;
			TMKEY("Arg0Str") if (in(NS_K)) arg0str = ExpectString(key.spelling);
			continue;
			TMKEY("Arg1Str") if (in(NS_K)) arg1str = ExpectString(key.spelling);
			continue;
			TMKEY("Alpha") if (in(KTV)) ld->alpha = ExpectFloat(key.spelling);
			continue;
			TMKEY("Health") if (in(KTV)) ld->health = ExpectInt(key.spelling);
			continue;
			TMKEY("HealthGroup") if (in(KTV)) ld->healthgroup = ExpectInt(key.spelling);
			continue;
			TMKEY("Locknumber") if (in(KTV)) ld->locknumber = ExpectInt(key.spelling);
			continue;
			TMKEY("AutomapStyle") if (in(KTV)) ld->automapstyle = ExpectInt(key.spelling);
			continue;
			TMKEY("MoreIds") if (in(KTV)) moreids = ExpectString(key.spelling);
			continue;
			TMKEY("Renderstyle") if (in(KTV))
			{
				const char *word = ExpectString(key.spelling);
				if (strcasecmp(word, "translucent") == 0)
					ld->flags &= ~ML_ADDTRANS;
				else if (strcasecmp(word, "add") == 0)
					ld->flags |= ML_ADDTRANS;
				else
					sc.Message("Unknown value \"%s\" for 'renderstyle'\n", word);
			}
			continue;
#define ACT(spell, set, bit)                                                                                 \
	TMKEY(spell) if (in(set)) SetBit(ld->activation, bit, ExpectBool(key.spelling));                         \
	continue
			ACT("Anycross", KTV, 0x80);
			ACT("DamageSpecial", KTV, 0x800);
			ACT("DeathSpecial", KTV, 0x1000);
#undef ACT
			TMKEY("lm_sampledist") if (in(NS_K | NS_T))
			{
				// The general distance fills only slots that are still 0, while the three keys
				// below overwrite their own slot. From empty slots, lm_sampledist 16 and
				// lm_sampledist_mid 8 therefore give 16, 8, 16 in either order.
				uint16_t v = uint16_t(ExpectInt(key.spelling));
				for (uint16_t &d : ld->LightmapSampleDistance)
					if (d == 0) d = v;
			}
			continue;
			TMKEY("lm_sampledist_top")
			if (in(NS_K | NS_T)) ld->LightmapSampleDistance[0] = uint16_t(ExpectInt(key.spelling));
			continue;
			TMKEY("lm_sampledist_mid")
			if (in(NS_K | NS_T)) ld->LightmapSampleDistance[1] = uint16_t(ExpectInt(key.spelling));
			continue;
			TMKEY("lm_sampledist_bot")
			if (in(NS_K | NS_T)) ld->LightmapSampleDistance[2] = uint16_t(ExpectInt(key.spelling));
			continue;
		default:
			break;
		}
		// The activation keys exist only where specials are not translated from Doom numbers.
		if (!isTranslated)
		{
			// Stays null for a key that is not in this list, which then goes on to
			// UnknownElementKey. In translated maps the list is skipped, so a key such as
			// playeruse is treated as unknown too.
			uint32_t *target = nullptr;
			uint32_t bit = 0;
			switch (key.hash)
			{
#define ACT(spell, field, b)                                                                                 \
	TMKEY(spell) target = &ld->field;                                                                        \
	bit = b;                                                                                                 \
	break
				ACT("Repeatspecial", flags, ML_REPEAT_SPECIAL);
				ACT("Playercross", activation, SPAC_Cross);
				ACT("Playeruse", activation, SPAC_Use);
				ACT("Monstercross", activation, SPAC_MCross);
				ACT("Impact", activation, SPAC_Impact);
				ACT("Playerpush", activation, SPAC_Push);
				ACT("Missilecross", activation, SPAC_PCross);
				ACT("Monsteruse", activation, SPAC_MUse);
				ACT("Monsterpush", activation, SPAC_MPush);
				ACT("Playeruseback", activation, SPAC_UseBack);
				ACT("Walking", activation, SPAC_Walking);
#undef ACT
			default:
				break;
			}
			if (target != nullptr)
			{
				SetBit(*target, bit, ExpectBool(key.spelling));
				continue;
			}
		}
		if (in(KTV)) UnknownElementKey(key, "linedef", USERKEYS_LINES, number);
	}

	AddMoreIds(moreids, USERKEYS_LINES, number);
	if (isTranslated && level->translator != nullptr)
	{
		// The translator takes a Doom-style record with 16-bit fields; arg0 serves as its tag.
		DoomLineRecord rec;
		rec.special = uint16_t(ld->special);
		rec.tag = int16_t(ld->args[0]);
		// Saved because the translator writes to ld. Of its flags only the repeat, monster and
		// first-side bits are taken, and they are added, so translation cannot clear a flag that
		// the block has set.
		const uint32_t keyFlags = ld->flags, keyFlags2 = ld->flags2;
		level->TranslateLineDef(ld, &rec);
		ld->flags = keyFlags | (ld->flags & (ML_REPEAT_SPECIAL | ML_MONSTERSCANACTIVATE | ML_FIRSTSIDEONLY));
		// The record carries no line flags, so the second word the translator made from them
		// is empty: the block's own keys keep theirs.
		ld->flags2 = keyFlags2;
	}
	// Has to follow translation, which can be what sets SPAC_Use. The bit is swapped for
	// SPAC_UseThrough; on a line not activated by use, passuse has no effect.
	if (passuse && (ld->activation & SPAC_Use))
	{
		ld->activation = (ld->activation & ~uint32_t(SPAC_Use)) | SPAC_UseThrough;
	}
	// An alpha of 1.0 counts as not given, so an explicit 0.5 wins over both keys. If both are
	// true, translucent wins and the line gets 0.75.
	if (translucent && ld->alpha == 1.0)
		ld->alpha = 0.75;
	else if (transparent && ld->alpha == 1.0)
		ld->alpha = 0.25;
	// A missing first side is replaced by 1, which stands for sidedef 0, and loading goes on after
	// the message.
	if (refs.side[0] == 0)
	{
		refs.side[0] = 1;
		Printf("Line %d has no first side.\n", number);
	}
	// The name is stored as a negated name index and replaces any number read from arg0 or arg1.
	// The check needs the final special, hence its place after translation.
	if (*arg0str != 0 && TakesScriptName(ld->special)) ld->args[0] = -FName(arg0str).GetIndex();
	if (*arg1str != 0 && TakesClassName(ld->special)) ld->args[1] = -FName(arg1str).GetIndex();
	if ((ld->flags & ML_3DMIDTEX_IMPASS) && !(ld->flags & ML_3DMIDTEX))
	{
		Printf("Line %d has midtex3dimpassible without midtex3d.\n", number);
	}
	parsedLineRefs.Push(refs);
}
