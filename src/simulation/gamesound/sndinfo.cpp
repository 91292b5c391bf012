// The SNDINFO language and the player-sound tables: logical names given lumps, aliases, random
// lists, limits, rolloff and the per-class player sounds, with the check that breaks alias and
// random loops before anything plays.
#include "simulation/gamesound/sndinfo.h"
#include "simulation/gamesound/doomsoundengine.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <unordered_map>
#include <strings.h>
#include <vector>

#include "framework/music/musicplayer.h"
#include "framework/sound/soundengine.h"
#include "framework/filesystem/filesystem.h"
#include "framework/filesystem/textlumps.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/name.h"
#include "framework/utility/printf.h"
#include "framework/utility/scanner.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/records/actor.h"
#include "simulation/records/player.h"

namespace
{
	// Turns SNDINFO text into entries of the sound engine's table and into side tables for player
	// sounds, ambients and music, and answers lookups on them. A full load clears the tables,
	// parses the lumps in directory order, registers the skins' sounds again, then hashes, sorts
	// the player classes and breaks loops. A player sound is found in two steps: its reserved name
	// keeps a reference number in Link, and the list of a class and gender maps that number to a
	// real sound id. Class numbers are positions in the class list, so a sort makes earlier ones
	// stale.
	struct FPlayerClassLookup
	{
		FString Name;
		// Indexed by gender in the order of GenderNames, 0 male to 3 other; each slot holds a
		// position in PlayerSoundLists.
		uint16_t ListIndex[4] = {0xffff, 0xffff, 0xffff, 0xffff};
	};

	std::vector<FPlayerClassLookup> PlayerClassLookups;
	// The classes by name before they are sorted: a search through the list for each of tens of
	// thousands of classes would be quadratic.
	std::unordered_map<int, int> PlayerClassIndex;
	// A list number is kept in 16 bits, 0xffff meaning none.
	constexpr size_t MaxPlayerSoundLists = 0xffff;
	// Each list maps a reference number to a sound id. Classes refer to lists by position, so
	// sorting the classes leaves the lists where they are.
	std::vector<std::map<int, int>> PlayerSoundLists;
	// The first class added becomes the default. Its name is kept beside its number because a sort
	// moves the class.
	FString DefPlayerClassName;
	int DefPlayerClass = 0;
	bool PlayerClassesIsSorted = false;
	// The next reference number to hand out; the first reserved name gets 0.
	int PlayerSoundRefCount = 0;
	std::map<int, FAmbientSound> Ambients;
	// $musicalias: the music name's name index to its replacement.
	std::map<int, FName> MusicAliases;
	// The pitch mask given to entries as they are created, changed by $pitchshiftrange.
	uint8_t CurrentPitchMask = 0;
	// Once set it stays set here, and it blocks both a redefining load and a local SNDINFO.
	bool DehackedSoundsAdded = false;

	// A player sound a skin added: skins are set up once, after the first load, so a reload of
	// the definitions (a level with its own SNDINFO, and the level after it) registers them again.
	// The reference is kept by name; `Id` is the entry the record made (or, for an alias, the
	// sound it stands for) at its last registration, which aliases of it follow.
	struct FSkinSoundRecord
	{
		FString Class;
		int Gender;
		FString Reference;
		// The lump number for a sound of its own, or the sound id it points at when IsAlias is
		// set.
		int LumpOrSound;
		bool IsAlias;
		int Id;
	};
	std::vector<FSkinSoundRecord> SkinSoundRecords;

	SoundEngine &Engine()
	{
		return *TheSoundEngine;
	}

	// The flag word is the first element of UserData and is made as 0 on first use, so even a
	// plain read can add it.
	uint32_t &Flags(FSoundInfo &sfx)
	{
		if (sfx.UserData.IsEmpty()) sfx.UserData.Push(0);
		return reinterpret_cast<uint32_t &>(sfx.UserData[0]);
	}

	int SoundLump(const char *name)
	{
		return fileSystem.CheckNumForFullName(name, true, FileSys::Sounds);
	}

	// The map holds positions, so it has to be rebuilt whenever the list changes order.
	void RebuildPlayerClassIndex()
	{
		PlayerClassIndex.clear();
		for (size_t i = 0; i < PlayerClassLookups.size(); i++)
			PlayerClassIndex.emplace(FName(PlayerClassLookups[i].Name.GetText()).GetIndex(), int(i));
	}

	int FindPlayerClass(const char *name)
	{
		if (!PlayerClassesIsSorted)
		{
			const auto found = PlayerClassIndex.find(FName(name).GetIndex());
			return found != PlayerClassIndex.end() ? found->second : -1;
		}
		// With four classes the first probe is (0 + 4) / 2 = 2; a name that sorts lower sets hi to
		// 2 and the next probe is 1.
		size_t lo = 0, hi = PlayerClassLookups.size();
		while (lo < hi)
		{
			size_t mid = (lo + hi) / 2;
			int cmp = strcasecmp(PlayerClassLookups[mid].Name.GetText(), name);
			if (cmp == 0) return int(mid);
			if (cmp < 0)
				lo = mid + 1;
			else
				hi = mid;
		}
		return -1;
	}

	int AddPlayerClass(const char *name)
	{
		int cls = FindPlayerClass(name);
		if (cls >= 0) return cls;
		FPlayerClassLookup lookup;
		lookup.Name = name;
		PlayerClassLookups.push_back(lookup);
		// The new class stands at the end, out of order, so the sorted flag is dropped and lookups
		// go through this map until the next sort.
		PlayerClassIndex[FName(name).GetIndex()] = int(PlayerClassLookups.size() - 1);
		PlayerClassesIsSorted = false;
		if (DefPlayerClassName.IsEmpty())
		{
			DefPlayerClassName = name;
			DefPlayerClass = int(PlayerClassLookups.size() - 1);
		}
		return int(PlayerClassLookups.size() - 1);
	}

	int FindOrAddPlayerList(int cls, int gender)
	{
		uint16_t &index = PlayerClassLookups[size_t(cls)].ListIndex[gender];
		if (index == 0xffff)
		{
			// The highest position given out is 0xfffe, which keeps every real list apart from the
			// marker for none.
			if (PlayerSoundLists.size() >= MaxPlayerSoundLists)
				ThrowRecoverableError("More than %zu player sound lists", MaxPlayerSoundLists);
			index = uint16_t(PlayerSoundLists.size());
			PlayerSoundLists.emplace_back();
		}
		return index;
	}

	void RegisterPlayerSound(const char *pclass, int gender, int refid, int id)
	{
		int cls = AddPlayerClass(pclass);
		int list = FindOrAddPlayerList(cls, gender);
		// The reference must already be reserved, as only then is its Link a reference number. A
		// later registration for the same class, gender and reference replaces the earlier one.
		PlayerSoundLists[size_t(list)][Engine().GetSfx(refid)->Link] = id;
	}

	void ShrinkPlayerSoundLists()
	{
		std::sort(PlayerClassLookups.begin(), PlayerClassLookups.end(),
		          [](const auto &a, const auto &b)
		          { return strcasecmp(a.Name.GetText(), b.Name.GetText()) < 0; });
		PlayerClassesIsSorted = true;
		RebuildPlayerClassIndex();
		// The default class is found again by name after the sort; a failed search gives -1, which
		// becomes 0.
		DefPlayerClass = std::max(0, FindPlayerClass(DefPlayerClassName.GetText()));
	}

	// Reading the three leading arguments of the player commands: class, gender and reference.
	int ParsePlayerSoundCommon(FScriptScanner &sc, FString &pclass, int &gender)
	{
		sc.MustGetString();
		pclass = sc.TokenText;
		sc.MustGetString();
		gender = D_GenderToInt(sc.TokenText);
		// Past the last list number the class would silently take another class's sounds.
		const int cls = FindPlayerClass(pclass.GetText());
		if ((cls < 0 || PlayerClassLookups[size_t(cls)].ListIndex[gender] == 0xffff) &&
		    PlayerSoundLists.size() >= MaxPlayerSoundLists)
			sc.ScriptError("More than %zu player sound lists", MaxPlayerSoundLists);
		sc.MustGetString();
		int refid = Engine().FindSoundNoHash(sc.TokenText);
		if (refid > 0)
		{
			FSoundInfo *sfx = Engine().GetSfx(refid);
			if (!(Flags(*sfx) & SND_PlayerReserve))
			{
				// A tentative entry has only been mentioned so far, by an alias for instance, so
				// it can still become a player sound; a defined one cannot.
				if (!sfx->Tentative)
					sc.ScriptError("%s has already been used for a non-player sound.", sc.TokenText);
				sfx->Tentative = false;
				sfx->Link = PlayerSoundRefCount++;
				Flags(*sfx) |= SND_PlayerReserve;
			}
		}
		else
		{
			// The reserved name itself has no lump; it only carries the reference number.
			refid = S_AddSoundLump(sc.TokenText, -1);
			FSoundInfo *sfx = Engine().GetSfx(refid);
			sfx->Link = PlayerSoundRefCount++;
			Flags(*sfx) |= SND_PlayerReserve;
		}
		// The scanner is left on the fourth argument, which each caller reads its own way: as a
		// lump, another player sound or a logical name.
		sc.MustGetString();
		return refid;
	}

	// A Chex game answers to "Doom" here.
	bool IsGameType(const char *word)
	{
		return CheckGameName(word, true);
	}

	int PitchMaskOf(int n)
	{
		// The result is a run of low bits: 4 gives (1 << 4) - 1 = 15. The clamp to 7 keeps the
		// largest mask at 127, which fits the 8-bit field.
		return (1 << std::clamp(n, 0, 7)) - 1;
	}

	// Alias and random loops: a walk over each entry's links with the chain of the current path.
	// It runs iteratively with an explicit stack; an entry already on the chain is not followed.
	void CheckSoundLoops()
	{
		auto &table = Engine().GetSounds();
		auto &lists = Engine().GetChoiceLists();
		// Links are cut only after all the walks, so every member of a loop is found. With A to B
		// to A both are disabled, while a C that merely leads to A keeps its link, since no path
		// returns to C.
		std::vector<int> disable;
		for (unsigned start = 1; start < table.Size(); start++)
		{
			struct Frame
			{
				int id;
				size_t next; // next link to follow
			};
			std::vector<Frame> chain;
			std::vector<bool> onChain(table.Size(), false);
			chain.push_back({int(start), 0});
			onChain[start] = true;
			bool looped = false, viaChoice = false;
			while (!chain.empty() && !looped)
			{
				Frame &top = chain.back();
				FSoundInfo &sfx = table[unsigned(top.id)];
				// The links are gathered anew each time a frame comes back to the top; `next`
				// remembers how far it got.
				std::vector<int> links;
				bool choice = false;
				// The Link of a reserved name is a reference number, not a sound id, and following
				// it would lead to an unrelated entry.
				if (!(Flags(sfx) & SND_PlayerReserve))
				{
					// For a random sound Link is a position in the choice lists, where 0 is valid;
					// for an alias it is a sound id and has to be above 0.
					if (sfx.IsChoiceHeader && unsigned(sfx.Link) < lists.Size())
					{
						for (int m : lists[unsigned(sfx.Link)].Choices)
							links.push_back(m);
						choice = true;
					}
					else if (sfx.Link > 0 && unsigned(sfx.Link) < table.Size())
					{
						links.push_back(sfx.Link);
					}
				}
				if (top.next >= links.size())
				{
					// The mark is taken off on the way back, so two branches that meet in the same
					// sound do not count as a loop.
					onChain[unsigned(top.id)] = false;
					chain.pop_back();
					continue;
				}
				int target = links[top.next++];
				if (target <= 0 || unsigned(target) >= table.Size()) continue;
				if (target == int(start))
				{
					looped = true;
					viaChoice = choice;
					break;
				}
				if (onChain[unsigned(target)]) continue;
				onChain[unsigned(target)] = true;
				// Adding a frame can move the others in memory, so `top` must not be used after
				// this.
				chain.push_back({target, 0});
			}
			if (!looped) continue;
			Printf(viaChoice ? "\x1cGrecursive sound $random found for %s:\n"
			                 : "\x1cGrecursive sound $alias found for %s:\n",
			       table[start].Name.GetChars());
			// The chain now holds the path from the start to the entry that links back to it; a
			// sound that links to itself prints no steps.
			for (size_t i = 1; i < chain.size(); i++)
				Printf("\x1cI    -> %s\n", table[unsigned(chain[i].id)].Name.GetChars());
			disable.push_back(int(start));
		}
		for (int id : disable)
		{
			FSoundInfo &sfx = table[unsigned(id)];
			Printf("\x1cGSound %s has been disabled\n", sfx.Name.GetChars());
			sfx.IsChoiceHeader = false;
			sfx.Link = 0;
		}
	}
} // namespace

bool S_FindMusicAlias(const char *name, FName &target)
{
	if (name == nullptr || *name == 0) return false;
	auto found = MusicAliases.find(FName(name).GetIndex());
	if (found == MusicAliases.end()) return false;
	// The target may be NAME_None, which $musicalias stores without looking for a lump; the result
	// is still true then. On false the target is left untouched.
	target = found->second;
	return true;
}

uint32_t S_SoundFlags(int id)
{
	// The unsigned compare also turns away negative ids.
	if (TheSoundEngine == nullptr || unsigned(id) >= Engine().GetNumSounds()) return 0;
	return Flags(*Engine().GetSfx(id));
}

// The skin records and the Dehacked flag survive this: a reload needs the records to register the
// skins' sounds on the new table.
void S_ClearSoundData()
{
	if (TheSoundEngine != nullptr) Engine().UnloadAllSounds();
	MusicAliases.clear();
	// Keyed by lump number: what a reload or another set of files leaves standing would fall on
	// songs the definitions no longer name.
	MidiDeviceTable.Clear();
	ModulePlayerTable.Clear();
	MusicVolumeTable.Clear();
	HexenMusic.Clear();
	Ambients.clear();
	PlayerClassLookups.clear();
	PlayerClassIndex.clear();
	PlayerSoundLists.clear();
	DefPlayerClassName = "";
	DefPlayerClass = 0;
	PlayerClassesIsSorted = false;
	PlayerSoundRefCount = 0;
}

void S_SetDehackedSoundsFlag()
{
	DehackedSoundsAdded = true;
}

void S_ReplaceSoundLump(int id, const char *lumpname)
{
	if (TheSoundEngine == nullptr || !Engine().IsValidSoundId(id)) return;
	FSoundInfo *sfx = Engine().GetSfx(id);
	// What was loaded, how, and what it stood for belong to the old lump.
	Engine().UnloadSound(sfx);
	sfx->LumpNum = SoundLump(lumpname);
	sfx->LoadRaw = false;
	// Flags and Link are reset together. With SND_PlayerReserve left set, the -1 in Link would be
	// looked up as a reference number.
	Flags(*sfx) = 0;
	sfx->Link = -1;
}

// Defines a name or redefines it in place, so ids already held by aliases and lists stay good and
// the last definition wins. A lump of -1 leaves an entry for the caller to link. An entry that
// exists keeps its pitch mask.
int S_AddSoundLump(const char *logicalname, int lump, FScriptScanner *sc)
{
	int id = Engine().FindSoundNoHash(logicalname);
	if (id == 0) return Engine().AddSoundLump(logicalname, lump, CurrentPitchMask, -1, 2);
	FSoundInfo *sfx = Engine().GetSfx(id);
	if (Flags(*sfx) & SND_PlayerReserve)
	{
		if (sc != nullptr) sc->ScriptError("Sounds that are reserved for players cannot be reassigned");
		// Reached by callers that pass no scanner.
		ThrowRecoverableError("Sounds that are reserved for players cannot be reassigned");
	}
	// A compatibility name stands for a player sound, so the new lump goes to the sound behind it,
	// while the id returned is still that of the name.
	if ((Flags(*sfx) & SND_PlayerCompat) && Engine().IsValidSoundId(sfx->Link))
		sfx = Engine().GetSfx(sfx->Link);
	if (sfx->IsChoiceHeader && unsigned(sfx->Link) < Engine().GetChoiceLists().Size())
	{
		// The old list is emptied rather than removed, because other random sounds refer to their
		// lists by position.
		Engine().GetChoiceLists()[unsigned(sfx->Link)].Choices.Clear();
	}
	sfx->LumpNum = lump;
	sfx->IsChoiceHeader = false;
	sfx->Link = -1;
	sfx->Tentative = false;
	// An alias has -1 here. Once the name has a lump of its own it needs a limit of its own: 2
	// within a distance of 256, kept squared as 65536.
	if (sfx->NearLimit == -1)
	{
		sfx->NearLimit = 2;
		sfx->LimitRange = 256 * 256;
	}
	return id;
}

int S_AddSound(const char *logicalname, const char *lumpname)
{
	return S_AddSoundLump(logicalname, lumpname != nullptr ? SoundLump(lumpname) : -1);
}

int S_AddPlayerSound(const char *pclass, int gender, int refid, int lumpnum, bool fromskin)
{
	if (refid <= 0 || !Engine().IsValidSoundId(refid)) return 0;
	FString name;
	// The entry's name joins class, gender and reference, so reference *pain of class player and
	// gender 1 becomes player"1"*pain.
	name.Format("%s\"%d\"%s", pclass, gender, Engine().GetSoundName(refid));
	int id = Engine().AddSoundLump(name.GetText(), lumpnum, CurrentPitchMask, -1, 2);
	RegisterPlayerSound(pclass, gender, refid, id);
	if (fromskin)
		SkinSoundRecords.push_back({pclass, gender, Engine().GetSoundName(refid), lumpnum, false, id});
	return id;
}

int S_AddPlayerSoundExisting(const char *pclass, int gender, int refid, int aliasto, bool fromskin)
{
	// With an unknown reference nothing is registered, yet the target still comes back.
	if (refid <= 0 || !Engine().IsValidSoundId(refid)) return aliasto;
	RegisterPlayerSound(pclass, gender, refid, aliasto);
	if (fromskin)
		SkinSoundRecords.push_back({pclass, gender, Engine().GetSoundName(refid), aliasto, true, aliasto});
	return aliasto;
}

// The skins' player sounds on the table just read, in the order they were added; an alias of a
// sound a record made follows that sound's new entry.
static void RegisterSkinSoundsAgain()
{
	// Maps ids from the last registration to the new ones. If a record made sound 700 before and
	// makes 655 now, a later alias of 700 is moved to 655.
	std::unordered_map<int, int> renumbered;
	for (FSkinSoundRecord &record : SkinSoundRecords)
	{
		const int refid = Engine().FindSoundNoHash(record.Reference.GetText());
		if (record.IsAlias)
		{
			auto it = renumbered.find(record.LumpOrSound);
			// The record itself is updated, so that the next reload starts from the current
			// number.
			if (it != renumbered.end()) record.LumpOrSound = it->second;
			record.Id =
			    S_AddPlayerSoundExisting(record.Class.GetText(), record.Gender, refid, record.LumpOrSound);
		}
		else
		{
			const int id = S_AddPlayerSound(record.Class.GetText(), record.Gender, refid, record.LumpOrSound);
			// The old id is the key, so this has to come before record.Id is overwritten.
			renumbered[record.Id] = id;
			record.Id = id;
		}
	}
}

// Turns a reserved name into the sound to play; any other id comes back unchanged. The gender must
// be 0 to 3.
int S_LookupPlayerSound(const char *pclass, int gender, int refid)
{
	if (!Engine().IsValidSoundId(refid) || !(Flags(*Engine().GetSfx(refid)) & SND_PlayerReserve))
		return refid;
	int cls = FindPlayerClass(pclass);
	if (cls < 0) cls = DefPlayerClass;
	if (PlayerClassLookups.empty()) return 0;
	int refnum = Engine().GetSfx(refid)->Link;
	// Each retry moves towards the default class and gender 0; four attempts reach both.
	for (int attempt = 0; attempt < 8; attempt++)
	{
		if (unsigned(cls) >= PlayerClassLookups.size()) return 0;
		const auto &lookup = PlayerClassLookups[size_t(cls)];
		int g = gender;
		if (lookup.ListIndex[g] == 0xffff)
		{
			// Without a list for the wanted gender, the first gender that has one serves.
			g = -1;
			for (int i = 0; i < 4; i++)
			{
				if (lookup.ListIndex[i] != 0xffff)
				{
					g = i;
					break;
				}
			}
			if (g < 0)
			{
				if (cls == DefPlayerClass) return 0;
				cls = DefPlayerClass;
				continue;
			}
		}
		const auto &list = PlayerSoundLists[lookup.ListIndex[g]];
		auto it = list.find(refnum);
		int id = it == list.end() ? 0 : it->second;
		// While a full load is still parsing, the classes are unsorted and the default class may
		// be incomplete, so the direct result is returned without falling back.
		if (!PlayerClassesIsSorted) return id;
		if (Engine().IsValidSoundId(id))
		{
			FSoundInfo *sfx = Engine().GetSfx(id);
			// An entry with neither lump nor link counts as missing and sends the search on,
			// unless it was made silent on purpose.
			if (sfx->LumpNum != -1 || sfx->Link != -1 || (Flags(*sfx) & SND_PlayerSilent)) return id;
		}
		// Gender 0 of the same class is tried before the default class. For gender 1 and a class
		// with only a female list, the attempts are that list twice, then the default class with
		// gender 1, then with gender 0, whose result is returned whatever it is.
		if (gender != 0)
			gender = 0;
		else if (cls == DefPlayerClass)
			return id;
		else
		{
			cls = DefPlayerClass;
			gender = g;
		}
	}
	return 0;
}

// Supplies a player's skin and gender; while it is null, a default FPlayerSoundLook is used.
FPlayerSoundLook (*PlayerSoundLookHook)(int playernum) = nullptr;

static FPlayerSoundLook PlayerSoundLookOf(int playernum)
{
	return PlayerSoundLookHook != nullptr ? PlayerSoundLookHook(playernum) : FPlayerSoundLook{};
}

namespace
{
	const char *const GenderNames[] = {"male", "female", "neutral", "other"};
}

const char *D_GenderName(int gender)
{
	return GenderNames[gender >= 0 && gender < 4 ? gender : 0];
}

int D_GenderToInt(const char *text)
{
	for (int i = 0; i < 4; i++)
		if (strcasecmp(text, GenderNames[i]) == 0) return i;
	// Unknown words count as male, so the result can be used as a ListIndex position without a
	// check.
	return 0;
}

FString S_ActorSoundClass(const AActor *actor)
{
	const FName *property = static_cast<const FName *>(
	    const_cast<AActor *>(actor)->GetScriptVariable(FName("SoundClass"), nullptr));
	FString own = property != nullptr && *property != NAME_None ? FString(property->GetChars()) : FString();
	if (own.IsEmpty()) own = "player";
	const player_t *player = actor->player;
	// The slot number below is worked out from the pointer, so a player outside the array gets the
	// actor's own class.
	if (player == nullptr || player < players || player >= players + MAXPLAYERS) return own;
	if (!player->SoundClass.IsEmpty()) return player->SoundClass;
	// A skin of its own, not a class's base look, brings its own sounds, unless the body shuns skins.
	const AActor *body = player->mo;
	// Skins numbered below the count of player classes are the base looks: with three classes, 0
	// to 2 are passed over and 3 is the first that can bring its own sounds.
	const int skin = PlayerSoundLookOf(int(player - players)).Skin;
	if ((body == nullptr || !(body->flags4 & AF4_NOSKIN)) && skin >= int(PlayerClasses.Size()) &&
	    skin < int(PlayerSkins.Size()))
		return PlayerSkins[unsigned(skin)].Label;
	return own;
}

int S_ResolvePlayerSound(const AActor *actor, int refid)
{
	// An actor without a player does not use its own SoundClass here; it gets the game's standard
	// class with gender 0.
	if (actor == nullptr || actor->player == nullptr)
		return S_LookupPlayerSound(gameinfo.gametype == GAMETYPE_HEXEN ? "fighter" : "player", 0, refid);
	const player_t *player = actor->player;
	const int gender = player >= players && player < players + MAXPLAYERS
	                       ? PlayerSoundLookOf(int(player - players)).Gender
	                       : 0;
	return S_LookupPlayerSound(S_ActorSoundClass(actor).GetText(), gender, refid);
}

void S_MarkPlayerSoundsOfActor(const AActor *actor)
{
	int cls = FindPlayerClass(actor != nullptr ? S_ActorSoundClass(actor).GetText() : "player");
	if (cls < 0) cls = DefPlayerClass;
	if (unsigned(cls) >= PlayerClassLookups.size()) return;
	// The lists of all four genders are marked, not just the current one. Sounds that a lookup
	// would take from the default class are not added.
	for (uint16_t list : PlayerClassLookups[size_t(cls)].ListIndex)
	{
		if (list == 0xffff) continue;
		for (auto &[ref, id] : PlayerSoundLists[list])
			Engine().MarkUsed(id);
	}
}

unsigned S_GetSoundLength(int id)
{
	if (TheSoundEngine == nullptr || !Engine().IsValidSoundId(id)) return 0;
	// There is no actor to ask, so a reserved name is measured by the sound of the standard class
	// with gender 0.
	if (Flags(*Engine().GetSfx(id)) & SND_PlayerReserve) id = S_ResolvePlayerSound(nullptr, id);
	return Engine().GetSoundLength(id);
}

const FAmbientSound *S_FindAmbient(int number)
{
	auto it = Ambients.find(number);
	// The pointer stays good until the tables are cleared; a later $ambient with the same number
	// changes the entry in place.
	return it == Ambients.end() ? nullptr : &it->second;
}

unsigned S_NumPlayerSoundClasses()
{
	return unsigned(PlayerClassLookups.size());
}
// The index must be below S_NumPlayerSoundClasses, and it names a different class once a sort has
// moved the entries.
const char *S_PlayerSoundClassName(unsigned index)
{
	return PlayerClassLookups[index].Name.GetText();
}
int S_PlayerSoundOfClass(unsigned index, int gender, int refnum)
{
	uint16_t list = PlayerClassLookups[index].ListIndex[gender];
	// -1 means that the class has no list for this gender, 0 that the list lacks this reference.
	if (list == 0xffff) return -1;
	auto it = PlayerSoundLists[list].find(refnum);
	return it == PlayerSoundLists[list].end() ? 0 : it->second;
}
int S_PlayerSoundRefCount()
{
	return PlayerSoundRefCount;
}

void S_LoadSndInfo(bool redefine)
{
	if (redefine && DehackedSoundsAdded) return;
	// The first load comes before the skins are set up, which add their records afresh.
	if (!redefine) SkinSoundRecords.clear();
	S_ClearSoundData();
	CurrentPitchMask = 0;
	S_AddSoundLump("{ no sound }", SoundLump("DSEMPTY"));
	unsigned count = fileSystem.NumEntries;
	// Later lumps win, since S_AddSoundLump redefines a name it already knows.
	for (unsigned lump = 0; lump < count; lump++)
	{
		int ns = fileSystem.GetLumpNamespace(int(lump));
		if (ns == FileSys::Voices)
		{
			FString name;
			// A voice lump needs no definition: one with the short name ABC can be played as
			// svox/ABC.
			name.Format("svox/%s", fileSystem.GetShortName(int(lump)));
			S_AddSoundLump(name.GetText(), int(lump));
		}
		else if (ns == FileSys::Global && strcasecmp(fileSystem.GetShortName(int(lump)), "SNDINFO") == 0)
		{
			S_ParseSndInfoLump(int(lump));
		}
	}
	// The skins' references are found by name, so the lumps have to be read first. This adds
	// sounds and perhaps classes, so the hashing and the sort follow it, and the loop check comes
	// last, on the finished table.
	RegisterSkinSoundsAgain();
	Engine().HashSounds();
	ShrinkPlayerSoundLists();
	CheckSoundLoops();
}

// To be called after player sounds are added from outside: a new class drops the sorted flag, and
// until the next sort lookups do not fall back.
void S_ShrinkPlayerSoundLists()
{
	ShrinkPlayerSoundLists();
}

void S_AddLocalSndInfo(int lump)
{
	if (DehackedSoundsAdded)
	{
		Printf("Local SNDINFO cannot be combined with DSDHacked sounds!");
		return;
	}
	// This reads on top of the existing tables, clearing nothing, so names the level does not
	// mention keep their sounds.
	S_ParseSndInfoLump(lump);
	Engine().HashSounds();
	ShrinkPlayerSoundLists();
	CheckSoundLoops();
}

static void ParseSndInfo(FScriptScanner &sc)
{
	static const char *const Commands[] = {"$ambient",         "$map",          "$alias",
	                                       "$limit",           "$singular",     "$pitchshift",
	                                       "$pitchshiftrange", "$random",       "$playersound",
	                                       "$playersounddup",  "$playercompat", "$playeralias",
	                                       "$registered",      "$archivepath",  "$musicvolume",
	                                       "$mididevice",      "$ifdoom",       "$ifheretic",
	                                       "$ifhexen",         "$ifstrife",     "$endif",
	                                       "$rolloff",         "$volume",       "$musicalias",
	                                       "$edfoverride",     "$attenuation",  "$pitchset",
	                                       "$modplayer",       "$replaygain",   nullptr};
	// The order must match Commands, because the position found in that table is used as the case
	// value; a new command goes into both at the same place.
	enum
	{
		C_Ambient,
		C_Map,
		C_Alias,
		C_Limit,
		C_Singular,
		C_PitchShift,
		C_PitchShiftRange,
		C_Random,
		C_PlayerSound,
		C_PlayerSoundDup,
		C_PlayerCompat,
		C_PlayerAlias,
		C_Registered,
		C_ArchivePath,
		C_MusicVolume,
		C_MidiDevice,
		C_IfDoom,
		C_IfHeretic,
		C_IfHexen,
		C_IfStrife,
		C_EndIf,
		C_Rolloff,
		C_Volume,
		C_MusicAlias,
		C_EdfOverride,
		C_Attenuation,
		C_PitchSet,
		C_ModPlayer,
		C_ReplayGain,
	};
	// -1 until the first definition shows whether this text writes "name = lump" (1) or "name
	// lump" (0). The choice then holds for the whole text.
	int wantassigns = -1;
	// Once one definition has lost its lump every later pair is shifted: the first is the news.
	bool shiftReported = false;
	while (sc.GetString())
	{
		if (sc.TokenText[0] != '$')
		{
			FString name = sc.TokenText;
			const int nameLine = sc.Line;
			sc.MustGetString();
			if (wantassigns == -1) wantassigns = sc.CurrentEquals("=") ? 1 : 0;
			if (wantassigns == 1)
			{
				if (!sc.CurrentEquals("=")) sc.ScriptError("Missing '=' in SNDINFO");
				sc.MustGetString();
			}
			// A definition missing its lump takes the next line's first word as the lump, and every
			// pair after it is shifted: the error that follows stands far from the line at fault.
			if (sc.Line != nameLine && !shiftReported)
			{
				shiftReported = true;
				sc.ScriptWarning(
				    nameLine, "Sound '%s' has no lump name on its line; '%s' of line %d is taken as its lump",
				    name.GetText(), sc.TokenText, sc.Line);
			}
			S_AddSoundLump(name.GetText(), SoundLump(sc.TokenText));
			continue;
		}
		int cmd = sc.FindInTable(Commands);
		switch (cmd)
		{
		case C_Ambient:
		{
			sc.MustGetNumber();
			FAmbientSound ambient;
			int number = sc.Number;
			sc.MustGetString();
			ambient.Sound = Engine().FindSoundTentative(sc.TokenText, 2);
			sc.MustGetString();
			if (sc.CurrentEquals("point"))
			{
				ambient.Type |= 4;
				ambient.Attenuation = 1;
				if (sc.CheckFloat())
				{
					// The distance factor is optional, and zero or less is taken as 1.
					ambient.Attenuation = sc.Float > 0 ? float(sc.Float) : 1.f;
				}
				sc.MustGetString();
			}
			else if (sc.CurrentEquals("surround"))
			{
				ambient.Type |= 16;
				ambient.Attenuation = -1;
				sc.MustGetString();
			}
			else if (sc.CurrentEquals("world"))
			{
				sc.MustGetString();
			}
			// Random sets bit 1, periodic bit 2 and continuous both. "point 2 random 1 3 0.5" thus
			// sets bits 4 and 1, with attenuation 2, a period of 35 to 105 tics and volume 0.5.
			if (sc.CurrentEquals("continuous"))
				ambient.Type |= 3;
			else if (sc.CurrentEquals("random"))
			{
				ambient.Type |= 1;
				sc.MustGetFloat();
				// Seconds become tics at 35 a second, rounded down: 1.5 gives 52.
				ambient.PeriodMin = int(sc.Float * 35);
				sc.MustGetFloat();
				ambient.PeriodMax = int(sc.Float * 35);
			}
			else if (sc.CurrentEquals("periodic"))
			{
				ambient.Type |= 2;
				sc.MustGetFloat();
				ambient.PeriodMin = int(sc.Float * 35);
			}
			else
			{
				Printf("Unknown ambient type (%s)\n", sc.TokenText);
			}
			sc.MustGetFloat();
			ambient.Volume = float(std::clamp(sc.Float, 0.0, 1.0));
			Ambients[number] = ambient;
			break;
		}
		case C_Map:
		{
			sc.MustGetNumber();
			const int32_t level = sc.Number;
			sc.MustGetString();
			if (level != 0) HexenMusic[level] = sc.TokenText;
			break;
		}
		case C_Alias:
		{
			sc.MustGetString();
			int id = S_AddSoundLump(sc.TokenText, -1, &sc);
			sc.MustGetString();
			// The target may be defined later, so a tentative entry holds its place. The pointer
			// to the alias is fetched only afterwards, as a new entry can move the table.
			int target = Engine().FindSoundTentative(sc.TokenText, 2);
			FSoundInfo *sfx = Engine().GetSfx(id);
			sfx->Link = target;
			// The -1 marks an entry without a limit of its own; S_AddSoundLump puts 2 back if the
			// name later gets a lump.
			sfx->NearLimit = -1;
			break;
		}
		case C_Limit:
		{
			sc.MustGetString();
			int id = Engine().FindSoundTentative(sc.TokenText, 2);
			sc.MustGetNumber();
			FSoundInfo *sfx = Engine().GetSfx(id);
			sfx->NearLimit = int16_t(std::clamp(sc.Number, 0, 255));
			// The range is stored squared, so 512 becomes 262144; without the number the old range
			// stays.
			if (sc.CheckFloat()) sfx->LimitRange = float(sc.Float * sc.Float);
			break;
		}
		case C_Singular:
			sc.MustGetString();
			Engine().GetSfx(Engine().FindSoundTentative(sc.TokenText, 2))->Singular = true;
			break;
		case C_PitchShift:
		{
			sc.MustGetString();
			int id = Engine().FindSoundTentative(sc.TokenText, 2);
			sc.MustGetNumber();
			Engine().GetSfx(id)->PitchMask = uint8_t(PitchMaskOf(sc.Number));
			break;
		}
		case C_PitchShiftRange:
			sc.MustGetNumber();
			// This affects entries created from here on, in later lumps too, until the next such
			// command or full load.
			CurrentPitchMask = uint8_t(PitchMaskOf(sc.Number));
			break;
		case C_Random:
		{
			sc.MustGetString();
			FString name = sc.TokenText;
			int id = S_AddSoundLump(name.GetText(), -1, &sc);
			sc.MustGetStringName("{");
			TDynArray<int32_t> members;
			while (sc.GetString() && !sc.CurrentEquals("}"))
			{
				int member = Engine().FindSoundTentative(sc.TokenText, 2);
				// Only a direct reference to itself is dropped here; longer loops are left to
				// CheckSoundLoops.
				if (member == id)
				{
					Printf("Definition of random sound '%s' refers to itself recursively.\n", sc.TokenText);
					continue;
				}
				members.Push(member);
			}
			// A single member makes a plain alias instead of a list. With no members the name
			// stays defined but has neither lump nor link.
			if (members.Size() == 1)
			{
				FSoundInfo *sfx = Engine().GetSfx(id);
				sfx->Link = members[0];
				sfx->NearLimit = -1;
			}
			else if (members.Size() > 1)
			{
				Engine().AddChoiceList(id, std::move(members));
			}
			break;
		}
		case C_PlayerSound:
		{
			FString pclass;
			int gender;
			int refid = ParsePlayerSoundCommon(sc, pclass, gender);
			int id = S_AddPlayerSound(pclass.GetText(), gender, refid, SoundLump(sc.TokenText));
			// The flag makes the lookup accept this entry as it is, instead of falling back to
			// another gender or class.
			if (strcasecmp(sc.TokenText, "dsempty") == 0) Flags(*Engine().GetSfx(id)) |= SND_PlayerSilent;
			break;
		}
		case C_PlayerSoundDup:
		{
			FString pclass;
			int gender;
			int refid = ParsePlayerSoundCommon(sc, pclass, gender);
			int target = Engine().FindSoundNoHash(sc.TokenText);
			if (target == 0 || !(Flags(*Engine().GetSfx(target)) & SND_PlayerReserve))
			{
				sc.ScriptError("%s is not a player sound", sc.TokenText);
			}
			// The source is resolved now, so redefining it further down does not change the copy.
			int sound = S_LookupPlayerSound(pclass.GetText(), gender, target);
			S_AddPlayerSoundExisting(pclass.GetText(), gender, refid, sound);
			break;
		}
		case C_PlayerCompat:
		{
			FString pclass;
			int gender;
			int refid = ParsePlayerSoundCommon(sc, pclass, gender);
			int id = S_AddSoundLump(sc.TokenText, -1, &sc);
			FSoundInfo *sfx = Engine().GetSfx(id);
			sfx->Link = S_LookupPlayerSound(pclass.GetText(), gender, refid);
			// The flag makes a later plain definition of this name reach the player sound in Link.
			Flags(*sfx) |= SND_PlayerCompat;
			break;
		}
		case C_PlayerAlias:
		{
			FString pclass;
			int gender;
			int refid = ParsePlayerSoundCommon(sc, pclass, gender);
			int sound = Engine().FindSoundTentative(sc.TokenText, 2);
			// The list points straight at the named sound, which need not be a player sound nor be
			// defined yet.
			S_AddPlayerSoundExisting(pclass.GetText(), gender, refid, sound);
			break;
		}
		case C_Registered:
		case C_EdfOverride:
		case C_ReplayGain:
			break;
		case C_ArchivePath:
			sc.MustGetString();
			break;
		case C_MusicVolume:
		{
			sc.MustGetString();
			FString musicname = sc.TokenText;
			sc.MustGetString();
			FString value = sc.TokenText;
			char *end = nullptr;
			double factor = strtod(value.GetText(), &end);
			// strtod stops at the first character that is not part of the number. Nothing left
			// means a plain factor; "-6db" leaves "db" and gives 10^(-6/20), about 0.5.
			if (end != nullptr && *end != 0)
			{
				if (strcasecmp(end, "db") == 0)
					factor = pow(10.0, factor / 20.0);
				else
					sc.ScriptError("Bad value for music volume: %s", value.GetText());
			}
			// The table is keyed by lump, so a setting for a song that is not loaded is dropped.
			if (int lump = S_FindMusicLump(musicname.GetText()); lump >= 0)
				MusicVolumeTable[lump] = float(factor);
			break;
		}
		case C_MidiDevice:
		{
			sc.MustGetString();
			FString musicname = sc.TokenText;
			// The arguments follow a comma that may touch the word ("opl,2"): in token mode the
			// comma stands apart from it, and without one the word is read again as it stands.
			const FScannerPosition beforeWord = sc.SavePos();
			sc.SetCMode(true);
			sc.MustGetString();
			FString word = sc.TokenText;
			const bool withArgs = sc.CheckString(",");
			sc.SetCMode(false);
			if (!withArgs)
			{
				sc.RestorePos(beforeWord);
				sc.MustGetString();
				word = sc.TokenText;
			}
			static const struct
			{
				const char *Name;
				int Device;
			} devices[] = {{"timidity", 3}, {"fmod", 2},     {"sndsys", 2},     {"standard", 0},
			               {"opl", 1},      {"default", -1}, {"fluidsynth", 4}, {"gus", 5},
			               {"wildmidi", 6}, {"adl", 7},      {"opn", 8}};
			FMidiDeviceSetting setting;
			bool known = false;
			for (const auto &d : devices)
			{
				if (strcasecmp(word.GetText(), d.Name) == 0)
				{
					setting.Device = d.Device;
					known = true;
				}
			}
			if (!known) sc.ScriptError("Unknown MIDI device %s\n", word.GetText());
			if (withArgs)
			{
				sc.MustGetString();
				setting.Args = sc.TokenText;
			}
			if (int lump = S_FindMusicLump(musicname.GetText()); lump >= 0) MidiDeviceTable[lump] = setting;
			break;
		}
		case C_IfDoom:
		case C_IfHeretic:
		case C_IfHexen:
		case C_IfStrife:
			// Skipping the three characters of "$if" leaves the game's name: "$ifdoom" is tested
			// as "doom".
			if (!IsGameType(sc.TokenText + 3))
			{
				// The skip ends at the first $endif, so these blocks do not nest; without one it
				// runs to the end of the text.
				while (sc.GetString() && !sc.CurrentEquals("$endif"))
				{
				}
			}
			break;
		case C_Rolloff:
		{
			sc.MustGetString();
			FRolloffSettings *rolloff;
			if (sc.CurrentEquals("*"))
				rolloff = &Engine().GetDefaultRolloff();
			else
				rolloff = &Engine().GetSfx(Engine().FindSoundTentative(sc.TokenText, 2))->Rolloff;
			// The type word is optional. When a number comes first, CheckFloat has already read
			// the minimum distance into sc.Float and the present type is kept.
			int type = -1;
			if (!sc.CheckFloat())
			{
				sc.MustGetString();
				if (sc.CurrentEquals("linear"))
					type = ROLLOFF_Linear;
				else if (sc.CurrentEquals("log"))
					type = ROLLOFF_Log;
				else if (sc.CurrentEquals("custom"))
					type = ROLLOFF_Custom;
				else
					sc.ScriptError("Unknown rolloff type '%s'", sc.TokenText);
				sc.MustGetFloat();
			}
			if (type >= 0) rolloff->RolloffType = type;
			rolloff->MinDistance = float(sc.Float);
			sc.MustGetFloat();
			rolloff->MaxDistance = float(sc.Float);
			break;
		}
		case C_Volume:
		{
			sc.MustGetString();
			int id = Engine().FindSoundTentative(sc.TokenText, 2);
			sc.MustGetFloat();
			Engine().GetSfx(id)->Volume = float(sc.Float);
			break;
		}
		case C_MusicAlias:
		{
			sc.MustGetString();
			FName music = sc.TokenText;
			sc.MustGetString();
			FName target = sc.TokenText;
			// An add-on's own song, loaded after this definition, wins over the alias.
			int musicLump = fileSystem.CheckNumForName(music.GetChars(), FileSys::Music);
			// Text read from memory can have no lump behind it and so no file to compare; the
			// alias is then not held back by this test.
			if (musicLump >= 0 && sc.LumpIndex >= 0)
			{
				int musicFile = fileSystem.GetLumpFileIndex(musicLump);
				if (musicFile > fileSystem.GetLumpFileIndex(sc.LumpIndex) &&
				    musicFile > fileSystem.IwadLastFile)
					break;
			}
			// An alias to a song that is not loaded is ignored, and an earlier alias of the same
			// name stays. NAME_None is let through as a target.
			if (target != NAME_None && S_FindMusicLump(target.GetChars()) < 0) break;
			MusicAliases[music.GetIndex()] = target;
			break;
		}
		case C_Attenuation:
		{
			sc.MustGetString();
			int id = Engine().FindSoundTentative(sc.TokenText, 2);
			sc.MustGetFloat();
			Engine().GetSfx(id)->Attenuation = float(sc.Float);
			break;
		}
		case C_PitchSet:
		{
			sc.MustGetString();
			int id = Engine().FindSoundTentative(sc.TokenText, 2);
			sc.MustGetFloat();
			FSoundInfo *sfx = Engine().GetSfx(id);
			sfx->PitchMin = float(sc.Float);
			// With a single number the maximum is set to 0.
			sfx->PitchMax = sc.CheckFloat() ? float(sc.Float) : 0.f;
			break;
		}
		case C_ModPlayer:
		{
			sc.MustGetString();
			FString musicname = sc.TokenText;
			sc.MustGetString();
			if (strcasecmp(sc.TokenText, "xmp") != 0 && strcasecmp(sc.TokenText, "libxmp") != 0 &&
			    strcasecmp(sc.TokenText, "dumb") != 0 && strcasecmp(sc.TokenText, "libdumb") != 0)
			{
				sc.ScriptError("Unknown Module player %s\n", sc.TokenText);
			}
			// Both spellings of each player are told apart by an x at position 0 (xmp) or 3
			// (libxmp), which gives 0; dumb and libdumb give 1.
			if (int lump = S_FindMusicLump(musicname.GetText()); lump >= 0)
				ModulePlayerTable[lump] =
				    tolower(sc.TokenText[0]) == 'x' || tolower(sc.TokenText[3]) == 'x' ? 0 : 1;
			break;
		}
		case C_EndIf:
		// An $endif met here closes a block that applied, so there is nothing left to do.
		default:
			break;
		}
	}
}

// This only parses. The caller has to hash, sort and check for loops afterwards, as S_LoadSndInfo
// and S_AddLocalSndInfo do.
void S_ParseSndInfoLump(int lump)
{
	FScriptScanner sc;
	OpenScannerLumpNum(sc, lump);
	ParseSndInfo(sc);
}

void S_ParseSndInfoText(const char *name, const char *text, size_t length)
{
	FScriptScanner sc;
	sc.OpenMem(name, text, length);
	ParseSndInfo(sc);
}

void S_ParseMusInfo()
{
	// FindLump moves lastlump forward, so each call goes on from the lump found before.
	int lastlump = 0, lump;
	while ((lump = fileSystem.FindLump("MUSINFO", &lastlump)) != -1)
	{
		FScriptScanner sc;
		OpenScannerLumpNum(sc, lump);
		try
		{
			while (sc.GetString())
			{
				LevelInfo *map = FindLevelInfo(sc.TokenText, false);
				// An unknown map is only reported; its pairs are still read below, or their
				// numbers would be taken for map names.
				if (map == nullptr) sc.ScriptMessage("Unknown map '%s'", sc.TokenText);
				// The pairs run until the next map name: a number, then a music name.
				while (sc.CheckNumber())
				{
					int number = sc.Number;
					sc.MustGetString();
					// Pairs numbered 0 or less are dropped, and a repeated number replaces the
					// earlier song. Pairs stored before an error in the lump stay.
					if (map != nullptr && number > 0) map->MusicMap[number] = FName(sc.TokenText);
				}
			}
		}
		catch (const CRecoverableError &err)
		{
			// One lump's error ends that lump; the next is read.
			Printf("%s", err.what());
		}
	}
}
