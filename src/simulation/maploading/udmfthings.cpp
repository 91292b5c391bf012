// The text map's thing blocks: every key of a map thing, the skill and class filters included.
#include "simulation/maploading/internal/udmf.h"

#include "framework/utility/detmath.h"
#include "framework/utility/printf.h"
#include "simulation/gamedata/thingnumbers.h"
#include "simulation/maploading/internal/udmfkeys.h"

using namespace TextMapKeys;

namespace
{
	// The map-thing flags only a text map sets.
	enum : uint32_t
	{
		MTF_SECRET = 0x80000,
		MTF_NOCOUNT = 0x200000,
	};

	// Skill1 to Skill16 and Class1 to Class16: the filter bit the key names, or -1.
	int FilterKeyBit(std::string_view text, std::string_view prefix)
	{
		// The digits start at offset 5, so a key has six or seven characters; testing the size
		// first keeps substr and text[5] inside the view.
		if (text.size() < 6 || text.size() > 7 || !KeyIs(text.substr(0, 5), prefix)) return -1;
		int n = 0;
		for (char c : text.substr(5))
		{
			if (c < '0' || c > '9') return -1;
			n = n * 10 + (c - '0');
		}
		// Turns the one-based number into a zero-based bit: "skill1" gives 0 and "class16" gives
		// 15. "skill0" and "skill17" are out of range, and "skill01" is refused for its leading
		// zero.
		return n >= 1 && n <= 16 && !(text[5] == '0') ? n - 1 : -1;
	}
	const char *const SkillKeys[16] = {"Skill1",  "Skill2",  "Skill3",  "Skill4",  "Skill5",  "Skill6",
	                                   "Skill7",  "Skill8",  "Skill9",  "Skill10", "Skill11", "Skill12",
	                                   "Skill13", "Skill14", "Skill15", "Skill16"};
	const char *const ClassKeys[16] = {"Class1",  "Class2",  "Class3",  "Class4",  "Class5",  "Class6",
	                                   "Class7",  "Class8",  "Class9",  "Class10", "Class11", "Class12",
	                                   "Class13", "Class14", "Class15", "Class16"};
} // namespace

// Reads one block until ReadKey returns an empty key, then settles what depends on several keys at
// once. Keys may come in any order, so argument names, translation and the sun direction wait
// until the loop is over.
void TextMapReader::ReadThing(MapThing *th)
{
	// These two fields get their starting values here; any other field whose key is absent keeps
	// what the caller left in it, so `th` must arrive with its defaults filled in.
	th->ClassFilter = 0;
	// No word of the Renderstyle table below gives 19, so a block without a known style word can
	// be told from one that has it.
	th->RenderStyle = 19;
	const char *arg0str = "", *arg1str = "";
	const uint32_t ns = namespaceClass;
	auto in = [ns](uint32_t set) { return (ns & set) != 0; };
	sc.MustGetPunct('{');
	for (;;)
	{
		Key key = ReadKey(false, nullptr);
		if (key.text.empty()) break;
		switch (key.hash)
		{
			TMKEY("Id") th->thingid = ExpectInt(key.spelling);
			continue;
			TMKEY("X") th->pos.X = ExpectCoordinate(key.spelling);
			continue;
			TMKEY("Y") th->pos.Y = ExpectCoordinate(key.spelling);
			continue;
			TMKEY("Height") th->pos.Z = ExpectCoordinate(key.spelling);
			continue;
			TMKEY("Angle") th->angle = int16_t(ExpectInt(key.spelling));
			continue;
			TMKEY("Type")
			{
				// The table is searched with the unsigned number while EdNum stores the same 16
				// bits signed: 40000 is looked up as 40000 but kept as -25536.
				uint16_t ednum = uint16_t(ExpectInt(key.spelling));
				th->EdNum = int16_t(ednum);
				th->info = EditorNumberTable.CheckKey(ednum);
			}
			continue;
// A flag outside its namespaces still reaches the continue, so it is skipped quietly and does not
// fall through to the unknown-key message.
#define FLAG(spell, set, bit)                                                                                \
	TMKEY(spell) if (in(set)) SetBit(th->flags, bit, ExpectBool(key.spelling));                              \
	continue
			FLAG("Ambush", TMNS_ALL, MTF_AMBUSH);
			FLAG("Dormant", NS_X | NS_K | NS_T | NS_V, MTF_DORMANT);
			FLAG("Single", TMNS_ALL, MTF_SINGLE);
			FLAG("Coop", TMNS_ALL, MTF_COOPERATIVE);
			FLAG("Dm", TMNS_ALL, MTF_DEATHMATCH);
			FLAG("Translucent", NS_S | NS_K | NS_T | NS_V, MTF_SHADOW);
			FLAG("Invisible", NS_S | NS_K | NS_T | NS_V, MTF_ALTSHADOW);
			FLAG("Friend", NS_D | NS_K | NS_T | NS_V, MTF_FRIENDLY);
			FLAG("Strifeally", NS_S | NS_K | NS_T | NS_V, MTF_FRIENDLY);
			FLAG("Standing", NS_S | NS_K | NS_T | NS_V, MTF_STANDSTILL);
			FLAG("Countsecret", NS_K | NS_T | NS_V, MTF_SECRET);
			FLAG("NoCount", NS_K | NS_T, MTF_NOCOUNT);
#undef FLAG
			TMKEY("Special") if (in(NS_X | NS_K | NS_T | NS_V)) th->special = ExpectInt(key.spelling);
			continue;
#define ARG(n)                                                                                               \
	TMKEY("Arg" #n) if (in(NS_X | NS_K | NS_T | NS_V)) th->args[n] = ExpectInt(key.spelling);                \
	continue
			ARG(0);
			ARG(1);
			ARG(2);
			ARG(3);
			ARG(4);
#undef ARG
			TMKEY("Arg0Str") if (in(NS_K))
			{
				// The text is also kept aside, because whether it replaces args[0] depends on
				// Special, which may come later in the block.
				arg0str = ExpectString(key.spelling);
				th->arg0str = FName(arg0str);
			}
			continue;
			TMKEY("Arg1Str") if (in(NS_K)) arg1str = ExpectString(key.spelling);
			continue;
			TMKEY("Conversation") if (in(NS_K | NS_T)) th->Conversation = ExpectInt(key.spelling);
			continue;
			TMKEY("Gravity") if (in(NS_K | NS_T)) th->Gravity = ExpectFloat(key.spelling);
			continue;
			TMKEY("Alpha") th->Alpha = ExpectFloat(key.spelling);
			continue;
			TMKEY("FillColor") th->fillcolor = uint32_t(ExpectInt(key.spelling));
			continue;
			TMKEY("Scale") th->ScaleX = th->ScaleY = float(ExpectFloat(key.spelling));
			continue;
			TMKEY("ScaleX") th->ScaleX = float(ExpectFloat(key.spelling));
			continue;
			TMKEY("ScaleY") th->ScaleY = float(ExpectFloat(key.spelling));
			continue;
			TMKEY("Health") th->Health = ExpectFloat(key.spelling);
			continue;
			TMKEY("Score") th->score = ExpectInt(key.spelling);
			continue;
			TMKEY("Pitch") th->pitch = int16_t(ExpectInt(key.spelling));
			continue;
			TMKEY("Roll") th->roll = int16_t(ExpectInt(key.spelling));
			continue;
			TMKEY("Renderstyle")
			{
				static const struct
				{
					const char *word;
					uint32_t style;
				} styles[] = {{"None", 0},
				              {"Normal", 1},
				              {"Fuzzy", 2},
				              {"SoulTrans", 3},
				              {"OptFuzzy", 4},
				              {"Stencil", 5},
				              {"Translucent", 6},
				              {"Add", 7},
				              {"Additive", 7},
				              {"Shaded", 8},
				              {"TranslucentStencil", 9},
				              {"Shadow", 10},
				              {"Subtract", 11},
				              {"Subtractive", 11},
				              {"AddStencil", 12},
				              {"AddShaded", 13},
				              {"Multiply", 14},
				              {"ColorBlend", 16},
				              {"ColorAdd", 18}};
				const char *word = ExpectString(key.spelling);
				for (auto &s : styles)
				{
					if (strcasecmp(word, s.word) == 0)
					{
						th->RenderStyle = s.style;
						break;
					}
				}
			}
			continue;
			TMKEY("FriendlySeeBlocks") if (in(NS_K | NS_T)) th->friendlyseeblocks = ExpectInt(key.spelling);
			continue;
			TMKEY("Floatbobphase") if (in(NS_K | NS_T)) th->FloatbobPhase = ExpectInt(key.spelling);
			continue;
			TMKEY("lm_sampledist") if (in(NS_K | NS_T))
			{
				int32_t v = ExpectInt(key.spelling);
				if (v < 4 || v > 64)
				{
					DebugPrintf(2,
					            "Current lm_sampledist value, %x, on the KDRayInfo thing is out of range "
					            "(min: %i, max: %i)\n",
					            unsigned(v), 4, 64);
				}
				level->lightmapSampleDistance = uint16_t(v);
			}
			continue;
			TMKEY("lm_suncolor") if (in(NS_K | NS_T))
			{
				int32_t v = ExpectInt(key.spelling);
				// The colour is packed as 0xRRGGBB and each byte is scaled to 0..1: 0xFF8000 gives
				// 1.0, about 0.502 and 0. A value that does not fit 24 bits leaves the level's
				// colour untouched.
				if (v >= 0 && v <= 0xFFFFFF)
				{
					level->lightmapSunColor[0] = float(((v >> 16) & 0xff) / 255.0);
					level->lightmapSunColor[1] = float(((v >> 8) & 0xff) / 255.0);
					level->lightmapSunColor[2] = float((v & 0xff) / 255.0);
				}
			}
			continue;
			TMKEY("light_softshadowradius") th->SoftShadowRadius = ExpectFloat(key.spelling);
			continue;
			TMKEY("light_linearity") th->LightLinearity = ExpectFloat(key.spelling);
			continue;
			TMKEY("light_noshadowmap") th->LightNoShadowMap = ExpectBool(key.spelling);
			continue;
			TMKEY("light_dontlightactors") th->LightDontLightActors = ExpectBool(key.spelling);
			continue;
			TMKEY("light_dontlightmap") th->LightDontLightMap = ExpectBool(key.spelling);
			continue;
		default:
			break;
		}
		// The switch has no case for the numbered filters, so they are matched by prefix: Skill3
		// yields bit 2 and therefore mask 4.
		if (int bit = FilterKeyBit(key.text, "skill"); bit >= 0)
		{
			SetBit16(th->SkillFilter, uint16_t(1u << bit), ExpectBool(SkillKeys[bit]));
			continue;
		}
		if (int bit = FilterKeyBit(key.text, "class"); bit >= 0)
		{
			if (in(NS_X | NS_K | NS_T | NS_V))
				SetBit16(th->ClassFilter, uint16_t(1u << bit), ExpectBool(ClassKeys[bit]));
			continue;
		}
		// Other namespaces drop an unrecognised key silently. In these two a user key is stored,
		// and anything else but "comment" is reported.
		if (in(NS_K | NS_T))
		{
			if (IsUserKey(key.text))
			{
				UserKey rec;
				rec.key = key.Name().GetIndex();
				ConvertUserValue(rec, valueKind, valueInt, valueFloat, lastString);
				loader->thingUserData.Push(std::move(rec));
			}
			else if (!KeyIs(key.text, "comment"))
			{
				DebugPrintf(2, "Unknown UDMF thing key %.*s\n", int(key.text.size()), key.text.data());
			}
		}
	}

	// A script name is stored as its negated name index and replaces a number given by Arg0. This
	// has to come before the translation below, which reads args[0].
	if (*arg0str != 0 && TakesScriptName(th->special)) th->args[0] = -FName(arg0str).GetIndex();
	if (*arg1str != 0 && TakesClassName(th->special)) th->args[1] = -FName(arg1str).GetIndex();
	if (namespaceClass == TMNS_KORVATRANSLATED)
	{
		// Here the special is a line type, which the level's translator turns into an engine
		// special on a scratch line. The tag comes from args[0], and all the arguments are then
		// replaced by the translated ones. Special 0, or a level without a translator, leaves the
		// thing as read.
		if (th->special != 0 && level->translator != nullptr)
		{
			Line scratch;
			DoomLineRecord rec;
			rec.special = uint16_t(th->special);
			rec.tag = int16_t(th->args[0]);
			level->TranslateLineDef(&scratch, &rec);
			th->special = scratch.special;
			memcpy(th->args, scratch.args, sizeof(th->args));
		}
	}
	else if (isTranslated)
	{
		th->special = 0;
		memset(th->args, 0, sizeof(th->args));
	}
	if (th->EdNum == 9890)
	{
		// Degrees become a 32-bit angle whose full circle is 2^32: 90 gives 0x40000000. The signed
		// 64-bit step lets negative angles wrap, so -90 gives 0xC0000000.
		uint32_t a = uint32_t(uint64_t(int64_t(std::llround(th->angle * (4294967296.0 / 360.0)))));
		uint32_t p = uint32_t(uint64_t(int64_t(std::llround(th->pitch * (4294967296.0 / 360.0)))));
		double cp = FQuarterSineTable::Cos(p);
		// The horizontal part is negated: angle 0 with pitch 0 gives (-1, 0, 0), and pitch 90
		// gives about (0, 0, 1).
		level->lightmapSunDirection[0] = float(-FQuarterSineTable::Cos(a) * cp);
		level->lightmapSunDirection[1] = float(-FQuarterSineTable::Sin(a) * cp);
		level->lightmapSunDirection[2] = float(FQuarterSineTable::Sin(p));
		level->lightmapsEnabled = 1;
	}
}
