// The text-map reader: the key/value layer, the namespaces, the vertex blocks and what every
// element block shares, and the assembly of lines and sides at the end of the lump (udmf.h). The
// thing, linedef, sidedef and sector blocks have files of their own. Keys are dispatched by the
// scanner's case-blind hash through one switch per block, then confirmed by a text compare.

#include "simulation/maploading/internal/udmf.h"

#include <cstdlib>
#include <cstring>

#include "framework/filesystem/filesystem.h"
#include "simulation/maploading/mapdata.h"
#include "simulation/maploading/mapstartservice.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/maploading/xlat.h"
#include "framework/utility/engineerrors.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "framework/utility/printf.h"
#include "simulation/maploading/internal/udmfkeys.h"

using namespace TextMapKeys;

namespace
{
	constexpr uint32_t LEVELFLAG2_DUMMYSWITCHES = 0x400000;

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
			// The first thing that is not a number ends the list. "3 4x 5" yields 3 alone: the 4
			// is refused because a letter follows it, and the 5 is never reached.
			if (*q < '0' || *q > '9') return;
			int64_t v = 0;
			while (*q >= '0' && *q <= '9')
			{
				// Digits past this bound are still consumed but no longer added, which keeps v far
				// below the 64-bit limit however long the number is.
				if (v < 0x100000000ll) v = v * 10 + (*q - '0');
				q++;
			}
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

	// Jumps from brace to brace and reads backwards over blanks to the word in front of each.
	TextMapBlockCounts CountTextMapBlocks(const char *text, size_t length)
	{
		TextMapBlockCounts counts;
		const char *const end = text + length;
		for (const char *p = text; p < end;)
		{
			const char *brace = static_cast<const char *>(memchr(p, '{', size_t(end - p)));
			if (brace == nullptr) break;
			const char *wordEnd = brace;
			while (wordEnd > text && uint8_t(wordEnd[-1]) <= ' ')
				wordEnd--;
			const char *word = wordEnd;
			// The longest word sought has 7 letters. Taking up to 8 lets a longer word that merely
			// ends in "linedef" come out different and not be counted.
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
} // namespace

// ---- the key/value layer ----

FName TextMapReaderBase::Key::Name() const
{
	return FName(text.data(), text.size(), false);
}

// Reads one "key = value;" and leaves the value in valueKind, valueInt, valueFloat and lastString,
// where the Expect functions pick it up. They must therefore be called before the next ReadKey. A
// key with empty text means the closing brace was read. With allowBlock set, isBlock must not be
// null, and on "key {" the function returns just inside the block with no value read.
TextMapReaderBase::Key TextMapReaderBase::ReadKey(bool allowBlock, bool *isBlock)
{
	Key key;
	if (isBlock != nullptr) *isBlock = false;
	sc.MustGetAny();
	if (sc.IsPunct('}')) return key; // empty text: the block's end
	// The words true and false have token kinds of their own, yet remain valid as key names.
	if (sc.kind != TMTOK_WORD && sc.kind != TMTOK_TRUE && sc.kind != TMTOK_FALSE)
	{
		sc.Error("Key expected");
	}
	key.hash = sc.hash;
	key.text = sc.Text();
	key.spelling = "";
	if (allowBlock)
	{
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
	// Cleared for each key, so that a string or boolean read as a number gives 0 and not the
	// number of the key before.
	valueInt = 0;
	valueFloat = 0;
	sc.MustGetAny();
	bool negate = false;
	if (sc.IsPunct('-') || sc.IsPunct('+'))
	{
		// The sign is a token by itself, so -5 arrives as '-' and then 5. It is applied further
		// down, once the number is known; before anything other than a number it is reported and
		// dropped.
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
		// A fraction leaves valueInt at 0, while valueFloat is set for both kinds because
		// ExpectFloat accepts whole numbers too.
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
	// Reading the semicolon moves the scanner on to a new token, which is why the value had to be
	// stored in the members first.
	sc.MustGetPunct(';');
	return key;
}

int32_t TextMapReaderBase::ExpectInt(const char *key)
{
	// There is no rounding: 1.5 is reported and gives 0, the value ReadKey stored for it.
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
	// A wrong kind is reported but reading goes on, with the 0 that ReadKey left for values that
	// are not numbers.
	if (valueKind != TMTOK_INT && valueKind != TMTOK_FLOAT)
	{
		sc.Message("Floating point value expected for key '%s'", key);
	}
	return valueFloat;
}

bool TextMapReaderBase::ExpectBool(const char *key)
{
	// Anything but the word true reads as false, including the number 1, which also gets a
	// message.
	if (valueKind == TMTOK_TRUE) return true;
	if (valueKind != TMTOK_FALSE) sc.Message("Boolean value expected for key '%s'", key);
	return false;
}

const char *TextMapReaderBase::ExpectString(const char *key)
{
	if (valueKind != TMTOK_STRING) sc.Message("String value expected for key '%s'", key);
	return lastString;
}

// Returns the position of the value in words, compared without regard to case, so the order of the
// caller's list defines the numbers it gets. A value of another kind or an unlisted word is
// reported and gives fallback.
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

// Steps over whatever follows an unknown word at the top level, either a whole block or an
// assignment. Anything else after the word is an error, since there is no telling where it ends.
void TextMapReaderBase::SkipUnknown(std::string_view word)
{
	if (DeveloperLevel >= 2)
	{
		sc.Message("Ignoring unknown UDMF key \"%.*s\".", int(word.size()), word.data());
	}
	sc.MustGetAny();
	if (sc.IsPunct('{'))
	{
		// Counting the braces makes a nested block part of the one being skipped; stopping at the
		// first closing brace would leave the rest to be read as top-level text.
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
	// Both ends are allowed. A bad value only sets outOfRange here, so that all of them get their
	// message before ReadTextMap gives up on the map.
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
	// Rounds to the engine's 32-bit angle unit, and the unsigned conversion wraps whole turns
	// away. -90 becomes -1073741824, then 3221225472, which is returned as 270; results lie in [0,
	// 360).
	uint32_t bam = uint32_t(uint64_t(int64_t(std::llround(v * (4294967296.0 / 360.0)))));
	return bam * (360.0 / 4294967296.0);
}

// ---- blocks: vertices and what every element block shares; things, lines, sides and sectors
// have files of their own (udmfthings.cpp, udmflines.cpp, udmfsides.cpp, udmfsectors.cpp) ----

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
				// The flags tell a height of 0 from no height given. SlopesFromVertexHeights tests
				// the same bits: 2 for the floor, 1 for the ceiling.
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
	// x and y are set together after the block has ended, since the keys may come in any order.
	vertex.set(x, y);
	parsedVertices.Push(vertex);
	// Pushed for each vertex, with or without heights, so that entry i here always belongs to
	// vertex i.
	loader->vertexData.Push(heights);
}

void TextMapReader::StoreUserKey(const Key &key, int kind, int number)
{
	UserKeyList &list = level->userKeyTables[kind][number];
	int32_t name = key.Name().GetIndex();
	for (UserKey &rec : list.keys)
	{
		// A key repeated in the same block overwrites the earlier value, so a list holds each name
		// once.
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

void TextMapReader::UnknownElementKey(const Key &key, const char *block, int kind, int number)
{
	// Comment keys are dropped silently. User keys are stored when the namespace class allows them
	// and otherwise ignored; other unknown keys just leave a debug message.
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
		           // 0 means no ID. Line IDs are held back because ProcessLines may remove lines
		           // and shift their numbers; sectors keep the number of their block, so their
		           // tags are registered at once.
		           if (id == 0) return;
		           if (kind == USERKEYS_LINES)
			           pendingLineIDs.Push({number, id});
		           else
			           level->tags.AddSectorTag(number, id);
	           });
}

// ---- the lump ----

void TextMapReader::ReadTextMap(const char *text, size_t length, const char *scriptName)
{
	// Blocks may refer to others that come later in the lump, so the reading loop stores plain
	// numbers, and ProcessLines turns them into pointers after everything has been read.
	sc.Open(text, length, scriptName);
	isTranslated = true;
	floorDrop = false;
	const TextMapBlockCounts counts = CountTextMapBlocks(text, length);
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
	// The namespace counts only as the very first statement, because it decides how the blocks
	// after it are read. Further down the word is skipped like any unknown one.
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
			// Two words can share a hash, so each case confirms the text first. A mismatch breaks
			// out of the switch to SkipUnknown, while a block that was read continues with the
			// next token.
			switch (sc.hash)
			{
			case TextMapKeyHash("thing"):
				if (!sc.WordIs("thing")) break;
				{
					unsigned before = loader->thingUserData.Size();
					MapThing &th = loader->mapThings[loader->mapThings.Reserve(1)];
					ReadThing(&th);
					// The user keys of a thing lie in one run closed by an empty record, and the
					// index maps the thing to the start of its run. With 4 records before and 3
					// new keys, the index holds 4 and the end mark goes to slot 7. Things without
					// user keys get no entry.
					if (loader->thingUserData.Size() > before)
					{
						loader->thingUserDataIndex.Insert(loader->mapThings.Size() - 1, int32_t(before));
						loader->thingUserData.Push(UserKey());
					}
				}
				continue;
			case TextMapKeyHash("linedef"):
				if (!sc.WordIs("linedef")) break;
				{
					unsigned n = parsedLines.Reserve(1);
					ReadLinedef(&parsedLines[n], int(n));
				}
				continue;
			case TextMapKeyHash("sidedef"):
				if (!sc.WordIs("sidedef")) break;
				{
					unsigned n = parsedSides.Reserve(1);
					// Reserved in step with parsedSides, so one sidedef number finds both records.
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

	// ProcessLines counts on these checks: it falls back to sector 0 for a bad sector number,
	// which needs at least one sector to exist.
	if (parsedVertices.Size() == 0) ThrowRecoverableError("Map has no vertices.");
	if (parsedSectors.Size() == 0) ThrowRecoverableError("Map has no sectors. ");
	if (parsedLines.Size() == 0) ThrowRecoverableError("Map has no linedefs.");
	if (parsedSides.Size() == 0) ThrowRecoverableError("Map has no sidedefs.");
	if (outOfRange) ThrowRecoverableError("Map has out of range coordinates");

	// Vertices and sectors move to their final arrays before ProcessLines stores pointers into
	// them. Resizing these arrays afterwards could leave those pointers dangling; the same holds
	// for sectorExtras and the e pointers set below.
	level->vertexes = std::move(parsedVertices);
	level->sectors = std::move(parsedSectors);
	level->sectorExtras.Clear();
	level->sectorExtras.Resize(level->sectors.Size());
	for (unsigned i = 0; i < level->sectors.Size(); i++)
	{
		level->sectors[i].e = &level->sectorExtras[i];
	}
	// This order is needed: the side scrollers look up their sides in the map that ProcessLines
	// builds at its end.
	ProcessLines();
	CreateScrollersAndThrusters();
}

void TextMapReader::CreateScrollersAndThrusters()
{
	enum
	{
		SCROLL_SIDE,
		SCROLL_FLOOR,
		SCROLL_CEILING,
		SCROLL_CARRY,
		SCROLL_CARRY_CEILING
	};
	constexpr int ALL_PARTS = 7;
	constexpr int AFFECT_ALL = 15;
	for (const SectorScrollRequest &request : sectorScrollRequests)
	{
		Sector *sector = &level->sectors[unsigned(request.sector)];
		const bool ceiling = request.plane == 1;
		// Bit 1 of the type moves the texture, and bits 2, 4 and 8 choose what is carried along.
		// The two are independent, so type 5 makes one scroller of each sort.
		if (request.type & 1)
		{
			MapStartService->CreateScroller(level, ceiling ? SCROLL_CEILING : SCROLL_FLOOR, sector, nullptr,
			                                -request.x, request.y, ALL_PARTS, AFFECT_ALL);
		}
		if (request.type & (2 | 4 | 8))
		{
			MapStartService->CreateScroller(level, ceiling ? SCROLL_CARRY_CEILING : SCROLL_CARRY, sector,
			                                nullptr, request.x, request.y, ALL_PARTS, request.type);
		}
	}
	for (const SideScrollRequest &request : sideScrollRequests)
	{
		// Requests name the sidedef block, but a block used by several lines became several level
		// sides, and one used by none became no side at all. Each side in the block's range gets
		// its own scroller.
		for (int i = sideMapStart[unsigned(request.sidedef)]; i < sideMapStart[unsigned(request.sidedef) + 1];
		     i++)
		{
			MapStartService->CreateScroller(level, SCROLL_SIDE, nullptr,
			                                &level->sides[unsigned(sideMapSides[unsigned(i)])], request.x,
			                                request.y, request.parts, AFFECT_ALL);
		}
	}
	for (const ThrustRequest &request : thrustRequests)
	{
		MapStartService->CreateThruster(level, &level->sectors[unsigned(request.sector)], request.group,
		                                request.location, request.x, request.y);
	}
}

// Works in two passes. The first checks the vertices, drops zero-length lines and counts side
// references, so that the sides can be allocated in one go; the second makes a level side for each
// valid reference and links lines, sides and sectors. Line IDs and the sidedef map follow, once
// the final numbers are known.
void TextMapReader::ProcessLines()
{
	const unsigned vertexCount = level->vertexes.Size();
	unsigned sideRefs = 0;
	unsigned kept = 0;
	// The level line each parsed line became, -1 for a removed one.
	TDynArray<int32_t> keptIndex;
	keptIndex.Resize(parsedLines.Size());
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
		// Two different vertices at the same position also make a zero-length line, so the
		// coordinates are compared as well as the numbers.
		if (refs.v1 == refs.v2 || (v1->p.X == v2->p.X && v1->p.Y == v2->p.Y))
		{
			Printf("Removing 0-length line %d\n", int(i));
			loader->ForceNodeBuild = true;
			keptIndex[i] = -1;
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
		keptIndex[i] = int32_t(kept);
		for (int64_t s : parsedLineRefs[kept].side)
			if (s != 0) sideRefs++;
		kept++;
	}
	parsedLines.Resize(
	    kept); // The binary readers' allocation: sides for every reference, and their scratch records.
	// All sides are allocated before the second pass, because lines keep pointers to them and
	// growing the array later could move it.
	loader->AllocateSideDefs(int(sideRefs), int(sideRefs));
	level->lines = std::move(parsedLines);
	// The parsed sidedef of each level side, for the side map built after the loop.
	TDynArray<int32_t> sideSources;
	sideSources.Grow(sideRefs);

	unsigned made = 0;
	const int64_t sidedefCount = parsedSides.Size();
	const unsigned sectorCount = level->sectors.Size();
	for (unsigned i = 0; i < kept; i++)
	{
		Line *ld = &level->lines[i];
		int16_t alpha[2] = {-32768, -32768};
		for (int s = 0; s < 2; s++)
		{
			ld->sidedef[s] = nullptr;
			int64_t field = parsedLineRefs[i].side[s];
			if (field == 0) continue;
			// Side references are stored one higher than the sidedef number, which leaves 0 for no
			// side: a field of 5 means sidedef 4. A number outside the sidedefs leaves the line
			// without that side, and made does not advance.
			int64_t index = field - 1;
			if (index < 0 || index >= sidedefCount) continue;
			// The parsed sidedef is copied, not shared, so two lines naming the same one get
			// separate sides, each with its own linedef and sidenum.
			Side *sd = &level->sides[made];
			*sd = parsedSides[unsigned(index)];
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
			// Pushed together with each made side, so that entry n names the sidedef from which
			// level side n was copied.
			sideSources.Push(int32_t(index));
			made++;
			loader->ProcessSideTextures(true, sd, sd->sector, sideTextureNames[unsigned(index)].names,
			                            ld->special, ld->args[0], &alpha[s], missingTextures);
		}
		ld->UpdateDeltaAndBox();
		loader->FinishLoadingLineDef(ld, alpha[0]);
	}
	// Line IDs wait for the kept lines' numbers: registered under the block numbers, every ID after
	// a removed 0-length line would name the line after its own, and the last ones no line at all.
	for (const PendingLineID &pending : pendingLineIDs)
	{
		// A line that was removed has no new number, and its IDs are dropped with it.
		const int line = keptIndex[unsigned(pending.line)];
		if (line >= 0) level->tags.AddLineID(line, pending.id);
	}
	if (made < sideRefs)
	{
		Printf("Map had %d invalid side references\n", int(sideRefs - made));
		// Skipped references left room at the end of the array; cutting it off keeps later walks
		// over the sides away from entries that were never filled.
		level->sides.Resize(made);
	}
	// A counting sort of the level sides by their sidedef keeps each sidedef's sides in order.
	sideMapStart.Clear();
	// Sidedef n owns the entries of sideMapSides from sideMapStart[n] up to, but not including,
	// sideMapStart[n + 1]. For sources {2, 0, 2} and three sidedefs, the starts become {0, 1, 1,
	// 3} and the sides {1, 0, 2}; sidedef 1 has an empty range.
	sideMapStart.Resize(parsedSides.Size() + 1);
	for (int32_t source : sideSources)
		sideMapStart[unsigned(source) + 1]++;
	for (unsigned i = 1; i < sideMapStart.Size(); i++)
		sideMapStart[i] += sideMapStart[i - 1];
	sideMapSides.Clear();
	sideMapSides.Resize(made);
	// A working copy, since placing a side advances its sidedef's position, and sideMapStart must
	// keep the true starts.
	TDynArray<int32_t> fill(sideMapStart);
	for (unsigned side = 0; side < made; side++)
		sideMapSides[unsigned(fill[unsigned(sideSources[side])]++)] = int32_t(side);
}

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
			// A null translator leaves the level's present one in place, and for a translated
			// namespace the check below then fills the gap if there is none.
			if (e.translator != nullptr) level->translator = LoadLineTranslator(e.translator);
			// The load driver gives a map with BEHAVIOR no translator, but this namespace's
			// specials are still Doom-numbered: it takes the one the driver would have chosen.
			if (e.translated && level->translator == nullptr)
			{
				const char *name = LineTranslatorName(level->info);
				if (name != nullptr && *name != 0) level->translator = LoadLineTranslator(name);
			}
			if (e.dummySwitches) level->flags2 |= LEVELFLAG2_DUMMYSWITCHES;
			return;
		}
	}
	// Reached when no table entry matched; the unknown word goes along so that it can be named in
	// the message.
	SetGameDefaults(word);
}

// Chooses class and translator by the running game. A null word means the map named no namespace,
// which the caller has already reported. isTranslated is changed for Hexen alone; the other games
// rely on the true that ReadTextMap set at its start.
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
	// ProcessLines appends to lineMap, so entries left from before would shift every number looked
	// up in it.
	lineMap.Clear();
	FileData lump = map->Read(MAPLUMP_TEXTMAP);
	FString name = map->lumpnum >= 0 ? FString(fileSystem.GetLumpFullName(map->lumpnum)) : FString("TEXTMAP");
	TextMapReader reader(this, missingtex);
	// An empty lump may have no data pointer, so the reader gets an empty text instead and fails
	// with its ordinary message about having no vertices.
	reader.ReadTextMap(lump.empty() ? "" : static_cast<const char *>(lump.data()), lump.size(),
	                   name.GetText());
}

void MapLoader::ParseTextMap(const char *text, size_t length, const char *scriptName,
                             MissingTextureTracker &missingtex)
{
	// The same steps for a text already in memory, under the script name the caller gives for
	// messages.
	lineMap.Clear();
	TextMapReader reader(this, missingtex);
	reader.ReadTextMap(length == 0 ? "" : text, length, scriptName);
}
