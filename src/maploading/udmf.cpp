// The text-map reader: the key/value layer, the namespaces, the five block kinds and the
// assembly of lines and sides at the end of the lump (udmf.h). Keys are dispatched by the
// scanner's case-blind hash through one switch per block, then confirmed by a text compare.

#include "udmf.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "detmath.h"
#include "filesystem.h"
#include "mapdata.h"
#include "mapinfo/levelinfo.h"
#include "services/textureservice.h"
#include "xlat.h"
#include "engineerrors.h"
#include "mapinfo/gameinfo.h"
#include "printf.h"
#include "thingnumbers.h"

namespace
{
	// Each namespace is one bit, so a key's allowed namespaces can be written as a mask and tested
	// with a single AND against namespaceClass.
	constexpr uint32_t NS_D = TMNS_DOOM, NS_X = TMNS_HEXEN, NS_S = TMNS_STRIFE, NS_K = TMNS_KORVA,
	                   NS_T = TMNS_KORVATRANSLATED, NS_V = TMNS_VAVOOM;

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
	}; // The level's MAPINFO flag bits the reader reads and sets.
	constexpr uint32_t LEVELFLAG_NOAUTOSEQUENCES = 0x1000;
	constexpr uint32_t LEVELFLAG2_CLIPMIDTEX = 0x200, LEVELFLAG2_WRAPMIDTEX = 0x400,
	                   LEVELFLAG2_CHECKSWITCHRANGE = 0x800;
	constexpr uint32_t LEVELFLAG2_DUMMYSWITCHES = 0x400000;

	// The map-thing flags only a text map sets.
	enum : uint32_t
	{
		MTF_SECRET = 0x80000,
		MTF_NOCOUNT = 0x200000,
	};

	// A false value clears the bit and does not merely leave it alone. That lets a key switch off
	// a default set earlier, and makes the last of several equal keys win.
	inline void SetBit(uint32_t &flags, uint32_t bit, bool on)
	{
		flags = on ? flags | bit : flags & ~bit;
	}
	inline void SetBit16(uint16_t &flags, uint16_t bit, bool on)
	{
		flags = uint16_t(on ? flags | bit : flags & ~bit);
	}

	// Folds ASCII letters only, so the result does not depend on the locale. "OffsetX" equals
	// "offsetx", but texts of different length are never equal.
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

	// The prefix alone is enough: "user_" with nothing after it also passes.
	bool IsUserKey(std::string_view text)
	{
		return text.size() >= 5 && KeyIs(text.substr(0, 5), "user_");
	}

	// Skill1 to Skill16 and Class1 to Class16: the filter bit the key names, or -1.
	int FilterKeyBit(std::string_view text, std::string_view prefix)
	{
		// The prefix has to be five letters long, leaving one or two digits. "skill12" gives 11,
		// while "skill0", "skill01" and "skill17" all give -1.
		if (text.size() < 6 || text.size() > 7 || !KeyIs(text.substr(0, 5), prefix)) return -1;
		int n = 0;
		for (char c : text.substr(5))
		{
			if (c < '0' || c > '9') return -1;
			n = n * 10 + (c - '0');
		}
		return n >= 1 && n <= 16 && !(text[5] == '0') ? n - 1 : -1;
	}
	// Indexed by the bit from FilterKeyBit; ReadThing passes these spellings to ExpectBool for its
	// messages.
	const char *const SkillKeys[16] = {"Skill1",  "Skill2",  "Skill3",  "Skill4",  "Skill5",  "Skill6",
	                                   "Skill7",  "Skill8",  "Skill9",  "Skill10", "Skill11", "Skill12",
	                                   "Skill13", "Skill14", "Skill15", "Skill16"};
	const char *const ClassKeys[16] = {"Class1",  "Class2",  "Class3",  "Class4",  "Class5",  "Class6",
	                                   "Class7",  "Class8",  "Class9",  "Class10", "Class11", "Class12",
	                                   "Class13", "Class14", "Class15", "Class16"};

	// Specials that take a script name in their first argument, and a class name in their second.
	bool TakesScriptName(int special)
	{
		// Special 0 counts as well, so a name can be stored on something that has no special of
		// its own.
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
		// Both ends of each range belong to it. ReadLinedef sets a special outside these ranges to
		// 0 in the Hexen namespace.
		static constexpr int ranges[][2] = {{0, 8},     {10, 13},   {20, 32},  {35, 36},   {40, 46},
		                                    {60, 75},   {80, 83},   {90, 96},  {100, 103}, {109, 116},
		                                    {120, 120}, {129, 138}, {140, 140}};
		for (auto &r : ranges)
			if (special >= r[0] && special <= r[1]) return true;
		return false;
	}

	bool IsHexenSectorSpecial(unsigned special)
	{
		// The parameter is unsigned, so a negative sector special turns into a huge number and is
		// rejected.
		return special <= 4 || special == 26 || special == 27 || (special >= 40 && special <= 51);
	}

	// The numbers of a MoreIds string, until something that is not a number.
	template <class Add> void ReadIdList(const char *text, Add &&add)
	{
		// Only white space separates numbers. "5 7" adds 5 and 7, whereas "5,7" adds 5 and then
		// stops at the comma.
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
				// Digits stop being added once the value reaches 2^32, so the 64-bit total cannot
				// overflow however long the number is. The remaining digits are still stepped
				// over.
				if (v < 0x100000000ll) v = v * 10 + (*q - '0');
				q++;
			}
			// A number that runs into a letter, dot or underscore is not a number: "12a" and "3.5"
			// add nothing and end the list.
			if ((*q >= 'A' && *q <= 'Z') || (*q >= 'a' && *q <= 'z') || *q == '.' || *q == '_') return;
			p = q;
			add(int32_t(negative ? -v : v));
		}
	}

	// How many blocks of each kind a lump holds, judged from the word before every "{" without a
	// full scan. Growing the arrays block by block moved tens of megabytes and touched fresh pages
	// twice over; a count taken up front lets each array be sized once. Only the capacity depends
	// on it: braces inside strings or comments make it a little high, never the result wrong.
	struct TextMapBlockCounts
	{
		unsigned things = 0, vertices = 0, lines = 0, sides = 0, sectors = 0;
	};

	TextMapBlockCounts CountTextMapBlocks(const char *text, size_t length)
	{
		TextMapBlockCounts counts;
		const char *const end = text + length;
		for (const char *p = text; p < end;)
		{
			// Jumping from brace to brace keeps this cheap, because only the few characters before
			// each brace are looked at.
			const char *brace = static_cast<const char *>(memchr(p, '{', size_t(end - p)));
			if (brace == nullptr) break;
			const char *wordEnd = brace;
			while (wordEnd > text && uint8_t(wordEnd[-1]) <= ' ')
				wordEnd--;
			const char *word = wordEnd;
			// Eight letters are enough, since the longest block name has seven. For "mylinedef"
			// the word becomes "ylinedef", which matches nothing, so the tail of a longer word is
			// not counted as a block.
			while (word > text && wordEnd - word < 8 &&
			       ((word[-1] | 0x20) >= 'a' && (word[-1] | 0x20) <= 'z'))
				word--;
			const std::string_view found(word, size_t(wordEnd - word));
			if (KeyIs(found, "linedef"))
				counts.lines++;
			else if (KeyIs(found, "sidedef"))
				counts.sides++;
			else if (KeyIs(found, "vertex"))
				counts.vertices++;
			else if (KeyIs(found, "sector"))
				counts.sectors++;
			else if (KeyIs(found, "thing"))
				counts.things++;
			p = brace + 1;
		}
		return counts;
	}

	// The world's move factor for a friction of 0..1: piecewise around the normal 0.90625, and
	// never so small that nothing could move.
	double MoveFactorOfFriction(double f)
	{
		// At the normal friction the upper formula gives (6290 * 1024 / 4352 + 568) / 65536 = 2048
		// / 65536 = 0.03125, the same move factor ReadSector starts with. At friction 0 the lower
		// formula is negative, and the floor of 1/2048 applies.
		double m = f >= 0.90625 ? ((65682 - 65536 * f) * 1024 / 4352 + 568) / 65536
		                        : ((65536 * f - 56116) * 10 / 128) / 65536;
		return m < 1.0 / 2048 ? 1.0 / 2048 : m;
	}

	// Fills `rec` with the value ReadKey left: the conversion every custom key uses.
	void ConvertUserValue(UserKey &rec, ETextMapToken kind, int64_t ival, double fval, const char *lastString)
	{
		// Every branch fills the integer, float and string fields alike, so a reader finds a
		// defined value whichever type it asks for.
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
			// The limits are tested before the cast because converting a double outside the int32
			// range is undefined. 3e9 is stored as INT32_MAX.
			rec.intValue = fval >= 2147483647.0    ? INT32_MAX
			               : fval <= -2147483648.0 ? INT32_MIN
			                                       : int32_t(fval);
			rec.floatValue = fval;
			rec.stringValue = "";
			break;
		case TMTOK_TRUE:
		case TMTOK_FALSE:
			rec.type = USERKEY_INT;
			// Booleans have no type of their own and become the integers 1 and 0.
			rec.intValue = kind == TMTOK_TRUE;
			rec.floatValue = kind == TMTOK_TRUE;
			rec.stringValue = "";
			break;
		default:
			rec.type = USERKEY_STRING;
			// Base 0 lets the text choose the radix: "0x10" gives 16 and "010" gives 8. Text that
			// does not start with a number gives 0.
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

// Reads one "key = value;" entry and returns the key. The value stays behind in valueKind,
// valueInt, valueFloat and lastString, where the Expect functions pick it up, so they must be
// called before the next ReadKey. A key with empty text means the closing brace was reached, which
// is how the block loops end.
TextMapReaderBase::Key TextMapReaderBase::ReadKey(bool allowBlock, bool *isBlock)
{
	Key key;
	if (isBlock != nullptr) *isBlock = false;
	sc.MustGetAny();
	if (sc.IsPunct('}')) return key; // empty text: the block's end
	// "true" and "false" have token kinds of their own, but are let through as key names.
	if (sc.kind != TMTOK_WORD && sc.kind != TMTOK_TRUE && sc.kind != TMTOK_FALSE)
	{
		sc.Error("Key expected");
	}
	// Hash and text are taken now, because the tokens read below replace them in the scanner.
	key.hash = sc.hash;
	key.text = sc.Text();
	// The spelling stays empty until a TMKEY case recognises the key and puts in the name used for
	// messages.
	key.spelling = "";
	if (allowBlock)
	{
		// A caller that allows blocks must pass isBlock, as it is written here without a null
		// test. Nothing past the opening brace has been read when this returns.
		sc.MustGetAny();
		if (sc.IsPunct('{'))
		{
			*isBlock = true;
			return key;
		}
		if (!sc.IsPunct('='))
			sc.Error("Expected '=' but got '%.*s' instead.", int(sc.length > 64 ? 64 : sc.length), sc.text);
	}
	else
	{
		sc.MustGetPunct('=');
	}
	// Resetting both numbers first means a value that is no number reads as 0, not as the number
	// of the previous key.
	valueInt = 0;
	valueFloat = 0;
	sc.MustGetAny();
	bool negate = false;
	if (sc.IsPunct('-') || sc.IsPunct('+'))
	{
		// The sign is a token of its own. A plus is accepted and changes nothing; a sign without a
		// number after it is reported and dropped.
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
		// A float leaves the integer at 0, while the float field is taken over for both kinds of
		// number. That is why ExpectFloat can accept an integer but ExpectInt cannot accept a
		// float.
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

// Returns the value ReadKey left as an int32. For 3.5 it prints a message and returns 0, because
// valueInt is 0 for anything but an integer.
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
		// The scanner's value is 64 bits wide, so 4294967295 arrives whole and becomes INT32_MAX
		// instead of -1.
		return valueInt > 0 ? INT32_MAX : INT32_MIN;
	}
	return int32_t(valueInt);
}

// Integers are fine here. Any other kind is reported and gives 0, the value ReadKey reset.
double TextMapReaderBase::ExpectFloat(const char *key)
{
	if (valueKind != TMTOK_INT && valueKind != TMTOK_FLOAT)
	{
		sc.Message("Floating point value expected for key '%s'", key);
	}
	return valueFloat;
}

// Only the word true gives true. A value such as 1 is reported and reads as false.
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

// Returns the index of the matching word, ignoring case. A value of another kind or an unknown
// word gives the fallback, after a message.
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

// Skips an entry whose word has already been read, in either of two forms: a block in braces or an
// assignment up to its semicolon. ReadTextMap calls it for everything at the top level that is not
// one of the five known blocks.
void TextMapReaderBase::SkipUnknown(std::string_view word)
{
	if (DeveloperLevel >= 2)
	{
		sc.Message("Ignoring unknown UDMF key \"%.*s\".", int(word.size()), word.data());
	}
	sc.MustGetAny();
	if (sc.IsPunct('{'))
	{
		// Nested braces are counted, so for "{ a { b } }" the depth goes 1, 2, 1, 0 and reading
		// stops behind the outer brace.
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
	// A bad coordinate is noted and reading goes on, so that each one in the lump gets its
	// message. ReadTextMap raises the error at the end. The limits themselves, -32768 and 32768,
	// are accepted.
	double v = ExpectFloat(key);
	if (v < -32768 || v > 32768)
	{
		sc.Message("Value %f out of range for a coordinate '%s'. Valid range is [-32768 .. 32768]", v, key);
		outOfRange = true;
	}
	return v;
}

// Passes the angle through a 32-bit turn, which rounds it to that unit and brings it into the
// range from 0 up to but not including 360.
double TextMapReader::ExpectAngle(const char *key)
{
	double v = ExpectFloat(key);
	// Far outside a turn the product would not fit the integer rounding; reduce it first.
	if (!(std::fabs(v) < 1e9)) v = std::isfinite(v) ? std::fmod(v, 360.0) : 0.0;
	// The narrowing wraps whole turns away: -90 becomes -1073741824, then 3221225472 unsigned,
	// which is 270 degrees. 360 becomes 0.
	uint32_t bam = uint32_t(uint64_t(int64_t(std::llround(v * (4294967296.0 / 360.0)))));
	return bam * (360.0 / 4294967296.0);
}

// ---- blocks ----

#define TMKEY(spell)                                                                                         \
	case TextMapKeyHash(spell):                                                                              \
		if (!KeyIs(key.text, spell)) break;                                                                  \
		key.spelling = spell;

// Pushes one vertex and one height record per block, so both arrays share the same index. That
// also holds when no height is given.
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
		// Each TMKEY case compares the text once more after the hash has matched, so a key that
		// merely shares a hash leaves the switch as unknown.
		switch (key.hash)
		{
			TMKEY("X") x = ExpectCoordinate(key.spelling);
			break;
			TMKEY("Y") y = ExpectCoordinate(key.spelling);
			break;
			TMKEY("ZFloor")
			{
				heights.zFloor = ExpectCoordinate(key.spelling);
				// The flag bits tell a height that was given as 0 from one that was not given at
				// all: 2 for the floor, 1 for the ceiling.
				heights.flags |= 2;
			}
			break;
			TMKEY("ZCeiling")
			{
				heights.zCeiling = ExpectCoordinate(key.spelling);
				heights.flags |= 1;
			}
			break;
		// An unknown key needs no skipping, as ReadKey has already consumed its value and
		// semicolon.
		default:
			break;
		}
	}
	vertex.set(x, y);
	parsedVertices.Push(vertex);
	loader->vertexData.Push(heights);
}

// Reads one thing block in three stages: the keys known by name, then the skill, class and user
// keys, then the fields that depend on several keys. The last stage waits for the end of the block
// because keys may come in any order.
void TextMapReader::ReadThing(MapThing *th)
{
	th->ClassFilter = 0;
	// No word in the style table below maps to 19, and an unknown style word leaves the field as
	// it was.
	th->RenderStyle = 19;
	const char *arg0str = "", *arg1str = "";
	const uint32_t ns = namespaceClass;
	auto in = [ns](uint32_t set) { return (ns & set) != 0; };
	sc.MustGetPunct('{');
	for (;;)
	{
		Key key = ReadKey(false, nullptr);
		if (key.text.empty()) break;
		// In this switch "continue" means the key is dealt with, and "break" hands it on to the
		// skill, class and user key tests below.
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
				// The number is looked up unsigned, while EdNum keeps the same 16 bits as a signed
				// value: 40000 is looked up as 40000 but stored as -25536.
				uint16_t ednum = uint16_t(ExpectInt(key.spelling));
				th->EdNum = int16_t(ednum);
				th->info = EditorNumberTable.CheckKey(ednum);
			}
			continue;
// A key outside its namespaces is still matched, so it is dropped without being reported as
// unknown.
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
			// Friend and Strifeally set the same bit. Where a namespace accepts both, the one
			// written later decides.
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
				// The text is also kept in a local, because whether it replaces args[0] depends on
				// the special, which may come later in the block.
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
			// Scale writes both axes, so a ScaleX or ScaleY overrides it when written after it and
			// is overwritten when written before it.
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
				// This setting belongs to the level and not to the thing, so the last thing that
				// has the key decides.
				level->lightmapSampleDistance = uint16_t(v);
			}
			continue;
			TMKEY("lm_suncolor") if (in(NS_K | NS_T))
			{
				int32_t v = ExpectInt(key.spelling);
				// The colour is packed as red, green and blue bytes: 0xFF8000 gives about 1.0,
				// 0.502 and 0. Values outside 24 bits leave the level's colour unchanged.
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
		// Skill filters are read in every namespace. The class filters below are limited to some,
		// but their keys count as known everywhere.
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
		if (in(NS_K | NS_T))
		{
			if (IsUserKey(key.text))
			{
				// User keys of all things go into one flat list. ReadTextMap remembers where each
				// thing's run starts and closes it with an empty record.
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

	// A name is stored as its negated index, so index 250 becomes -250 and cannot be mistaken for
	// a positive script number. It replaces any number given for the same argument.
	if (*arg0str != 0 && TakesScriptName(th->special)) th->args[0] = -FName(arg0str).GetIndex();
	if (*arg1str != 0 && TakesClassName(th->special)) th->args[1] = -FName(arg1str).GetIndex();
	if (namespaceClass == TMNS_KORVATRANSLATED)
	{
		if (th->special != 0 && level->translator != nullptr)
		{
			// The line translator works on lines, so the thing's special and first argument go
			// through a scratch line and the result is copied back. Without a translator the
			// values stay as read.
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
		// In the other translated namespaces a thing carries no special, so the special and all
		// its arguments are cleared.
		th->special = 0;
		memset(th->args, 0, sizeof(th->args));
	}
	// This thing describes the sun and turns on the level's lightmaps. Angle and pitch become a
	// direction vector: both 0 gives (-1, 0, 0), and a pitch of 90 degrees gives (0, 0, 1). It is
	// done here because both keys must have been read.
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

// Keeps one record per name for an element, so a repeated key overwrites the earlier value. The
// user keys of things are appended without this check.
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

// Decides what happens to a key no switch knew: "comment" is ignored, a "user_" key is stored in
// the two Korva namespaces, and any other key gets a debug message.
void TextMapReader::UnknownElementKey(const Key &key, const char *block, int kind, int number)
{
	if (KeyIs(key.text, "comment")) return;
	if (!IsUserKey(key.text))
	{
		DebugPrintf(2, "Unknown UDMF %s key %.*s\n", block, int(key.text.size()), key.text.data());
	}
	else if (namespaceClass & (NS_K | NS_T))
	{
		StoreUserKey(key, kind, number);
	}
}

void TextMapReader::AddMoreIds(const char *text, int kind, int number)
{
	ReadIdList(text,
	           [&](int32_t id)
	           {
		           // An id of 0 is not registered, so "0 5" adds 5 alone.
		           if (id == 0) return;
		           if (kind == USERKEYS_LINES)
			           level->tags.AddLineID(number, id);
		           else
			           level->tags.AddSectorTag(number, id);
	           });
}

// Reads one line block. Vertices and sides may appear later in the lump than the lines using them,
// so their numbers go into a ParsedLineRefs record, and ProcessLines turns them into pointers once
// everything is read.
void TextMapReader::ReadLinedef(Line *ld, int number)
{
	ParsedLineRefs refs;
	ld->alpha = 1.0;
	ld->portalindex = -1;
	ld->portaltransferred = -1;
	ld->linenum = number;
	// These level-wide defaults are set before the keys are read, so that a key with the value
	// false can still take one away from a single line.
	if (level->flags2 & LEVELFLAG2_CLIPMIDTEX) ld->flags |= ML_CLIP_MIDTEX;
	if (level->flags2 & LEVELFLAG2_WRAPMIDTEX) ld->flags |= ML_WRAP_MIDTEX;
	if (level->flags2 & LEVELFLAG2_CHECKSWITCHRANGE) ld->flags |= ML_CHECKSWITCHRANGE;
	// These three only take effect after the loop, where the line's alpha and activation are
	// final.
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
			// Side numbers are stored plus one, so 0 stands for no side: sidedef 0 is kept as 1,
			// and -1 becomes 0. Adding in 64 bits keeps INT32_MAX from overflowing.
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
				// The id is registered under the line's number in the lump, the same number
				// AddMoreIds uses below.
				level->tags.AddLineID(number, ExpectInt(key.spelling));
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
			// This flag lives in flags2, so the FLAG macro, which writes to flags, cannot be used.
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
	continue
			ACT("Anycross", KTV, 0x80);
			ACT("DamageSpecial", KTV, 0x800);
			ACT("DeathSpecial", KTV, 0x1000);
#undef ACT
			TMKEY("lm_sampledist") if (in(NS_K | NS_T))
			{
				uint16_t v = uint16_t(ExpectInt(key.spelling));
				// Only tiers still at 0 are filled, so a key for one tier wins wherever it stands.
				// A top value of 8 and a general value of 16 end as 8, 16, 16 in either order.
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
			// Stays null unless one of the keys below matches; the key then falls through to the
			// unknown-key handling.
			uint32_t *target = nullptr;
			uint32_t bit = 0;
			switch (key.hash)
			{
// The macro records just the target field and bit, so the boolean is read in one place below.
// Repeatspecial goes to the line's flags and the others to its activation.
#define ACT(spell, field, b)                                                                                 \
	TMKEY(spell) target = &ld->field;                                                                        \
	bit = b;                                                                                                 \
	break
				ACT("Repeatspecial", flags, ML_REPEAT_SPECIAL);
				ACT("Playercross", activation, 0x1);
				ACT("Playeruse", activation, 0x2);
				ACT("Monstercross", activation, 0x4);
				ACT("Impact", activation, 0x8);
				ACT("Playerpush", activation, 0x10);
				ACT("Missilecross", activation, 0x20);
				ACT("Monsteruse", activation, 0x100);
				ACT("Monsterpush", activation, 0x200);
				ACT("Playeruseback", activation, 0x400);
				ACT("Walking", activation, 0x2000);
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

	// Needs the whole block to have been read, as the string was only remembered in the loop.
	AddMoreIds(moreids, USERKEYS_LINES, number);
	if (isTranslated && level->translator != nullptr)
	{
		// In a translated namespace the special is a number from the older format and args[0]
		// serves as its tag. The translator turns the two into the special, arguments and
		// activation used from here on.
		DoomLineRecord rec;
		rec.special = uint16_t(ld->special);
		rec.tag = int16_t(ld->args[0]);
		const uint32_t keyFlags = ld->flags;
		level->TranslateLineDef(ld, &rec);
		// The flags set by keys are restored after the translation, and just three bits are taken
		// from the translator's result. Without this the translator's flags would replace what the
		// map said.
		ld->flags = keyFlags | (ld->flags & (ML_REPEAT_SPECIAL | ML_MONSTERSCANACTIVATE | ML_FIRSTSIDEONLY));
	}
	// Bit 0x2 is the one Playeruse sets. Passuse exchanges it for 0x40, and this has to follow the
	// translation, which may be what set the activation.
	if (passuse && (ld->activation & 0x2))
	{
		ld->activation = (ld->activation & ~0x2u) | 0x40;
	}
	// An alpha other than 1.0 wins over both keys, and translucent wins over transparent when both
	// are set.
	if (translucent && ld->alpha == 1.0)
		ld->alpha = 0.75;
	else if (transparent && ld->alpha == 1.0)
		ld->alpha = 0.25;
	// A line without a front side gets sidedef 0, stored as 1 because of the offset by one.
	if (refs.side[0] == 0)
	{
		refs.side[0] = 1;
		Printf("Line %d has no first side.\n", number);
	}
	// Names are put in after the translation, because that can change the special which decides
	// whether a name is accepted.
	if (*arg0str != 0 && TakesScriptName(ld->special)) ld->args[0] = -FName(arg0str).GetIndex();
	if (*arg1str != 0 && TakesClassName(ld->special)) ld->args[1] = -FName(arg1str).GetIndex();
	if ((ld->flags & ML_3DMIDTEX_IMPASS) && !(ld->flags & ML_3DMIDTEX))
	{
		Printf("Line %d has midtex3dimpassible without midtex3d.\n", number);
	}
	// One record is pushed per line, which keeps this array in step with parsedLines.
	parsedLineRefs.Push(refs);
}

// Reads one side block. The sector number goes to parsedSideSectors and the texture names are kept
// as text; ProcessLines resolves both when it makes the level's sides.
void TextMapReader::ReadSidedef(Side *sd, const char *names[3], int number)
{
	sd->UDMFIndex = number;
	int32_t sector = 0;
	double baseX = 0, baseY = 0;
	double scroll[3][2] = {}, wholeScroll[2] = {};
	// A texture that is not given gets the name "-". Only pointers are stored, and ProcessLines
	// reads them after the whole lump is scanned, so the scanner's strings have to live until
	// then.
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
			// The general offsets are held back and added to all three parts after the loop.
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
		if (in(KTV))
		{
			switch (key.hash)
			{
// Expands to three cases, one each for top, middle and bottom, with part and which set to match.
// The middle suffix is a parameter because skew spells it "_middle" where the others use "_mid".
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
				// A scale of 0 is replaced by 1.0, so no part is left with a zero scale.
				PARTS("scalex", "_mid", part.xScale = ExpectFloat(key.spelling);
				      if (part.xScale == 0) part.xScale = 1.0);
				PARTS("scaley", "_mid", part.yScale = ExpectFloat(key.spelling);
				      if (part.yScale == 0) part.yScale = 1.0);
				PARTS("light", "_mid", sd->TierLights[which] = int16_t(ExpectInt(key.spelling)));
				// The bits for middle and bottom come from shifting the top bit by 1 and 2, so the
				// three constants must stay next to each other in this order.
				PARTS(
				    "lightabsolute", "_mid",
				    SetBit16(sd->Flags, uint16_t(WALLF_ABSLIGHTING_TOP << which), ExpectBool(key.spelling)));
				PARTS("nogradient", "_mid", SetBit16(part.flags, 1, ExpectBool(key.spelling)));
				PARTS("flipgradient", "_mid", SetBit16(part.flags, 2, ExpectBool(key.spelling)));
				PARTS("clampgradient", "_mid", SetBit16(part.flags, 4, ExpectBool(key.spelling)));
				// The side's flag is set as soon as one part has its own colours. Turning a part
				// off clears just that part's bit, since another part may still need the side's
				// flag.
				PARTS("useowncolors", "_mid", bool on = ExpectBool(key.spelling); SetBit16(part.flags, 8, on);
				      if (on) sd->Flags |= WALLF_EXTCOLOR);
				// The top byte is forced to full, so 0x336699 is stored as 0xFF336699. Giving a
				// colour also switches on the part's own colours, without a separate useowncolors
				// key.
				PARTS("uppercolor", "_mid", part.upperColor = uint32_t(ExpectInt(key.spelling)) | 0xFF000000u;
				      part.flags |= 8; sd->Flags |= WALLF_EXTCOLOR);
				PARTS("lowercolor", "_mid", part.lowerColor = uint32_t(ExpectInt(key.spelling)) | 0xFF000000u;
				      part.flags |= 8; sd->Flags |= WALLF_EXTCOLOR);
				PARTS("useowncoloradd", "_mid", bool on = ExpectBool(key.spelling);
				      SetBit16(part.flags, 0x10, on); if (on) sd->Flags |= WALLF_EXTCOLOR);
				PARTS("coloradd", "_mid", part.additiveColor = uint32_t(ExpectInt(key.spelling)));
				// Seam: colorization names resolve through the GLDEFS definitions once they exist;
				// until then no definition is known and the record stays clear.
				PARTS("colorization", "_mid", (void)ExpectString(key.spelling));
				PARTS("skew", "_middle", part.skew = uint8_t(ExpectInt(key.spelling)));
#undef PARTS
				// Has a field apart from the three tier lights above, so a side can carry both.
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
				// The general scroll speeds are stored apart from the ones per part, because they
				// apply just to parts without a speed of their own.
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
					// As on lines, the general distance fills the parts that are still 0 and
					// leaves a specific one alone.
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

	for (auto &part : sd->textures)
	{
		// Adding comes last so that key order does not matter: offsetx 16 with offsetx_top 4 gives
		// 20 for the top and 16 for the other two parts.
		part.xOffset += baseX;
		part.yOffset += baseY;
	}
	// One bit per part: 1 top, 2 middle, 4 bottom. A part with its own scroll gets its own request
	// and leaves the mask.
	int remaining = 7;
	for (int i = 0; i < 3; i++)
	{
		if (scroll[i][0] != 0 || scroll[i][1] != 0)
		{
			sideScrollRequests.Push({1 << i, number, scroll[i][0], scroll[i][1], 0});
			remaining &= ~(1 << i);
		}
	}
	// The general scroll covers what is left in the mask. If the top has its own speed, this
	// request carries 6 for middle and bottom; if all three have one, none is made.
	if ((wholeScroll[0] != 0 || wholeScroll[1] != 0) && remaining != 0)
	{
		sideScrollRequests.Push({remaining, number, wholeScroll[0], wholeScroll[1], 0});
	}
	parsedSideSectors.Push(sector);
}

// A plane's render style word: "translucent" clears the additive flag, `additive` sets it, and
// other words are reported under `key` (or ignored without one).
void TextMapReader::PlaneStyle(SectorPlanePart &plane, const char *word, const char *additive,
                               const char *key)
{
	if (strcasecmp(word, "translucent") == 0)
		plane.Flags &= ~4u;
	else if (strcasecmp(word, additive) == 0)
		plane.Flags |= 4;
	else if (key != nullptr)
		sc.Message("Unknown value \"%s\" for '%s'\n", word, key);
}

// Reads one sector block. Defaults are set first, then the keys are read by one switch for every
// namespace and a second for the extended ones. Values that depend on several keys, such as
// planes, fog and friction, wait in locals until the block has ended.
void TextMapReader::ReadSector(Sector *sec, int number)
{
	sec->planes[SECTOR_FLOOR] = SectorPlanePart();
	sec->planes[SECTOR_CEILING] = SectorPlanePart();
	sec->Level = level;
	sec->lightlevel = 160;
	sec->sectornum = number;
	sec->damageinterval = 32;
	sec->seqType = (level->flags & LEVELFLAG_NOAUTOSEQUENCES) ? 0 : -1;
	sec->prevsec = sec->nextsec = -1;
	sec->terrainnum[0] = sec->terrainnum[1] = -1;
	sec->rendererIndex = -1;
	for (auto &c : sec->SpecialColors)
		c = 0xFFFFFFFFu;
	for (auto &c : sec->AdditiveColors)
		c = 0;
	// The default depends on the namespace, which must therefore be known before the first sector.
	// The Dropactors key can still change the bit.
	sec->Flags = floorDrop ? uint32_t(SECF_FLOORDROP) : 0u;
	sec->ZoneNumber = 0xFFFF;
	sec->gravity = 1.0;
	sec->friction = 0.90625;
	sec->movefactor = 0.03125;

	double scrollCeil[2] = {}, scrollFloor[2] = {};
	int scrollCeilType = 0, scrollFloorType = 0;
	double thrust[2] = {};
	int thrustGroup = 0, thrustLocation = 0;
	// -1 stands for "not given", so a key that sets exactly -1 has no effect either.
	double friction = -1, movefactor = -1;
	double fplane[4] = {}, cplane[4] = {};
	int fgiven = 0, cgiven = 0;
	// These are 64 bits wide so that -1 can mean "not given": a colour is cast to uint32_t first
	// and so is never negative here.
	int64_t lightcolor = -1, fadecolor = -1, desaturation = -1, fogdensity = -1;
	const char *moreids = "";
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
			TMKEY("Id") level->tags.AddSectorTag(number, ExpectInt(key.spelling));
			continue;
			TMKEY("Special")
			{
				// In a translated namespace the number goes through the translator, if there is
				// one. In the Hexen namespace an unknown special becomes 0.
				sec->special = int16_t(ExpectInt(key.spelling));
				if (isTranslated)
				{
					if (level->translator != nullptr)
						sec->special = level->TranslateSectorSpecial(sec->special);
				}
				else if (hexenNamespace && !IsHexenSectorSpecial(unsigned(sec->special)))
				{
					sec->special = 0;
				}
			}
			continue;
			// The height goes into the plane's texture height. The plane itself is built after the
			// loop, which reads this height back.
			TMKEY("Heightfloor") sec->SetPlaneTexZ(SECTOR_FLOOR, ExpectCoordinate(key.spelling));
			continue;
			TMKEY("Heightceiling") sec->SetPlaneTexZ(SECTOR_CEILING, ExpectCoordinate(key.spelling));
			continue;
			TMKEY("Lightlevel")
			{
				int32_t v = ExpectInt(key.spelling);
				// The light level is held within int16 instead of wrapping: 40000 becomes 32767.
				sec->lightlevel = int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
			}
			continue;
			TMKEY("Texturefloor")
			loader->SetSectorTexture(sec, number, SECTOR_FLOOR, ExpectString(key.spelling), missingTextures,
			                         false);
			continue;
			TMKEY("Textureceiling")
			loader->SetSectorTexture(sec, number, SECTOR_CEILING, ExpectString(key.spelling), missingTextures,
			                         false);
			continue;
		default:
			break;
		}
		// Outside the extended namespaces a key not handled above is dropped here without a
		// message.
		if (!in(KTV)) continue;
		auto &fl = sec->planes[SECTOR_FLOOR];
		auto &cl = sec->planes[SECTOR_CEILING];
		switch (key.hash)
		{
			TMKEY("Xpanningfloor") fl.xoffs = ExpectFloat(key.spelling);
			continue;
			TMKEY("Ypanningfloor") fl.yoffs = ExpectFloat(key.spelling);
			continue;
			TMKEY("Xpanningceiling") cl.xoffs = ExpectFloat(key.spelling);
			continue;
			TMKEY("Ypanningceiling") cl.yoffs = ExpectFloat(key.spelling);
			continue;
			TMKEY("Xscalefloor") fl.xscale = ExpectFloat(key.spelling);
			continue;
			TMKEY("Yscalefloor") fl.yscale = ExpectFloat(key.spelling);
			continue;
			TMKEY("Xscaleceiling") cl.xscale = ExpectFloat(key.spelling);
			continue;
			TMKEY("Yscaleceiling") cl.yscale = ExpectFloat(key.spelling);
			continue;
			TMKEY("Rotationfloor") fl.angle = ExpectAngle(key.spelling);
			continue;
			TMKEY("Rotationceiling") cl.angle = ExpectAngle(key.spelling);
			continue;
			TMKEY("Lightfloor") fl.Light = ExpectInt(key.spelling);
			continue;
			TMKEY("Lightceiling") cl.Light = ExpectInt(key.spelling);
			continue;
			TMKEY("Lightfloorabsolute") SetBit(fl.Flags, 1, ExpectBool(key.spelling));
			continue;
			TMKEY("Lightceilingabsolute") SetBit(cl.Flags, 1, ExpectBool(key.spelling));
			continue;
			TMKEY("Alphafloor") fl.alpha = ExpectFloat(key.spelling);
			continue;
			TMKEY("Alphaceiling") cl.alpha = ExpectFloat(key.spelling);
			continue;
			TMKEY("Renderstylefloor") PlaneStyle(fl, ExpectString(key.spelling), "add", "renderstylefloor");
			continue;
			TMKEY("Renderstyleceiling")
			PlaneStyle(cl, ExpectString(key.spelling), "add", "renderstyleceiling");
			continue;
// All eight keys write the Flags of their own plane, each pair using the same bit for floor and
// ceiling.
#define PFLAG(spell, plane, bit)                                                                             \
	TMKEY(spell) SetBit(plane.Flags, bit, ExpectBool(key.spelling));                                         \
	continue
			PFLAG("portal_floor_blocksound", fl, 0x20);
			PFLAG("portal_ceil_blocksound", cl, 0x20);
			PFLAG("portal_floor_disabled", fl, 0x40);
			PFLAG("portal_ceil_disabled", cl, 0x40);
			PFLAG("portal_floor_nopass", fl, 0x10);
			PFLAG("portal_ceil_nopass", cl, 0x10);
			PFLAG("portal_floor_norender", fl, 0x8);
			PFLAG("portal_ceil_norender", cl, 0x8);
#undef PFLAG
			// The null name makes PlaneStyle ignore unknown words, whereas the two render style
			// keys above report them.
			TMKEY("portal_floor_overlaytype") PlaneStyle(fl, ExpectString(key.spelling), "additive", nullptr);
			continue;
			TMKEY("portal_ceil_overlaytype") PlaneStyle(cl, ExpectString(key.spelling), "additive", nullptr);
			continue;
			TMKEY("floorglowcolor") fl.GlowColor = uint32_t(ExpectInt(key.spelling));
			continue;
			TMKEY("ceilingglowcolor") cl.GlowColor = uint32_t(ExpectInt(key.spelling));
			continue;
			TMKEY("floorglowheight") fl.GlowHeight = float(ExpectFloat(key.spelling));
			continue;
			TMKEY("ceilingglowheight") cl.GlowHeight = float(ExpectFloat(key.spelling));
			continue;
			// Seam: colorization definitions (GLDEFS), sky textures, terrains and colormaps are
			// looked up by their owners once they exist; the values are read and checked here.
			TMKEY("colorization_floor")(void) ExpectString(key.spelling);
			continue;
			TMKEY("colorization_ceiling")(void) ExpectString(key.spelling);
			continue;
			TMKEY("skyfloor")(void) ExpectString(key.spelling);
			continue;
			TMKEY("skyfloor2")(void) ExpectString(key.spelling);
			continue;
			TMKEY("skyceiling")(void) ExpectString(key.spelling);
			continue;
			TMKEY("skyceiling2")(void) ExpectString(key.spelling);
			continue;
			TMKEY("lm_sampledist_floor")
			if (in(NS_K | NS_T)) fl.LightmapSampleDistance = uint16_t(ExpectInt(key.spelling));
			continue;
			TMKEY("lm_sampledist_ceiling")
			if (in(NS_K | NS_T)) cl.LightmapSampleDistance = uint16_t(ExpectInt(key.spelling));
			continue;
// The top byte is forced to full here as well. No key sets index 3 of AdditiveColors, so that
// entry keeps its 0.
#define COLOR(spell, array, n)                                                                               \
	TMKEY(spell) sec->array[n] = uint32_t(ExpectInt(key.spelling)) | 0xFF000000u;                            \
	continue
			COLOR("Color_Floor", SpecialColors, 0);
			COLOR("Color_Ceiling", SpecialColors, 1);
			COLOR("Color_Walltop", SpecialColors, 2);
			COLOR("Color_Wallbottom", SpecialColors, 3);
			COLOR("Color_Sprites", SpecialColors, 4);
			COLOR("ColorAdd_Floor", AdditiveColors, 0);
			COLOR("ColorAdd_Ceiling", AdditiveColors, 1);
			COLOR("ColorAdd_Walls", AdditiveColors, 2);
			COLOR("ColorAdd_Sprites", AdditiveColors, 4);
#undef COLOR
			TMKEY("Lightcolor") lightcolor = uint32_t(ExpectInt(key.spelling));
			continue;
			TMKEY("Fadecolor") fadecolor = uint32_t(ExpectInt(key.spelling));
			continue;
			TMKEY("Desaturation")
			{
				// The tiny addend keeps a product that falls just below a whole number from being
				// cut down by one; 0.5 gives 127. The limits keep the conversion to an integer
				// defined, and the final range of 0 to 255 is applied after the loop.
				double v = ExpectFloat(key.spelling) * 255 + 1.1920928955078125e-7;
				desaturation = v >= 1e9 ? int64_t(1e9) : v <= -1e9 ? int64_t(-1e9) : int64_t(v);
			}
			continue;
			TMKEY("fogdensity") fogdensity = ExpectInt(key.spelling);
			continue;
			TMKEY("colormap")(void) ExpectString(key.spelling);
			continue;
#define SFLAG(spell, field, bit)                                                                             \
	TMKEY(spell) SetBit(sec->field, bit, ExpectBool(key.spelling));                                          \
	continue
			SFLAG("Silent", Flags, SECF_SILENT);
			SFLAG("Nofallingdamage", Flags, SECF_NOFALLINGDAMAGE);
			SFLAG("Dropactors", Flags, SECF_FLOORDROP);
			SFLAG("NoRespawn", Flags, SECF_NORESPAWN);
			SFLAG("Noattack", Flags, SECF_NOATTACK);
			SFLAG("damageterraineffect", Flags, SF_DAMAGETERRAIN);
			SFLAG("damagehazard", Flags, SF_DAMAGEHAZARD);
#undef SFLAG
			// This key can switch the bit on but not off, unlike the flags above.
			TMKEY("lm_dynamic") if (ExpectBool(key.spelling)) sec->Flags |= SF_LMDYNAMIC;
			continue;
#define MFLAG(spell, bit)                                                                                    \
	TMKEY(spell)                                                                                             \
	sec->MoreFlags = uint16_t(ExpectBool(key.spelling) ? sec->MoreFlags | bit : sec->MoreFlags & ~bit);      \
	continue
			MFLAG("NoSkyWalls", SMF_NOSKYWALLS);
			MFLAG("Waterzone", SMF_WATERZONE);
			MFLAG("hidden", SMF_HIDDEN);
#undef MFLAG
			TMKEY("Gravity") sec->gravity = ExpectFloat(key.spelling);
			continue;
			TMKEY("SoundSequence")
			{
				sec->SeqName = FName(ExpectString(key.spelling));
				// Also replaces the 0 that the level flag may have put there at the start, so the
				// named sequence is not combined with a sequence number.
				sec->seqType = -1;
			}
			continue;
			TMKEY("damageamount") sec->damageamount = ExpectInt(key.spelling);
			continue;
			TMKEY("damagetype") sec->damagetype = FName(ExpectString(key.spelling));
			continue;
			TMKEY("damageinterval")
			{
				int16_t v = int16_t(ExpectInt(key.spelling));
				// An interval below 1 is raised to 1.
				sec->damageinterval = v < 1 ? int16_t(1) : v;
			}
			continue;
			TMKEY("leakiness") sec->leakydamage = int16_t(ExpectInt(key.spelling));
			continue;
			TMKEY("floorterrain")(void) ExpectString(key.spelling);
			continue;
			TMKEY("ceilingterrain")(void) ExpectString(key.spelling);
			continue;
			TMKEY("floor_reflect") sec->reflect[SECTOR_FLOOR] = float(ExpectFloat(key.spelling));
			continue;
			TMKEY("ceiling_reflect") sec->reflect[SECTOR_CEILING] = float(ExpectFloat(key.spelling));
			continue;
			TMKEY("HealthFloor") sec->healthfloor = ExpectInt(key.spelling);
			continue;
			TMKEY("HealthCeiling") sec->healthceiling = ExpectInt(key.spelling);
			continue;
			TMKEY("Health3D") sec->health3d = ExpectInt(key.spelling);
			continue;
			TMKEY("HealthFloorGroup") sec->healthfloorgroup = ExpectInt(key.spelling);
			continue;
			TMKEY("HealthCeilingGroup") sec->healthceilinggroup = ExpectInt(key.spelling);
			continue;
			TMKEY("Health3DGroup") sec->health3dgroup = ExpectInt(key.spelling);
			continue;
			TMKEY("MoreIds") moreids = ExpectString(key.spelling);
			continue;
			// These four keys are scaled by 0.3125, so 8 becomes 2.5, while xscrollceiling and its
			// relatives below write the same variables unscaled. If both forms occur, the later
			// one counts.
			TMKEY("scroll_ceil_x") scrollCeil[0] = ExpectFloat(key.spelling) * 0.3125;
			continue;
			TMKEY("scroll_ceil_y") scrollCeil[1] = ExpectFloat(key.spelling) * 0.3125;
			continue;
			TMKEY("scroll_floor_x") scrollFloor[0] = ExpectFloat(key.spelling) * 0.3125;
			continue;
			TMKEY("scroll_floor_y") scrollFloor[1] = ExpectFloat(key.spelling) * 0.3125;
			continue;
			// "physical" gives type 0xE and any other word gives 0. The type decides after the
			// loop whether a scroll request is made at all.
			TMKEY("scroll_ceil_type")
			scrollCeilType = strcasecmp(ExpectString(key.spelling), "physical") == 0 ? 0xE : 0;
			continue;
			TMKEY("scroll_floor_type")
			scrollFloorType = strcasecmp(ExpectString(key.spelling), "physical") == 0 ? 0xE : 0;
			continue;
			TMKEY("xscrollceiling") scrollCeil[0] = ExpectFloat(key.spelling);
			continue;
			TMKEY("yscrollceiling") scrollCeil[1] = ExpectFloat(key.spelling);
			continue;
			TMKEY("xscrollfloor") scrollFloor[0] = ExpectFloat(key.spelling);
			continue;
			TMKEY("yscrollfloor") scrollFloor[1] = ExpectFloat(key.spelling);
			continue;
			TMKEY("scrollceilingmode") scrollCeilType = ExpectInt(key.spelling);
			continue;
			TMKEY("scrollfloormode") scrollFloorType = ExpectInt(key.spelling);
			continue;
			TMKEY("xthrust") thrust[0] = ExpectFloat(key.spelling);
			continue;
			TMKEY("ythrust") thrust[1] = ExpectFloat(key.spelling);
			continue;
			TMKEY("thrustgroup") thrustGroup = ExpectInt(key.spelling);
			continue;
			TMKEY("thrustlocation") thrustLocation = ExpectInt(key.spelling);
			continue;
			TMKEY("frictionfactor") friction = ExpectFloat(key.spelling);
			continue;
			TMKEY("movefactor") movefactor = ExpectFloat(key.spelling);
			continue;
// Besides storing the coefficient, each key sets its own bit, so the value 15 shows that all four
// were given.
#define PLANE(spell, array, given, n)                                                                        \
	TMKEY(spell)                                                                                             \
	{                                                                                                        \
		array[n] = ExpectFloat(key.spelling);                                                                \
		given |= 1 << n;                                                                                     \
	}                                                                                                        \
	continue
			PLANE("floorplane_a", fplane, fgiven, 0);
			PLANE("floorplane_b", fplane, fgiven, 1);
			PLANE("floorplane_c", fplane, fgiven, 2);
			PLANE("floorplane_d", fplane, fgiven, 3);
			PLANE("ceilingplane_a", cplane, cgiven, 0);
			PLANE("ceilingplane_b", cplane, cgiven, 1);
			PLANE("ceilingplane_c", cplane, cgiven, 2);
			PLANE("ceilingplane_d", cplane, cgiven, 3);
#undef PLANE
		default:
			break;
		}
		// Reached only in the extended namespaces, because the other ones left the loop body
		// before the second switch.
		UnknownElementKey(key, "sector", USERKEYS_SECTORS, number);
	}

	AddMoreIds(moreids, USERKEYS_SECTORS, number);
	// Without a damage amount the other damage settings mean nothing, so the flag bits, type and
	// interval are all reset. This includes the default interval of 32 and the bits set by the
	// damage keys.
	if (sec->damageamount == 0)
	{
		sec->Flags &= ~(0x80u | 0x100u | 0x200u | 0x400u);
		sec->damagetype = NAME_None;
		sec->damageinterval = 0;
	}
	// The type alone decides: speeds with type 0 make no request. The first number in the request
	// is 1 for the ceiling and 0 for the floor.
	if (scrollCeilType != 0)
		sectorScrollRequests.Push({1, number, scrollCeil[0], scrollCeil[1], scrollCeilType});
	if (scrollFloorType != 0)
		sectorScrollRequests.Push({0, number, scrollFloor[0], scrollFloor[1], scrollFloorType});
	// A thrust on either axis is enough for a request; the group and location alone are not.
	if (thrust[0] != 0 || thrust[1] != 0)
		thrustRequests.Push({thrustLocation, number, thrust[0], thrust[1], thrustGroup});

	// A plane given by its equation keeps d as written; a degenerate (zero) normal or one lying
	// in the map plane cannot give a height, so such a plane stays flat at its texture height.
	auto setPlane = [&](Secplane &plane, const double *abcd, int given, int ceiling, const char *which)
	{
		// Three coefficients or fewer are treated as no equation, and the plane is laid flat.
		if (given == 15)
		{
			// The normal is scaled to length 1. For (0, 3, 4) the length is 5, so the normal is
			// (0, 0.6, 0.8) and negiC is -1 / 0.8 = -1.25. A zero length gives s = 0, which fails
			// the test below instead of dividing by zero.
			double len = det_sqrt(abcd[0] * abcd[0] + abcd[1] * abcd[1] + abcd[2] * abcd[2]);
			double s = len != 0 ? 1 / len : 0;
			if (abcd[2] * s != 0)
			{
				plane.normal = {abcd[0] * s, abcd[1] * s, abcd[2] * s};
				plane.D = abcd[3];
				plane.negiC = -1 / (abcd[2] * s);
				return;
			}
			Printf("Sector %d has a vertical %s plane; it is left flat.\n", number, which);
		}
		plane.SetAtHeight(sec->GetPlaneTexZ(ceiling), ceiling);
	};
	// Both calls come after the loop, because the heights and coefficients can be written in any
	// order.
	setPlane(sec->floorplane, fplane, fgiven, SECTOR_FLOOR, "floor");
	setPlane(sec->ceilingplane, cplane, cgiven, SECTOR_CEILING, "ceiling");
	// A sector without a light colour gets white; from a given one the low 24 bits are kept.
	sec->Colormap.LightColor = lightcolor >= 0 ? uint32_t(lightcolor) & 0xFFFFFFu : 0xFFFFFFu;
	// A fade colour given in the sector wins over the level's, even when it is 0.
	if (fadecolor >= 0)
	{
		sec->Colormap.FadeColor = uint32_t(fadecolor) & 0xFFFFFFu;
	}
	else
	{
		// Outdoor sectors fade to the map's outside fog, the rest to its fade colour.
		const LevelInfo *info = level->info;
		// 0xFF000000 stands for "no outside fog", and is also used when the level has no info
		// record.
		const uint32_t outsidefog = info != nullptr ? info->outsidefog : 0xFF000000u;
		// A sector is outdoors when its ceiling shows the sky or the low byte of its special is
		// 87. Both were read in the loop, so this cannot be decided earlier.
		const bool outdoors = sec->GetTexture(SECTOR_CEILING).GetIndex() == TextureService->SkyFlat() ||
		                      (sec->special & 0xff) == 87;
		sec->Colormap.FadeColor = (outsidefog != 0xFF000000u && outdoors ? outsidefog
		                           : info != nullptr                     ? info->fadecolor
		                                                                 : 0) &
		                          0xFFFFFFu;
	}
	if (lightcolor != -1 || fadecolor != -1 || desaturation != -1 || fogdensity != -1)
	{
		// A missing desaturation is still -1 and becomes 0 through the lower limit.
		sec->Colormap.Desaturation = uint8_t(desaturation < 0 ? 0 : desaturation > 255 ? 255 : desaturation);
		int64_t fog = fogdensity < 0 ? 0 : fogdensity > 512 ? 512 : fogdensity;
		// Fog is held at 512 and then halved, so the stored value is at most 256; a fog density of
		// 300 is stored as 150.
		sec->Colormap.FogDensity = uint16_t(fog >> 1);
	}
	if (friction != -1)
	{
		// Friction is limited to the range 0 to 1 before the move factor is worked out from it.
		double f = friction < 0 ? 0 : friction > 1 ? 1 : friction;
		sec->friction = f;
		sec->movefactor = MoveFactorOfFriction(f);
		sec->Flags |= SF_FRICTION;
	}
	// Comes after the friction, so a move factor given in the map replaces the derived one. It is
	// kept at 1/2048 or more.
	if (movefactor != -1) sec->movefactor = movefactor > 1.0 / 2048 ? movefactor : 1.0 / 2048;
}

// ---- the lump ----

void TextMapReader::ReadTextMap(const char *text, size_t length, const char *scriptName)
{
	// The path through the lump: take the namespace, read each block into the parsed arrays, check
	// that nothing essential is missing, move the vertices and sectors into the level, and let
	// ProcessLines connect lines and sides. The blocks may come in any order, since numbers are
	// resolved at the end.
	sc.Open(text, length, scriptName);
	// SetGameDefaults relies on this value: it sets the flag to false for Hexen and leaves it
	// alone for the other games.
	isTranslated = true;
	floorDrop = false;
	const TextMapBlockCounts counts = CountTextMapBlocks(text, length);
	// Arrays that share an index get the same capacity, taken from the count of the block kind
	// that fills them.
	parsedVertices.Grow(counts.vertices);
	loader->vertexData.Grow(counts.vertices);
	loader->mapThings.Grow(counts.things);
	parsedLines.Grow(counts.lines);
	parsedLineRefs.Grow(counts.lines);
	loader->lineMap.Grow(counts.lines);
	parsedSides.Grow(counts.sides);
	sideTextureNames.Grow(counts.sides);
	parsedSideSectors.Grow(counts.sides);
	parsedSectors.Grow(counts.sectors);

	bool more = sc.Next();
	// The namespace has to be the first thing in the lump, because it decides which keys the
	// blocks accept. Anywhere else the word is skipped as unknown.
	if (more && sc.kind == TMTOK_WORD && sc.WordIs("namespace"))
	{
		sc.MustGetPunct('=');
		sc.MustGetAny();
		if (sc.kind != TMTOK_STRING) sc.Error("String value expected for key 'namespace'");
		namespaceName = FName(sc.text);
		SetNamespace(sc.text);
		sc.MustGetPunct(';');
		more = sc.Next();
	}
	else
	{
		Printf("Map does not define a namespace.\n");
		SetGameDefaults(nullptr);
	}

	for (; more; more = sc.Next())
	{
		if (sc.kind == TMTOK_WORD)
		{
			switch (sc.hash)
			{
			case TextMapKeyHash("thing"):
				if (!sc.WordIs("thing")) break;
				{
					// Remembering the size before the call shows afterwards whether the thing
					// added user keys, and where they begin.
					unsigned before = loader->thingUserData.Size();
					// This reference points into the array, so mapThings must not grow while
					// ReadThing is working on it.
					MapThing &th = loader->mapThings[loader->mapThings.Reserve(1)];
					ReadThing(&th);
					if (loader->thingUserData.Size() > before)
					{
						// Things without user keys get no entry. The empty record pushed next
						// marks where this thing's keys end.
						loader->thingUserDataIndex.Insert(loader->mapThings.Size() - 1, int32_t(before));
						loader->thingUserData.Push(UserKey());
					}
				}
				continue;
			case TextMapKeyHash("linedef"):
				if (!sc.WordIs("linedef")) break;
				{
					// The position in the array is the line's number in the lump, and ids and user
					// keys are stored under it.
					unsigned n = parsedLines.Reserve(1);
					ReadLinedef(&parsedLines[n], int(n));
				}
				continue;
			case TextMapKeyHash("sidedef"):
				if (!sc.WordIs("sidedef")) break;
				{
					// The texture names grow together with the sides, and ReadSidedef pushes the
					// sector number, so all three arrays share one index.
					unsigned n = parsedSides.Reserve(1);
					sideTextureNames.Reserve(1);
					ReadSidedef(&parsedSides[n], sideTextureNames[n].names, int(n));
				}
				continue;
			case TextMapKeyHash("sector"):
				if (!sc.WordIs("sector")) break;
				{
					unsigned n = parsedSectors.Reserve(1);
					ReadSector(&parsedSectors[n], int(n));
				}
				continue;
			case TextMapKeyHash("vertex"):
				if (!sc.WordIs("vertex")) break;
				ReadVertex();
				continue;
			default:
				break;
			}
		}
		SkipUnknown(sc.Text());
	}

	// These checks wait until the lump is read to the end, as only then is it certain that a kind
	// of block is missing.
	if (parsedVertices.Size() == 0) ThrowRecoverableError("Map has no vertices.");
	if (parsedSectors.Size() == 0) ThrowRecoverableError("Map has no sectors. ");
	if (parsedLines.Size() == 0) ThrowRecoverableError("Map has no linedefs.");
	if (parsedSides.Size() == 0) ThrowRecoverableError("Map has no sidedefs.");
	if (outOfRange) ThrowRecoverableError("Map has out of range coordinates");

	// Vertices and sectors must be in their final place before ProcessLines, which takes pointers
	// to both.
	level->vertexes = std::move(parsedVertices);
	level->sectors = std::move(parsedSectors);
	level->sectorExtras.Clear();
	// The extras are sized in one go before their addresses are handed out; growing the array
	// later could leave the sectors with stale pointers.
	level->sectorExtras.Resize(level->sectors.Size());
	for (unsigned i = 0; i < level->sectors.Size(); i++)
	{
		level->sectors[i].e = &level->sectorExtras[i];
	}
	ProcessLines();
	// Seam: the scroll and thrust requests become scrollers and thrusters once the world's
	// thinkers for them exist.
}

// Works in two passes. The first checks the vertex numbers, drops zero-length lines and counts the
// side references. The second makes one level side per reference and finishes each line. A map
// from each sidedef to its level sides is built last.
void TextMapReader::ProcessLines()
{
	const unsigned vertexCount = level->vertexes.Size();
	unsigned sideRefs = 0;
	unsigned kept = 0;
	// Lines are compacted in place: a removed zero-length line is skipped, and its number still
	// counts in every later message and in lineMap.
	for (unsigned i = 0; i < parsedLines.Size(); i++)
	{
		ParsedLineRefs &refs = parsedLineRefs[i];
		if (uint64_t(uint32_t(refs.v1)) >= vertexCount || uint64_t(uint32_t(refs.v2)) >= vertexCount ||
		    refs.v1 < 0 || refs.v2 < 0)
		{
			ThrowRecoverableError(
			    "Line %d has invalid vertices: %zd and/or %zd.\nThe map only contains %u vertices.", int(i),
			    ssize_t(refs.v1), ssize_t(refs.v2), vertexCount);
		}
		Vertex *v1 = &level->vertexes[unsigned(refs.v1)], *v2 = &level->vertexes[unsigned(refs.v2)];
		// Two different vertices at the same place count as zero length too. Dropping a line
		// shifts the numbers of those after it, and a node build is forced.
		if (refs.v1 == refs.v2 || (v1->p.X == v2->p.X && v1->p.Y == v2->p.Y))
		{
			Printf("Removing 0-length line %d\n", int(i));
			loader->ForceNodeBuild = true;
			continue;
		}
		if (kept != i)
		{
			parsedLines[kept] = parsedLines[i];
			parsedLineRefs[kept] = refs;
		}
		parsedLines[kept].v1 = v1;
		parsedLines[kept].v2 = v2;
		loader->lineMap.Push(int32_t(i));
		for (int64_t s : parsedLineRefs[kept].side)
			if (s != 0) sideRefs++;
		kept++;
	}
	parsedLines.Resize(
	    kept); // The binary readers' allocation: sides for every reference, and their scratch records.
	// Allocates for the highest possible number of sides; the array is cut down after the loop if
	// some references turn out to be invalid.
	loader->AllocateSideDefs(int(sideRefs), int(sideRefs));
	level->lines = std::move(parsedLines);
	// The parsed sidedef of each level side, for the side map built after the loop.
	TDynArray<int32_t> sideSources;
	sideSources.Grow(sideRefs);

	// Counts the sides really made and is the index of the next one. A sidedef used by two lines
	// is copied for each, so every level side belongs to one line.
	unsigned made = 0;
	const int64_t sidedefCount = parsedSides.Size();
	const unsigned sectorCount = level->sectors.Size();
	for (unsigned i = 0; i < kept; i++)
	{
		Line *ld = &level->lines[i];
		// Each side has its own alpha slot for ProcessSideTextures to fill, but only the front
		// side's is passed on when the line is finished.
		int16_t alpha[2] = {-32768, -32768};
		for (int s = 0; s < 2; s++)
		{
			ld->sidedef[s] = nullptr;
			int64_t field = parsedLineRefs[i].side[s];
			if (field == 0) continue;
			// Takes back the one that ReadLinedef added. A number outside the parsed sides leaves
			// the pointer null and is counted in the message after the loop.
			int64_t index = field - 1;
			if (index < 0 || index >= sidedefCount) continue;
			Side *sd = &level->sides[made];
			*sd = parsedSides[unsigned(index)];
			// Number, line and sector are set after the copy, which would otherwise overwrite them
			// with the parsed side's values.
			sd->sidenum = int32_t(made);
			sd->linedef = ld;
			int32_t sector = parsedSideSectors[unsigned(index)];
			if (sector < 0 || unsigned(sector) >= sectorCount)
			{
				// An unchecked number would point the side outside the sector array.
				Printf("Sidedef %d has a bad sector\n", int(index));
				sector = 0;
			}
			sd->sector = &level->sectors[unsigned(sector)];
			ld->sidedef[s] = sd;
			// Recorded once for each side made, so position n here belongs to level side n.
			sideSources.Push(int32_t(index));
			made++;
			loader->ProcessSideTextures(true, sd, sd->sector, sideTextureNames[unsigned(index)].names,
			                            ld->special, ld->args[0], &alpha[s], missingTextures);
		}
		ld->UpdateDeltaAndBox();
		loader->FinishLoadingLineDef(ld, alpha[0]);
	}
	if (made < sideRefs)
	{
		Printf("Map had %d invalid side references\n", int(sideRefs - made));
		// Only the unused tail is cut off, as the sides were filled from the front without gaps.
		level->sides.Resize(made);
	}
	// A counting sort of the level sides by their sidedef keeps each sidedef's sides in order.
	sideMapStart.Clear();
	// The extra entry makes the end of each range the start of the next. If three level sides come
	// from sidedefs 2, 0 and 2, the starts become 0, 1, 1, 3 and the sorted sides are 1, 0, 2, so
	// sidedef 2 owns positions 1 and 2.
	sideMapStart.Resize(parsedSides.Size() + 1);
	for (int32_t source : sideSources)
		sideMapStart[unsigned(source) + 1]++;
	for (unsigned i = 1; i < sideMapStart.Size(); i++)
		sideMapStart[i] += sideMapStart[i - 1];
	sideMapSides.Clear();
	sideMapSides.Resize(made);
	// The filling moves its positions forward, so it works on a copy and the starts remain intact.
	TDynArray<int32_t> fill(sideMapStart);
	for (unsigned side = 0; side < made; side++)
		sideMapSides[unsigned(fill[unsigned(sideSources[side])]++)] = int32_t(side);
}

// Looks for the name in namespaceName, which ReadTextMap must have set before; the word itself is
// passed on for the message about an unknown namespace.
void TextMapReader::SetNamespace(const char *word)
{
	struct NamespaceEntry
	{
		const char *word;
		uint32_t cls;
		const char *translator; // null: unchanged
		bool translated;
		bool dummySwitches;
		bool floorDrops;
	};
	// Eternity and Dsda share Korva's class, so all three accept the same keys. KorvaTranslated
	// names no translator, and the one the level already has is kept.
	static const NamespaceEntry table[] = {
	    {"Doom", TMNS_DOOM, "xlat/doom_base.txt", true, true, true},
	    {"Heretic", TMNS_HERETIC, "xlat/heretic_base.txt", true, true, true},
	    {"Strife", TMNS_STRIFE, "xlat/strife_base.txt", true, true, true},
	    {"Hexen", TMNS_HEXEN, nullptr, false, false, false},
	    {"Korva", TMNS_KORVA, nullptr, false, false, false},
	    {"Eternity", TMNS_KORVA, nullptr, false, false, false},
	    {"Dsda", TMNS_KORVA, nullptr, false, false, false},
	    {"KorvaTranslated", TMNS_KORVATRANSLATED, nullptr, true, true, false},
	    {"Vavoom", TMNS_VAVOOM, nullptr, false, false, false},
	};
	for (auto &e : table)
	{
		if (namespaceName == FName(e.word))
		{
			namespaceClass = e.cls;
			isTranslated = e.translated;
			floorDrop = e.floorDrops;
			hexenNamespace = e.cls == TMNS_HEXEN;
			if (e.translator != nullptr) level->translator = LoadLineTranslator(e.translator);
			if (e.dummySwitches) level->flags2 |= LEVELFLAG2_DUMMYSWITCHES;
			return;
		}
	}
	SetGameDefaults(word);
}

// Chooses the namespace by the running game, for a map that names none or an unknown one. A null
// word means none was named, and then no message is printed here.
void TextMapReader::SetGameDefaults(const char *unknownWord)
{
	const char *game = "Doom";
	switch (gameinfo.gametype)
	{
	case GAMETYPE_HEXEN:
		namespaceClass = TMNS_HEXEN;
		isTranslated = false;
		game = "Hexen";
		break;
	case GAMETYPE_STRIFE:
		namespaceClass = TMNS_STRIFE;
		level->translator = LoadLineTranslator("xlat/strife_base.txt");
		game = "Strife";
		break;
	case GAMETYPE_HERETIC:
		namespaceClass = TMNS_HERETIC;
		level->translator = LoadLineTranslator("xlat/heretic_base.txt");
		game = "Heretic";
		break;
	default:
		namespaceClass = TMNS_DOOM;
		level->translator = LoadLineTranslator("xlat/doom_base.txt");
		// The distinction affects the message alone; both games use the same namespace and
		// translator.
		game = gameinfo.gametype == GAMETYPE_CHEX ? "Chex" : "Doom";
		break;
	}
	if (unknownWord != nullptr)
	{
		Printf("Unknown namespace %s. Using defaults for %s\n", unknownWord, game);
	}
}

void MapLoader::ParseTextMap(FOpenedMap *map, MissingTextureTracker &missingtex)
{
	// ProcessLines appends to lineMap, so entries from an earlier map have to go first.
	lineMap.Clear();
	FileData lump = map->Read(MAPLUMP_TEXTMAP);
	FString name = map->lumpnum >= 0 ? FString(fileSystem.GetLumpFullName(map->lumpnum)) : FString("TEXTMAP");
	TextMapReader reader(this, missingtex);
	// An empty lump is passed as an empty string, so the reader is not given a null pointer; it
	// then fails with the message about missing vertices. The lump stays in memory for the whole
	// call, because the reader works directly on its text.
	reader.ReadTextMap(lump.empty() ? "" : static_cast<const char *>(lump.data()), lump.size(),
	                   name.GetText());
}

// Reads a text map that is already in memory, with the caller supplying the name for messages. The
// text must stay valid until this returns.
void MapLoader::ParseTextMap(const char *text, size_t length, const char *scriptName,
                             MissingTextureTracker &missingtex)
{
	lineMap.Clear();
	TextMapReader reader(this, missingtex);
	reader.ReadTextMap(length == 0 ? "" : text, length, scriptName);
}
