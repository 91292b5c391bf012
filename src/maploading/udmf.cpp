// The text-map reader: the key/value layer, the namespaces, the five block kinds and the
// assembly of lines and sides at the end of the lump (udmf.h). Keys are dispatched by the
// scanner's case-blind hash through one switch per block, then confirmed by a text compare.

#include "udmf.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "detmath.h"
#include "engineerrors.h"
#include "mapinfo/gameinfo.h"
#include "printf.h"
#include "thingnumbers.h"

namespace
{
	constexpr uint32_t NS_D = TMNS_DOOM, NS_H = TMNS_HERETIC, NS_X = TMNS_HEXEN, NS_S = TMNS_STRIFE,
	                   NS_K = TMNS_KORVA, NS_T = TMNS_KORVATRANSLATED, NS_V = TMNS_VAVOOM;

	// Sector Flags and MoreFlags bits the sector keys set.
	enum : uint32_t
	{
		SF_FRICTION = 0x10,
		SF_DAMAGETERRAIN = 0x80,
		SF_DAMAGEHAZARD = 0x400,
		SF_LMDYNAMIC = 0x8000,
		SMF_WATERZONE = 0x20,
		SMF_HIDDEN = 0x100,
		SMF_NOSKYWALLS = 0x400,
	};

	// The map-thing flags only a text map sets.
	enum : uint32_t
	{
		MTF_SECRET = 0x80000,
		MTF_NOCOUNT = 0x200000,
	};

	inline void SetBit(uint32_t &flags, uint32_t bit, bool on)
	{
		flags = on ? flags | bit : flags & ~bit;
	}
	inline void SetBit16(uint16_t &flags, uint16_t bit, bool on)
	{
		flags = uint16_t(on ? flags | bit : flags & ~bit);
	}

	bool KeyIs(std::string_view text, std::string_view name)
	{
		if (text.size() != name.size()) return false;
		for (size_t i = 0; i < text.size(); i++)
		{
			char a = text[i], b = name[i];
			if (a >= 'A' && a <= 'Z') a = char(a + 32);
			if (b >= 'A' && b <= 'Z') b = char(b + 32);
			if (a != b) return false;
		}
		return true;
	}

	bool IsUserKey(std::string_view text)
	{
		return text.size() >= 5 && KeyIs(text.substr(0, 5), "user_");
	}

	// Specials that take a script name in their first argument, and a class name in their second.
	bool TakesScriptName(int special)
	{
		return special == 0 || special == 226 || (special >= 80 && special <= 85);
	}
	bool TakesClassName(int special)
	{
		switch (special)
		{
		case 0:
		case 134:
		case 135:
		case 136:
		case 137:
		case 139:
		case 175:
		case 178:
			return true;
		default:
			return false;
		}
	}

	bool IsHexenLineSpecial(int special)
	{
		static constexpr int ranges[][2] = {{0, 8},     {10, 13},   {20, 32},  {35, 36},   {40, 46},
		                                    {60, 75},   {80, 83},   {90, 96},  {100, 103}, {109, 116},
		                                    {120, 120}, {129, 138}, {140, 140}};
		for (auto &r : ranges)
			if (special >= r[0] && special <= r[1]) return true;
		return false;
	}

	[[maybe_unused]] bool IsHexenSectorSpecial(unsigned special)
	{
		return special <= 4 || special == 26 || special == 27 || (special >= 40 && special <= 51);
	}

	// The numbers of a MoreIds string, until something that is not a number.
	template <class Add> void ReadIdList(const char *text, Add &&add)
	{
		const char *p = text;
		for (;;)
		{
			while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
				p++;
			bool negative = false;
			const char *q = p;
			if (*q == '-' || *q == '+') negative = *q++ == '-';
			if (*q < '0' || *q > '9') return;
			int64_t v = 0;
			while (*q >= '0' && *q <= '9')
			{
				if (v < 0x100000000ll) v = v * 10 + (*q - '0');
				q++;
			}
			if ((*q >= 'A' && *q <= 'Z') || (*q >= 'a' && *q <= 'z') || *q == '.' || *q == '_') return;
			p = q;
			add(int32_t(negative ? -v : v));
		}
	}

	// Fills `rec` with the value ReadKey left: the conversion every custom key uses.
	void ConvertUserValue(UserKey &rec, ETextMapToken kind, int64_t ival, double fval, const char *lastString)
	{
		switch (kind)
		{
		case TMTOK_INT:
			rec.type = USERKEY_INT;
			rec.intValue = int32_t(ival);
			rec.floatValue = double(ival);
			rec.stringValue = "";
			break;
		case TMTOK_FLOAT:
			rec.type = USERKEY_FLOAT;
			rec.intValue = fval >= 2147483647.0    ? INT32_MAX
			               : fval <= -2147483648.0 ? INT32_MIN
			                                       : int32_t(fval);
			rec.floatValue = fval;
			rec.stringValue = "";
			break;
		case TMTOK_TRUE:
		case TMTOK_FALSE:
			rec.type = USERKEY_INT;
			rec.intValue = kind == TMTOK_TRUE;
			rec.floatValue = kind == TMTOK_TRUE;
			rec.stringValue = "";
			break;
		default:
			rec.type = USERKEY_STRING;
			rec.intValue = int32_t(strtoll(lastString, nullptr, 0));
			rec.floatValue = strtod(lastString, nullptr);
			rec.stringValue = lastString;
			break;
		}
	}
} // namespace

// ---- the key/value layer ----

FName TextMapReaderBase::Key::Name() const
{
	return FName(text.data(), text.size(), false);
}

TextMapReaderBase::Key TextMapReaderBase::ReadKey(bool allowBlock, bool *isBlock)
{
	Key key;
	if (isBlock != nullptr) *isBlock = false;
	sc.MustGetAny();
	if (sc.IsPunct('}')) return key; // empty text: the block's end
	if (sc.kind != TMTOK_WORD && sc.kind != TMTOK_TRUE && sc.kind != TMTOK_FALSE)
	{
		sc.Error("Key expected");
	}
	key.hash = sc.hash;
	key.text = sc.Text();
	key.spelling = "";
	sc.MustGetAny();
	if (allowBlock && sc.IsPunct('{'))
	{
		*isBlock = true;
		return key;
	}
	if (!sc.IsPunct('='))
	{
		sc.Error("Expected '=' but got '%.*s' instead.", int(sc.length > 64 ? 64 : sc.length), sc.text);
	}
	valueInt = 0;
	valueFloat = 0;
	sc.MustGetAny();
	bool negate = false;
	if (sc.IsPunct('-') || sc.IsPunct('+'))
	{
		negate = sc.punct == '-';
		sc.MustGetAny();
		if (sc.kind != TMTOK_INT && sc.kind != TMTOK_FLOAT)
		{
			sc.Message("Numeric constant expected");
			negate = false;
		}
	}
	valueKind = sc.kind;
	if (sc.kind == TMTOK_INT || sc.kind == TMTOK_FLOAT)
	{
		if (sc.overflowed)
		{
			sc.Message("Numeric constant %.*s out of range for key '%.*s'",
			           int(sc.length > 64 ? 64 : sc.length), sc.text, int(key.text.size()), key.text.data());
		}
		valueInt = sc.kind == TMTOK_INT ? sc.intValue : 0;
		valueFloat = sc.floatValue;
		if (negate)
		{
			valueInt = -valueInt;
			valueFloat = -valueFloat;
		}
	}
	else if (sc.kind == TMTOK_STRING)
	{
		lastString = sc.text;
	}
	sc.MustGetPunct(';');
	return key;
}

int32_t TextMapReaderBase::ExpectInt(const char *key)
{
	if (valueKind != TMTOK_INT)
	{
		sc.Message("Integer value expected for key '%s'", key);
		return int32_t(valueInt);
	}
	if (valueInt > INT32_MAX || valueInt < INT32_MIN)
	{
		// A number that does not fit is held at the nearest end rather than wrapped.
		sc.Message("Integer value %lld out of range for key '%s'", (long long)valueInt, key);
		return valueInt > 0 ? INT32_MAX : INT32_MIN;
	}
	return int32_t(valueInt);
}

double TextMapReaderBase::ExpectFloat(const char *key)
{
	if (valueKind != TMTOK_INT && valueKind != TMTOK_FLOAT)
	{
		sc.Message("Floating point value expected for key '%s'", key);
	}
	return valueFloat;
}

bool TextMapReaderBase::ExpectBool(const char *key)
{
	if (valueKind == TMTOK_TRUE) return true;
	if (valueKind != TMTOK_FALSE) sc.Message("Boolean value expected for key '%s'", key);
	return false;
}

const char *TextMapReaderBase::ExpectString(const char *key)
{
	if (valueKind != TMTOK_STRING) sc.Message("String value expected for key '%s'", key);
	return lastString;
}

int TextMapReaderBase::MatchString(const char *key, const char *const *words, int count, int fallback)
{
	if (valueKind != TMTOK_STRING)
	{
		sc.Message("String value expected for key '%s'", key);
		return fallback;
	}
	for (int i = 0; i < count; i++)
	{
		if (strcasecmp(lastString, words[i]) == 0) return i;
	}
	sc.Message("Unknown value %s for key '%s'", lastString, key);
	return fallback;
}

void TextMapReaderBase::SkipUnknown(std::string_view word)
{
	if (DeveloperLevel >= 2)
	{
		sc.Message("Ignoring unknown UDMF key \"%.*s\".", int(word.size()), word.data());
	}
	sc.MustGetAny();
	if (sc.IsPunct('{'))
	{
		int depth = 1;
		while (depth > 0)
		{
			sc.MustGetAny();
			if (sc.IsPunct('{'))
				depth++;
			else if (sc.IsPunct('}'))
				depth--;
		}
		return;
	}
	if (!sc.IsPunct('='))
	{
		sc.Error("Expected '=' but got '%.*s' instead.", int(sc.length > 64 ? 64 : sc.length), sc.text);
	}
	do
	{
		sc.MustGetAny();
	} while (!sc.IsPunct(';'));
}

// ---- value checks of the map reader ----

double TextMapReader::ExpectCoordinate(const char *key)
{
	double v = ExpectFloat(key);
	if (v < -32768 || v > 32768)
	{
		sc.Message("Value %f out of range for a coordinate '%s'. Valid range is [-32768 .. 32768]", v, key);
		outOfRange = true;
	}
	return v;
}

double TextMapReader::ExpectAngle(const char *key)
{
	double v = ExpectFloat(key);
	// Far outside a turn the product would not fit the integer rounding; reduce it first.
	if (!(std::fabs(v) < 1e9)) v = std::isfinite(v) ? std::fmod(v, 360.0) : 0.0;
	uint32_t bam = uint32_t(uint64_t(int64_t(std::llround(v * (4294967296.0 / 360.0)))));
	return bam * (360.0 / 4294967296.0);
}

// ---- blocks ----

#define TMKEY(spell)                                                                                         \
	case TextMapKeyHash(spell):                                                                              \
		if (!KeyIs(key.text, spell)) break;                                                                  \
		key.spelling = spell;

void TextMapReader::ReadVertex()
{
	Vertex vertex;
	VertexHeightData heights;
	double x = 0, y = 0;
	sc.MustGetPunct('{');
	for (;;)
	{
		Key key = ReadKey(false, nullptr);
		if (key.text.empty()) break;
		switch (key.hash)
		{
			TMKEY("X") x = ExpectCoordinate(key.spelling);
			break;
			TMKEY("Y") y = ExpectCoordinate(key.spelling);
			break;
			TMKEY("ZFloor")
			{
				heights.zFloor = ExpectCoordinate(key.spelling);
				heights.flags |= 2;
			}
			break;
			TMKEY("ZCeiling")
			{
				heights.zCeiling = ExpectCoordinate(key.spelling);
				heights.flags |= 1;
			}
			break;
		default:
			break;
		}
	}
	vertex.set(x, y);
	parsedVertices.Push(vertex);
	loader->vertexData.Push(heights);
}

void TextMapReader::ReadThing(MapThing *th)
{
	*th = MapThing();
	th->ClassFilter = 0;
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
				uint16_t ednum = uint16_t(ExpectInt(key.spelling));
				th->EdNum = int16_t(ednum);
				th->info = EditorNumberTable.CheckKey(ednum);
			}
			continue;
#define SKILL(n)                                                                                             \
	TMKEY("Skill" #n)                                                                                        \
	th->SkillFilter = uint16_t(ExpectBool(key.spelling) ? th->SkillFilter | (1u << (n - 1))                  \
	                                                    : th->SkillFilter & ~(1u << (n - 1)));               \
	continue;
			SKILL(1)
			SKILL(2)
			SKILL(3) SKILL(4) SKILL(5) SKILL(6) SKILL(7) SKILL(8) SKILL(9) SKILL(10) SKILL(11) SKILL(
			    12) SKILL(13) SKILL(14) SKILL(15) SKILL(16)
#undef SKILL
#define CLASS(n)                                                                                             \
	TMKEY("Class" #n)                                                                                        \
	if (in(NS_X | NS_K | NS_T | NS_V))                                                                       \
		th->ClassFilter = uint16_t(ExpectBool(key.spelling) ? th->ClassFilter | (1u << (n - 1))              \
		                                                    : th->ClassFilter & ~(1u << (n - 1)));           \
	continue;
			    CLASS(1) CLASS(2) CLASS(3) CLASS(4) CLASS(5) CLASS(6) CLASS(7) CLASS(8) CLASS(9) CLASS(10)
			        CLASS(11) CLASS(12) CLASS(13) CLASS(14) CLASS(15) CLASS(16)
#undef CLASS
#define FLAG(spell, set, bit)                                                                                \
	TMKEY(spell) if (in(set)) SetBit(th->flags, bit, ExpectBool(key.spelling));                              \
	continue;
			            FLAG("Ambush", TMNS_ALL, MTF_AMBUSH) FLAG("Dormant", NS_X | NS_K | NS_T | NS_V,
			                                                      MTF_DORMANT) FLAG("Single", TMNS_ALL,
			                                                                        MTF_SINGLE)
			                FLAG("Coop", TMNS_ALL, MTF_COOPERATIVE) FLAG("Dm", TMNS_ALL, MTF_DEATHMATCH)
			                    FLAG("Translucent", NS_S | NS_K | NS_T | NS_V,
			                         MTF_SHADOW) FLAG("Invisible", NS_S | NS_K | NS_T | NS_V, MTF_ALTSHADOW)
			                        FLAG("Friend", NS_D | NS_K | NS_T | NS_V, MTF_FRIENDLY)
			                            FLAG("Strifeally", NS_S | NS_K | NS_T | NS_V, MTF_FRIENDLY)
			                                FLAG("Standing", NS_S | NS_K | NS_T | NS_V, MTF_STANDSTILL)
			                                    FLAG("Countsecret", NS_K | NS_T | NS_V, MTF_SECRET)
			                                        FLAG("NoCount", NS_K | NS_T, MTF_NOCOUNT)
#undef FLAG
			                                            TMKEY("Special") if (in(NS_X | NS_K | NS_T | NS_V))
			                                                th->special = ExpectInt(key.spelling);
			continue;
#define ARG(n)                                                                                               \
	TMKEY("Arg" #n) if (in(NS_X | NS_K | NS_T | NS_V)) th->args[n] = ExpectInt(key.spelling);                \
	continue;
			ARG(0)
			ARG(1)
			ARG(2) ARG(3) ARG(4)
#undef ARG
			    TMKEY("Arg0Str") if (in(NS_K))
			{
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

	if (*arg0str != 0 && TakesScriptName(th->special)) th->args[0] = -FName(arg0str).GetIndex();
	if (*arg1str != 0 && TakesClassName(th->special)) th->args[1] = -FName(arg1str).GetIndex();
	if (namespaceName == FName("KorvaTranslated"))
	{
		// Seam: the line translator rewrites a thing's Doom-numbered special once it exists;
		// until then the special and arguments are kept as written.
	}
	else if (isTranslated)
	{
		th->special = 0;
		memset(th->args, 0, sizeof(th->args));
	}
	if (th->EdNum == 9890)
	{
		uint32_t a = uint32_t(uint64_t(int64_t(std::llround(th->angle * (4294967296.0 / 360.0)))));
		uint32_t p = uint32_t(uint64_t(int64_t(std::llround(th->pitch * (4294967296.0 / 360.0)))));
		double cp = FQuarterSineTable::Cos(p);
		level->lightmapSunDirection[0] = float(-FQuarterSineTable::Cos(a) * cp);
		level->lightmapSunDirection[1] = float(-FQuarterSineTable::Sin(a) * cp);
		level->lightmapSunDirection[2] = float(FQuarterSineTable::Sin(p));
		level->lightmapsEnabled = 1;
	}
}

void TextMapReader::StoreUserKey(const Key &key, int kind, int number)
{
	UserKeyList &list = level->userKeyTables[kind][number];
	int32_t name = key.Name().GetIndex();
	for (UserKey &rec : list.keys)
	{
		if (rec.key == name)
		{
			ConvertUserValue(rec, valueKind, valueInt, valueFloat, lastString);
			return;
		}
	}
	UserKey rec;
	rec.key = name;
	ConvertUserValue(rec, valueKind, valueInt, valueFloat, lastString);
	list.keys.Push(std::move(rec));
}

void TextMapReader::ReadLinedef(Line *ld, int number)
{
	ParsedLineRefs refs;
	*ld = Line();
	ld->alpha = 1.0;
	ld->portalindex = -1;
	ld->portaltransferred = -1;
	ld->linenum = number;
	// Seam: the MAPINFO flags clipmidtextures, wrapmidtextures and checkswitchrange start the
	// flags once the level carries its MAPINFO record.
	bool passuse = false, translucent = false, transparent = false;
	const char *arg0str = "", *arg1str = "", *moreids = "";
	const uint32_t ns = namespaceClass;
	auto in = [ns](uint32_t set) { return (ns & set) != 0; };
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
			TMKEY("Sidefront") refs.side[0] = int64_t(ExpectInt(key.spelling)) + 1;
			continue;
			TMKEY("Sideback") refs.side[1] = int64_t(ExpectInt(key.spelling)) + 1;
			continue;
			TMKEY("Special")
			{
				ld->special = ExpectInt(key.spelling);
				if (namespaceName == FName("Hexen") && !IsHexenLineSpecial(ld->special)) ld->special = 0;
			}
			continue;
#define ARG(n)                                                                                               \
	TMKEY("Arg" #n) ld->args[n] = ExpectInt(key.spelling);                                                   \
	continue;
			ARG(0)
			ARG(1)
			ARG(2) ARG(3) ARG(4)
#undef ARG
			    TMKEY("Id")
			{
				int32_t id = ExpectInt(key.spelling);
				lineIds.Push({number, id});
			}
			continue;
#define FLAG(spell, set, bit)                                                                                \
	TMKEY(spell) if (in(set)) SetBit(ld->flags, bit, ExpectBool(key.spelling));                              \
	continue;
			FLAG("Blocking", TMNS_ALL, ML_BLOCKING)
			FLAG("Blockmonsters", TMNS_ALL, ML_BLOCKMONSTERS)
			FLAG("Twosided", TMNS_ALL, ML_TWOSIDED)
			FLAG("Dontpegtop", TMNS_ALL, ML_DONTPEGTOP)
			FLAG("Dontpegbottom", TMNS_ALL, ML_DONTPEGBOTTOM)
			FLAG("Secret", TMNS_ALL, ML_SECRET)
			FLAG("Blocksound", TMNS_ALL, ML_SOUNDBLOCK)
			FLAG("Dontdraw", TMNS_ALL, ML_DONTDRAW)
			FLAG("Mapped", TMNS_ALL, ML_MAPPED)
			FLAG("Jumpover", SKTV, ML_RAILING)
			FLAG("Blockfloaters", SKTV, ML_BLOCK_FLOATERS)
			FLAG("Monsteractivate", KTV, ML_MONSTERSCANACTIVATE)
			FLAG("Blockplayers", KTV, ML_BLOCK_PLAYERS)
			FLAG("Blockeverything", KTV, ML_BLOCKEVERYTHING)
			FLAG("Zoneboundary", KTV, ML_ZONEBOUNDARY)
			FLAG("Clipmidtex", KTV, ML_CLIP_MIDTEX)
			FLAG("Wrapmidtex", KTV, ML_WRAP_MIDTEX)
			FLAG("Midtex3d", KTV, ML_3DMIDTEX)
			FLAG("Checkswitchrange", KTV, ML_CHECKSWITCHRANGE)
			FLAG("Firstsideonly", KTV, ML_FIRSTSIDEONLY)
			FLAG("NoSkyWalls", KTV, 0x1000)
			FLAG("blockprojectiles", KTV, ML_BLOCKPROJECTILE)
			FLAG("blockuse", KTV, ML_BLOCKUSE)
			FLAG("blocksight", KTV, ML_BLOCKSIGHT)
			FLAG("blockhitscan", KTV, ML_BLOCKHITSCAN)
			FLAG("Midtex3dimpassible", KTV, ML_3DMIDTEX_IMPASS)
			FLAG("Revealed", KTV, ML_REVEALED)
			FLAG("DrawFullHeight", KTV, ML_DRAWFULLHEIGHT)
#undef FLAG
			TMKEY("Blocklandmonsters") if (in(SKTV)) SetBit(ld->flags2, 1, ExpectBool(key.spelling));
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
	continue;
			ACT("Anycross", KTV, 0x80)
			ACT("DamageSpecial", KTV, 0x800)
			ACT("DeathSpecial", KTV, 0x1000)
#undef ACT
			TMKEY("lm_sampledist") if (in(NS_K | NS_T))
			{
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
			uint32_t *target = nullptr;
			uint32_t bit = 0;
			switch (key.hash)
			{
#define ACT(spell, field, b)                                                                                 \
	TMKEY(spell) target = &ld->field;                                                                        \
	bit = b;                                                                                                 \
	break;
				ACT("Repeatspecial", flags, ML_REPEAT_SPECIAL)
				ACT("Playercross", activation, 0x1)
				ACT("Playeruse", activation, 0x2)
				ACT("Monstercross", activation, 0x4)
				ACT("Impact", activation, 0x8)
				ACT("Playerpush", activation, 0x10)
				ACT("Missilecross", activation, 0x20)
				ACT("Monsteruse", activation, 0x100)
				ACT("Monsterpush", activation, 0x200)
				ACT("Playeruseback", activation, 0x400)
				ACT("Walking", activation, 0x2000)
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
		if (in(KTV) && !KeyIs(key.text, "comment"))
		{
			if (!IsUserKey(key.text))
				DebugPrintf(2, "Unknown UDMF linedef key %.*s\n", int(key.text.size()), key.text.data());
			else if (in(NS_K | NS_T))
				StoreUserKey(key, USERKEYS_LINES, number);
		}
	}

	if (*moreids != 0)
	{
		ReadIdList(moreids,
		           [&](int32_t id)
		           {
			           if (id != 0) lineIds.Push({number, id});
		           });
	}
	if (isTranslated)
	{
		// Seam: the line translator turns the Doom-numbered special into special, arguments
		// and activation once it exists; the keys' own flags are kept either way.
	}
	if (passuse && (ld->activation & 0x2))
	{
		ld->activation = (ld->activation & ~0x2u) | 0x40;
	}
	if (translucent && ld->alpha == 1.0)
		ld->alpha = 0.75;
	else if (transparent && ld->alpha == 1.0)
		ld->alpha = 0.25;
	if (refs.side[0] == 0)
	{
		refs.side[0] = 1;
		Printf("Line %d has no first side.\n", number);
	}
	if (*arg0str != 0 && TakesScriptName(ld->special)) ld->args[0] = -FName(arg0str).GetIndex();
	if (*arg1str != 0 && TakesClassName(ld->special)) ld->args[1] = -FName(arg1str).GetIndex();
	if ((ld->flags & ML_3DMIDTEX_IMPASS) && !(ld->flags & ML_3DMIDTEX))
	{
		Printf("Line %d has midtex3dimpassible without midtex3d.\n", number);
	}
	parsedLineRefs.Push(refs);
}

void TextMapReader::ReadSidedef(Side *sd, const char *names[3], int number)
{
	*sd = Side();
	sd->UDMFIndex = number;
	int32_t sector = 0;
	double baseX = 0, baseY = 0;
	double scroll[3][2] = {}, wholeScroll[2] = {};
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
			TMKEY("Texturetop") names[0] = ExpectString(key.spelling);
			continue;
			TMKEY("Texturebottom") names[1] = ExpectString(key.spelling);
			continue;
			TMKEY("Texturemiddle") names[2] = ExpectString(key.spelling);
			continue;
		default:
			break;
		}
		if (in(KTV))
		{
			bool known = true;
			switch (key.hash)
			{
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
	continue;
				PARTS("offsetx", "_mid", part.xOffset = ExpectFloat(key.spelling))
				PARTS("offsety", "_mid", part.yOffset = ExpectFloat(key.spelling))
				PARTS("scalex", "_mid", part.xScale = ExpectFloat(key.spelling);
				      if (part.xScale == 0) part.xScale = 1.0)
				PARTS("scaley", "_mid", part.yScale = ExpectFloat(key.spelling);
				      if (part.yScale == 0) part.yScale = 1.0)
				PARTS("light", "_mid", sd->TierLights[which] = int16_t(ExpectInt(key.spelling)))
				PARTS("lightabsolute", "_mid",
				      SetBit16(sd->Flags, uint16_t(WALLF_ABSLIGHTING_TOP << which), ExpectBool(key.spelling)))
				PARTS("nogradient", "_mid", SetBit16(part.flags, 1, ExpectBool(key.spelling)))
				PARTS("flipgradient", "_mid", SetBit16(part.flags, 2, ExpectBool(key.spelling)))
				PARTS("clampgradient", "_mid", SetBit16(part.flags, 4, ExpectBool(key.spelling)))
				PARTS("useowncolors", "_mid", bool on = ExpectBool(key.spelling); SetBit16(part.flags, 8, on);
				      if (on) sd->Flags |= WALLF_EXTCOLOR)
				PARTS("uppercolor", "_mid", part.upperColor = uint32_t(ExpectInt(key.spelling)) | 0xFF000000u;
				      part.flags |= 8; sd->Flags |= WALLF_EXTCOLOR)
				PARTS("lowercolor", "_mid", part.lowerColor = uint32_t(ExpectInt(key.spelling)) | 0xFF000000u;
				      part.flags |= 8; sd->Flags |= WALLF_EXTCOLOR)
				PARTS("useowncoloradd", "_mid", bool on = ExpectBool(key.spelling);
				      SetBit16(part.flags, 0x10, on); if (on) sd->Flags |= WALLF_EXTCOLOR)
				PARTS("coloradd", "_mid", part.additiveColor = uint32_t(ExpectInt(key.spelling)))
				// Seam: colorization names resolve through the GLDEFS definitions once they exist;
				// until then no definition is known and the record stays clear.
				PARTS("colorization", "_mid", (void)ExpectString(key.spelling))
				PARTS("skew", "_middle", part.skew = uint8_t(ExpectInt(key.spelling)))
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
				known = false;
				break;
			}
			(void)known;
			if (!KeyIs(key.text, "comment"))
			{
				if (!IsUserKey(key.text))
					DebugPrintf(2, "Unknown UDMF sidedef key %.*s\n", int(key.text.size()), key.text.data());
				else if (in(NS_K | NS_T))
					StoreUserKey(key, USERKEYS_SIDES, number);
			}
		}
	}

	for (auto &part : sd->textures)
	{
		part.xOffset += baseX;
		part.yOffset += baseY;
	}
	int remaining = 7;
	for (int i = 0; i < 3; i++)
	{
		if (scroll[i][0] != 0 || scroll[i][1] != 0)
		{
			sideScrollRequests.Push({1 << i, number, scroll[i][0], scroll[i][1], 0});
			remaining &= ~(1 << i);
		}
	}
	if ((wholeScroll[0] != 0 || wholeScroll[1] != 0) && remaining != 0)
	{
		sideScrollRequests.Push({remaining, number, wholeScroll[0], wholeScroll[1], 0});
	}
	parsedSideSectors.Push(sector);
}
