// The text-map (UDMF) reader: TEXTMAP's blocks of things, vertices, lines, sides and sectors
// turned into the same geometry records the binary readers fill. TextMapReaderBase is the
// key/value layer (namespace, key grammar, value checks); TextMapReader adds the blocks and the
// assembly of lines and sides at the end of the lump.
#pragma once

#include <cstdint>
#include <vector>

#include "simulation/maploading/maploader.h"
#include "simulation/maploading/udmfscanner.h"

// Namespace classes: each key is read only in the classes its table names.
enum ETextMapNamespaceClass : uint32_t
{
	TMNS_DOOM = 1,             // D
	TMNS_HERETIC = 2,          // H
	TMNS_HEXEN = 4,            // X
	TMNS_STRIFE = 8,           // S
	TMNS_KORVA = 16,           // K: also Eternity and Dsda
	TMNS_KORVATRANSLATED = 32, // T
	TMNS_VAVOOM = 64,          // V
	TMNS_ALL = 0x7f,
};

// The key/value layer. After ReadKey the scanner's current token is the value; the Expect checks
// judge it, print the mismatch message and go on with the given fallback.
class TextMapReaderBase
{
public:
	TextMapScanner sc;
	FName namespaceName = NAME_None;
	uint32_t namespaceClass = 0;
	bool isTranslated = true;
	bool floorDrop = false;
	// The most recent quoted-string value; points into the scanner's string copies.
	const char *lastString = "";

	// The key word: its hash, text and spelling for messages. ReadKey leaves the value token in
	// the scanner; with `allowBlock` a key followed by "{" is reported through isBlock instead.
	struct Key
	{
		uint32_t hash = 0;
		std::string_view text;
		const char *spelling = ""; // the name a message shows; set by the block's dispatch
		FName Name() const;        // the key as a name, created when new (custom keys only)
	};
	Key ReadKey(bool allowBlock, bool *isBlock);

	int32_t ExpectInt(const char *key);
	double ExpectFloat(const char *key);
	bool ExpectBool(const char *key);
	const char *ExpectString(const char *key);
	// Index of the first word equal to the string (case-blind); `fallback` on a mismatch.
	int MatchString(const char *key, const char *const *words, int count, int fallback);
	void SkipUnknown(std::string_view word);

protected:
	// The value token as ReadKey left it: the sign of a "-" number is already applied.
	int64_t valueInt = 0;
	double valueFloat = 0;
	ETextMapToken valueKind = TMTOK_END;
};

class TextMapReader : public TextMapReaderBase
{
public:
	TextMapReader(MapLoader *loader, MissingTextureTracker &missingtex)
	    : loader(loader), level(loader->Level), missingTextures(missingtex)
	{
	}

	// Reads the whole lump (which must outlive the reader, see TextMapScanner::Open) and
	// installs it.
	void ReadTextMap(const char *text, size_t length, const char *scriptName);

	double ExpectCoordinate(const char *key);
	double ExpectAngle(const char *key);

	void ReadThing(MapThing *thing);
	void ReadLinedef(Line *line, int number);
	void ReadSidedef(Side *side, const char *names[3], int number);
	void ReadSector(Sector *sector, int number);
	void ReadVertex();
	void StoreUserKey(const Key &key, int kind, int number);
	// A key no table of a line, side or sector block knows (in the classes that report them):
	// "user_" keys are kept, others reported at developer level 2, "comment" ignored.
	void UnknownElementKey(const Key &key, const char *block, int kind, int number);
	// The IDs of a MoreIds string, for a line (USERKEYS_LINES) or a sector.
	void AddMoreIds(const char *text, int kind, int number);
	void PlaneStyle(SectorPlanePart &plane, const char *word, const char *additive, const char *key);
	void ProcessLines();
	// The scroll and thrust requests of the sector and sidedef keys, made into the world's
	// thinkers once the sides exist.
	void CreateScrollersAndThrusters();
	// The namespace table, and the game's defaults for an unknown word (or none at all).
	void SetNamespace(const char *word);
	void SetGameDefaults(const char *unknownWord);

	struct SectorScrollRequest
	{
		int plane; // 0 floor, 1 ceiling
		int sector;
		double x, y;
		int type;
	};
	struct SideScrollRequest
	{
		int parts; // 1 top, 2 middle, 4 bottom
		int sidedef;
		double x, y;
		int unused;
	};
	struct ThrustRequest
	{
		int location;
		int sector;
		double x, y;
		int group;
	};

	MapLoader *loader;
	FLevelLocals *level;
	bool outOfRange = false;
	// Lines as read: vertex fields hold vertex numbers, side fields (sidedef number + 1) until
	// ProcessLines resolves them; kept apart so no pointer field carries a number.
	struct ParsedLineRefs
	{
		int64_t v1 = 0, v2 = 0;
		int64_t side[2] = {0, 0};
	};
	TDynArray<Line> parsedLines;
	TDynArray<ParsedLineRefs> parsedLineRefs;
	TDynArray<Side> parsedSides;
	TDynArray<int32_t> parsedSideSectors;
	struct SideTextureNames
	{
		const char *names[3]; // by SIDE_TOP, SIDE_MID, SIDE_BOTTOM; "-" when not given
	};
	TDynArray<SideTextureNames> sideTextureNames;
	TDynArray<Sector> parsedSectors;
	// Per parsed sidedef, the level sides made from it (its scrollers move them all): those of
	// sidedef i are sideMapSides[sideMapStart[i] .. sideMapStart[i + 1]), in the order they were
	// made. Flat, because a list of its own per sidedef cost one allocation per side.
	TDynArray<int32_t> sideMapStart;
	TDynArray<int32_t> sideMapSides;
	// The namespace word was Hexen itself (not a Hexen game's default): its special checks apply.
	bool hexenNamespace = false;
	// The IDs of the linedef blocks (Id and MoreIds), by parsed line number, registered once
	// ProcessLines knows which lines are kept.
	struct PendingLineID
	{
		int line;
		int id;
	};
	TDynArray<PendingLineID> pendingLineIDs;
	TDynArray<Vertex> parsedVertices;
	TDynArray<SectorScrollRequest> sectorScrollRequests;
	TDynArray<SideScrollRequest> sideScrollRequests;
	TDynArray<ThrustRequest> thrustRequests;
	MissingTextureTracker &missingTextures;
};
