// Weapon slots (weaponslots.h): the slot lists, their set-up, the console commands, the net
// commands with their receiver and the weapon index table.
#include "simulation/gamedata/weaponslots.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "simulation/records/actor.h"
#include "simulation/records/gameglobals.h"
#include "simulation/records/player.h"
#include "simulation/gamedata/actors/actorinfo.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/utility/configfile.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/scriptruntime/objects/registrygeneration.h"
#include "framework/utility/engineerrors.h"
#include "simulation/gamedata/gamebaseclasses.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "framework/utility/printf.h"
#include "simulation/gamedata/actors/propertyhelpers.h"
#include "framework/utility/services/gamesessionservice.h"
#include "framework/utility/services/netcommandservice.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vm.h"

// Fills each player's weapon slots and changes them through net commands. SetupWeaponSlots
// rebuilds the slots from class data, applies the local choices to a copy and sends the slots that
// differ; WeaponSlots_NetCommand writes them into the player record when they arrive. Weapons
// travel as indexes, so BuildWeaponIndexTable or ReadWeaponIndexTable has to run first, and both
// ends need the same table order. The console commands depend on shared state: setslot and
// addslotdefault store their text while ReadingKeyConf is set, and all three slot commands write
// straight into WeaponSetupTarget when it is set and otherwise send a net command.
CVAR(Bool, setslotstrict, true, CVF_Archive, "a replayed setslot replaces the slot instead of adding to it");

TDynArray<FString> StoredKeyConfWeaponCommands;
FString WeaponSectionName;

namespace
{
	// The slots the stored KEYCONF commands act on while they are replayed; null otherwise.
	FWeaponSlots *WeaponSetupTarget = nullptr;

	// Index to class, with entry 0 null for "no weapon". WeaponIndexMap is the way back and holds
	// no null key, so the two have to be refilled together.
	TDynArray<PClassInfo *> WeaponIndexTable;
	TMap<PClassInfo *, int> WeaponIndexMap;
	// The class registry the table's records belong to. A registry rebuilt since (a restart)
	// freed them: the table is forgotten until the start-up builds it anew.
	unsigned WeaponIndexGeneration = 0;

	// Compares generation numbers and drops the records without touching them, since they may
	// already be freed. Until the table is built or read again it is empty: WeaponIndex then gives
	// 0 for every class and Net_ReadWeapon gives null.
	void ForgetStaleWeaponIndexTable()
	{
		if (WeaponIndexGeneration == ClassRegistryGeneration) return;
		WeaponIndexTable.Clear();
		WeaponIndexMap.Clear();
		WeaponIndexGeneration = ClassRegistryGeneration;
	}

	bool IsWeaponClass(PClassInfo *type)
	{
		// While no base weapon class is set, nothing counts as a weapon, so neither the slots nor
		// the index table take anything in.
		return type != nullptr && GameBaseClasses.Weapon != nullptr &&
		       type->IsDescendantOf(GameBaseClasses.Weapon);
	}

	int ConsolePlayer()
	{
		return GameSessionService->ConsolePlayer();
	}

	// The class of the console player's body; null outside a level, where there is none.
	PClassInfo *ConsolePlayerBodyClass()
	{
		const int player = ConsolePlayer();
		if (player < 0 || player >= MAXPLAYERS) return nullptr;
		AActor *body = players[player].mo;
		return body != nullptr ? body->GetClass() : nullptr;
	}

	// The slot number of a command argument, -1 when it is none.
	int SlotArgument(const char *text)
	{
		const int slot = atoi(text);
		return slot >= 0 && slot < NUM_WEAPON_SLOTS ? slot : -1;
	}

	// Writes the part both set commands share: the slot, the count, then one or two bytes per
	// weapon. The count is a single byte, so a list may hold at most 255 weapons.
	void WriteSlotList(TDynArray<uint8_t> &out, int slot, const TDynArray<PClassInfo *> &weapons)
	{
		out.Push(uint8_t(slot));
		out.Push(uint8_t(weapons.Size()));
		for (PClassInfo *weapon : weapons)
			WriteWeapon(out, weapon);
	}

	void Send(const TDynArray<uint8_t> &command)
	{
		NetCommandService->WriteCommand(command.Data(), command.Size());
	}

	// Points WeaponSetupTarget at some slots for the life of the guard. The former value is put
	// back on every way out of the scope, an exception included, so guards may nest.
	struct FSetupTargetGuard
	{
		FWeaponSlots *Saved;
		explicit FSetupTargetGuard(FWeaponSlots *slots) : Saved(WeaponSetupTarget)
		{
			WeaponSetupTarget = slots;
		}
		~FSetupTargetGuard() { WeaponSetupTarget = Saved; }
	};

	// The names of the player class's `Slot` array, none when the class has no such array.
	const char *PlayerClassSlot(PClassInfo *playerclass, int slot)
	{
		// The array is found through the class's symbols and read from the class defaults, so no
		// body of that class has to exist yet.
		PSymbol *sym = playerclass->FindSymbol(FName("Slot"), true);
		if (sym == nullptr || !sym->IsKindOf(RUNTIME_CLASS(PField))) return nullptr;
		FScriptVariable var =
		    FindScriptVariable(reinterpret_cast<AActor *>(playerclass->Defaults), playerclass, "Slot");
		if (!var.Type->isArray()) return nullptr;
		auto *array = static_cast<PArray *>(var.Type);
		// The cast turns a negative slot into a huge number, so one test bounds both ends. An
		// array shorter than the slot count leaves the later slots without names.
		if (unsigned(slot) >= array->ElementCount) return nullptr;
		FName name(
		    ENamedName(array->ElementType->GetValueInt(var.Address + size_t(slot) * array->ElementSize)));
		return name == NAME_None ? nullptr : name.GetChars();
	}
} // namespace

// ---- one slot ----

bool FWeaponSlotList::AddWeapon(PClassInfo *type)
{
	// An unknown weapon name arrives here as a null class and is refused without a message, so the
	// text lists skip such names quietly.
	if (type == nullptr) return false;
	if (!IsWeaponClass(type))
	{
		Printf("Can't add non-weapon %s to weapon slots\n", type->GetTypeName());
		return false;
	}
	// A weapon already in the slot keeps its place and still counts as success. A new one gets
	// position -1, which Sort would place ahead of any position of zero or more.
	if (LocateWeapon(type) < 0) Weapons.Push({type, -1});
	return true;
}

bool FWeaponSlotList::AddWeapon(const char *name)
{
	return AddWeapon(FindActorClass(name));
}

// Splits the text at blanks and adds each name in turn, so the order in the text becomes the order
// in the slot. With clear set, a null or blank text leaves the slot empty.
void FWeaponSlotList::AddWeaponList(const char *text, bool clear)
{
	if (clear) Clear();
	const char *at = text != nullptr ? text : "";
	while (*at != 0)
	{
		// The cast matters for bytes above 127: where char is signed they would be negative and
		// count as blanks, splitting a name. The terminator is also <= ' ', so the inner loop
		// below stops at the end of the text.
		while (*at != 0 && uint8_t(*at) <= ' ')
			at++;
		const char *start = at;
		while (uint8_t(*at) > ' ')
			at++;
		if (at > start) AddWeapon(FString(start, size_t(at - start)).GetText());
	}
}

int FWeaponSlotList::LocateWeapon(PClassInfo *type) const
{
	for (unsigned i = 0; i < Weapons.Size(); i++)
	{
		if (Weapons[i].Type == type) return int(i);
	}
	return -1;
}

void FWeaponSlotList::Sort()
{
	// The sort is stable, so weapons with equal positions stay in the order they were added.
	std::stable_sort(Weapons.begin(), Weapons.end(),
	                 [](const Entry &a, const Entry &b) { return a.Position < b.Position; });
}

void FWeaponSlotList::SetInitialPositions()
{
	const int count = Size();
	if (count == 1)
	{
		// A lone weapon sits in the middle of the range; the formula below would divide by zero
		// for it.
		Weapons[0].Position = 0x8000;
		return;
	}
	// Spreads the weapons evenly from 128 to 65408, leaving gaps for others to sort into: three
	// weapons get 128, 32768 and 65408. An empty slot never enters the loop, so its divisor of -1
	// is not used.
	for (int i = 0; i < count; i++)
		Weapons[i].Position = i * 65280 / (count - 1) + 128;
}

// ---- the ten slots ----

void FWeaponSlots::Clear()
{
	for (FWeaponSlotList &slot : Slots)
		slot.Clear();
}

// Gives 0 when any slot already holds the weapon, 1 when it was added and 2 when the slot number
// or the class was refused. The search comes first, so a weapon held elsewhere gives 0 even for a
// bad slot number.
int FWeaponSlots::AddSlot(int slot, PClassInfo *type)
{
	int found, index;
	if (LocateWeapon(type, &found, &index)) return 0;
	if (slot < 0 || slot >= NUM_WEAPON_SLOTS) return 2;
	return Slots[slot].AddWeapon(type) ? 1 : 2;
}

bool FWeaponSlots::LocateWeapon(PClassInfo *type, int *slot, int *index) const
{
	for (int i = 0; i < NUM_WEAPON_SLOTS; i++)
	{
		const int at = Slots[i].LocateWeapon(type);
		if (at >= 0)
		{
			if (slot != nullptr) *slot = i;
			if (index != nullptr) *index = at;
			return true;
		}
	}
	return false;
}

// Unlike AddSlot, this looks for duplicates in the named slot only, so a weapon may end up in
// several slots. A null class or a slot out of range is dropped without a message, as both can
// come from the net.
void FWeaponSlots::NetAddToSlot(int slot, PClassInfo *type, bool report)
{
	if (type == nullptr || slot < 0 || slot >= NUM_WEAPON_SLOTS) return;
	if (!Slots[slot].AddWeapon(type) && report)
		Printf("Could not add %s to slot %d\n", type->GetTypeName(), slot);
}

// Adds the weapon unless some slot already has it. A class that is no weapon gives 2 before
// AddWeapon could print its own message.
int FWeaponSlots::AddSlotDefault(int slot, PClassInfo *type, bool report)
{
	if (!IsWeaponClass(type)) return 2;
	const int result = AddSlot(slot, type);
	if (result == 2 && report) Printf("Could not add %s to slot %d\n", type->GetTypeName(), slot);
	return result;
}

void FWeaponSlots::PrintSettings() const
{
	// Counts from 1 and wraps, so slot 0 is listed last, as on the keyboard's number row.
	for (int i = 1; i <= NUM_WEAPON_SLOTS; i++)
	{
		const FWeaponSlotList &slot = Slots[i % NUM_WEAPON_SLOTS];
		if (slot.Size() == 0) continue;
		Printf("Slot[%d]=", i % NUM_WEAPON_SLOTS);
		for (const FWeaponSlotList::Entry &entry : slot.Weapons)
			Printf("%s ", entry.Type->GetTypeName());
		Printf("\n");
	}
}

// The sources run in order of weight: the player class's lists, then the weapons' own choices,
// then the game's defaults, which count only if the first two left every slot empty.
void FWeaponSlots::StandardSetup(PClassInfo *playerclass)
{
	Clear();
	if (playerclass != nullptr)
	{
		for (int i = 0; i < NUM_WEAPON_SLOTS; i++)
		{
			if (const char *names = PlayerClassSlot(playerclass, i)) Slots[i].AddWeaponList(names, false);
		}
	}
	// Positions are spread before the other weapons join, so that these can sort in between. With
	// a class list of three at 128, 32768 and 65408, a weapon choosing 40000 lands between the
	// second and the third.
	for (FWeaponSlotList &slot : Slots)
	{
		if (slot.Size() > 0) slot.SetInitialPositions();
	}

	// The weapons no slot holds yet choose their own slot and position.
	// Looked up once per weapon class (a restart makes a new one).
	static PClassInfo *checkedClass = nullptr;
	static int checkIndex = -1;
	if (checkedClass != GameBaseClasses.Weapon)
	{
		checkedClass = GameBaseClasses.Weapon;
		checkIndex = checkedClass != nullptr ? GetVirtualIndex(checkedClass, "CheckAddToSlots") : -1;
	}
	for (PClassInfo *type : PClassInfo::AllClasses)
	{
		// A weapon the player class already listed is not asked, so it cannot appear a second
		// time.
		if (checkIndex < 0 || !IsWeaponClass(type) || LocateWeapon(type, nullptr, nullptr)) continue;
		if (unsigned(checkIndex) >= type->Virtuals.Size() || type->Virtuals[checkIndex] == nullptr) continue;
		// The function is called on the class defaults, not on a weapon in the world. The slot
		// starts at -1, so it stays out of range and nothing is added if the call leaves it
		// untouched.
		VMValue param(static_cast<void *>(type->Defaults));
		int slot = -1, position = 0;
		VMReturn rets[2] = {VMReturn(&slot), VMReturn(&position)};
		VMCall(type->Virtuals[checkIndex], &param, 1, rets, 2);
		if (slot >= 0 && slot < NUM_WEAPON_SLOTS) Slots[slot].Weapons.Push({type, position});
	}
	for (FWeaponSlotList &slot : Slots)
		slot.Sort();

	// One weapon in any slot is enough to keep the defaults out altogether; they do not fill
	// single empty slots.
	if (std::any_of(std::begin(Slots), std::end(Slots),
	                [](const FWeaponSlotList &s) { return s.Size() > 0; }))
		return;
	for (int i = 0; i < NUM_WEAPON_SLOTS; i++)
	{
		for (FName name : gameinfo.DefaultWeaponSlots[i])
		{
			PClassInfo *type = FindActorClass(name.GetChars());
			if (type == nullptr)
				Printf("Unknown weapon class '%s' found in default weapon slot assignments\n",
				       name.GetChars());
			else
				Slots[i].AddWeapon(type);
		}
	}
}

// Returns how many slot keys the section had, which LocalSetup uses to decide on its fallback. A
// key with an empty value counts too, and empties its slot.
int FWeaponSlots::RestoreSlots(FConfigFile *config, const char *prefix)
{
	FString section = FString(prefix) + ".Weapons";
	if (config == nullptr || !config->SelectSection(section.GetText())) return 0;
	int count = 0;
	const char *key;
	const char *value;
	while (config->NextEntry(key, value))
	{
		// Exactly "Slot[" and one digit and "]": anything else is someone else's key.
		if (strncasecmp(key, "Slot[", 5) != 0 || key[5] < '0' || key[5] > '9' || key[6] != ']' || key[7] != 0)
			continue;
		// The slot is replaced, not added to, so slots the section does not name keep what the
		// earlier set-up gave them.
		Slots[key[5] - '0'].AddWeaponList(value, true);
		count++;
	}
	return count;
}

// The configuration is read last, so its lists override the KEYCONF ones. With a weapon section
// "Mod" and a class "Fighter" it tries "Mod.Fighter.Weapons" first, and "Mod.Weapons" only when
// that held no slot key.
void FWeaponSlots::LocalSetup(PClassInfo *playerclass)
{
	PlayKeyConfWeapons(*this);
	FConfigFile *config = GameSessionService->GameConfig();
	const char *name = playerclass != nullptr ? playerclass->GetTypeName() : "";
	if (WeaponSectionName.IsEmpty())
	{
		RestoreSlots(config, name);
	}
	else if (RestoreSlots(config, (WeaponSectionName + "." + name).GetText()) == 0)
	{
		RestoreSlots(config, WeaponSectionName.GetText());
	}
}

// Compares classes and their order but not positions, which are not sent. A differing slot goes
// out whole; one that is empty here goes out with a count of 0, which clears it at the receiver.
void FWeaponSlots::SendDifferences(int playernum, const FWeaponSlots &reference) const
{
	for (int i = 0; i < NUM_WEAPON_SLOTS; i++)
	{
		const FWeaponSlotList &mine = Slots[i];
		const FWeaponSlotList &theirs = reference.Slots[i];
		bool same = mine.Size() == theirs.Size();
		for (int j = 0; same && j < mine.Size(); j++)
			same = mine.GetWeapon(j) == theirs.GetWeapon(j);
		if (same) continue;
		TDynArray<uint8_t> command;
		if (playernum == ConsolePlayer())
		{
			command.Push(NetSlotSet);
		}
		else
		{
			command.Push(NetSlotSetForPlayer);
			command.Push(uint8_t(playernum));
		}
		TDynArray<PClassInfo *> weapons;
		for (const FWeaponSlotList::Entry &entry : mine.Weapons)
			weapons.Push(entry.Type);
		WriteSlotList(command, i, weapons);
		Send(command);
	}
}

void SetupWeaponSlots(int playernum, PClassInfo *pawnclass)
{
	if (playernum < 0 || playernum >= MAXPLAYERS) return;
	FWeaponSlots &own = players[playernum].weapons;
	own.StandardSetup(pawnclass);
	// A bot has no machine of its own: the arbitrator gives it the game's KEYCONF slots, and
	// nobody's configuration, so that every node sets up the same slots for it.
	const bool bot = players[playernum].Bot != nullptr && ConsolePlayer() == Net_Arbitrator;
	if (playernum != ConsolePlayer() && !bot) return;
	// The local choices go into a copy. Writing them into the player record here would change this
	// machine before the others, and would leave SendDifferences nothing to compare with.
	FWeaponSlots local = own;
	if (bot)
		PlayKeyConfWeapons(local);
	else
		local.LocalSetup(pawnclass);
	local.SendDifferences(playernum, own);
}

void PlayKeyConfWeapons(FWeaponSlots &slots)
{
	FSetupTargetGuard guard(&slots);
	for (const FString &text : StoredKeyConfWeaponCommands)
		QueueCommandString(text.GetText());
}

// ---- the weapon index table ----

void BuildWeaponIndexTable()
{
	WeaponIndexGeneration = ClassRegistryGeneration;
	WeaponIndexTable.Clear();
	WeaponIndexTable.Push(nullptr);
	for (PClassInfo *type : PClassInfo::AllClasses)
	{
		if (IsWeaponClass(type)) WeaponIndexTable.Push(type);
	}
	// Every machine sorts the same way, whatever order the classes were loaded in.
	const int game = gameinfo.gametype;
	// Ranks a class by its game mask: 0 when it shares a bit with the current game, 1 when the
	// mask is empty and so ties it to no game, 2 when it names only other games.
	auto group = [game](PClassInfo *type)
	{
		const ActorInfo *info = type->GetActorInfo();
		const int mask = info != nullptr ? info->GameMask : 0;
		return (mask & game) != 0 ? 0 : mask == 0 ? 1 : 2;
	};
	// Sorting starts at the second entry, so the null stays at index 0.
	std::stable_sort(WeaponIndexTable.begin() + 1, WeaponIndexTable.end(),
	                 [&](PClassInfo *a, PClassInfo *b)
	                 {
		                 const int ga = group(a), gb = group(b);
		                 if (ga != gb) return ga < gb;
		                 return strcasecmp(a->GetTypeName(), b->GetTypeName()) < 0;
	                 });
	WeaponIndexMap.Clear();
	for (unsigned i = 1; i < WeaponIndexTable.Size(); i++)
		WeaponIndexMap.Insert(WeaponIndexTable[i], int(i));
}

// Null, a class that is no weapon and a class missing from the table all give 0, the index of "no
// weapon".
int WeaponIndex(PClassInfo *type)
{
	ForgetStaleWeaponIndexTable();
	const int *index = type != nullptr ? WeaponIndexMap.CheckKey(type) : nullptr;
	return index != nullptr ? *index : 0;
}

int WeaponIndexCount()
{
	ForgetStaleWeaponIndexTable();
	return int(WeaponIndexTable.Size());
}

// Indexes below 128 take one byte. Larger ones put the low seven bits first, with the top bit set,
// and the rest in a second byte: 300 becomes 172 and 2, which reads back as 44 + 2 * 128. Two
// bytes reach up to 32767.
void WriteWeapon(TDynArray<uint8_t> &out, PClassInfo *type)
{
	const int index = WeaponIndex(type);
	if (index < 128)
	{
		out.Push(uint8_t(index));
	}
	else
	{
		out.Push(uint8_t((index & 0x7F) | 0x80));
		out.Push(uint8_t(index >> 7));
	}
}

PClassInfo *Net_ReadWeapon(const uint8_t *&stream, const uint8_t *end)
{
	if (stream >= end) return nullptr;
	unsigned index = *stream++;
	if (index & 0x80)
	{
		if (stream >= end) return nullptr;
		index = (index & 0x7F) | unsigned(*stream++) << 7;
	}
	ForgetStaleWeaponIndexTable();
	// The stream has already moved past an index the table does not know, so the weapons after it
	// still read correctly.
	return index < WeaponIndexTable.Size() ? WeaponIndexTable[index] : nullptr;
}

void WriteWeaponIndexTable(TDynArray<uint8_t> &out)
{
	ForgetStaleWeaponIndexTable();
	// The count includes the nameless entry 0 and is capped to fit 16 bits: a table of three
	// weapons writes 0 and 4, then three names.
	const unsigned count = std::min(WeaponIndexTable.Size(), 0xFFFFu);
	out.Push(uint8_t(count >> 8));
	out.Push(uint8_t(count));
	for (unsigned i = 1; i < count; i++)
	{
		const char *name = WeaponIndexTable[i]->GetTypeName();
		for (const char *c = name;; c++)
		{
			out.Push(uint8_t(*c));
			if (*c == 0) break;
		}
	}
}

bool ReadWeaponIndexTable(const uint8_t *&stream, const uint8_t *end)
{
	if (end - stream < 2) return false;
	const unsigned count = unsigned(stream[0]) << 8 | stream[1];
	const uint8_t *at = stream + 2;
	TDynArray<PClassInfo *> table;
	table.Push(nullptr);
	for (unsigned i = 1; i < count; i++)
	{
		// The search is bounded by the bytes left, so a name without its terminator, or no bytes
		// at all, ends the read. Neither the stream nor the table in use has been changed by then.
		const uint8_t *zero = static_cast<const uint8_t *>(memchr(at, 0, size_t(end - at)));
		if (zero == nullptr) return false;
		// The table comes from a demo or another node: what it names is switched to and used as
		// a weapon, so any other class reads as none.
		PClassInfo *type = FindActorClass(reinterpret_cast<const char *>(at));
		// An unusable name still takes its entry, as null; dropping it would shift the index of
		// every weapon after it.
		table.Push(IsWeaponClass(type) ? type : nullptr);
		at = zero + 1;
	}
	stream = at;
	WeaponIndexTable = std::move(table);
	WeaponIndexGeneration = ClassRegistryGeneration;
	WeaponIndexMap.Clear();
	for (unsigned i = 1; i < WeaponIndexTable.Size(); i++)
	{
		if (WeaponIndexTable[i] != nullptr) WeaponIndexMap.Insert(WeaponIndexTable[i], int(i));
	}
	return true;
}

// ---- the net commands ----

void WeaponSlots_NetCommand(int command, int sender, const uint8_t *&stream, const uint8_t *end)
{
	// Past the end of the data this gives -1, which the range checks below refuse like any other
	// bad number.
	auto byte = [&]() -> int { return stream < end ? *stream++ : -1; };
	const bool validSender = sender >= 0 && sender < MAXPLAYERS;
	const bool report = sender == ConsolePlayer();
	switch (command)
	{
	case NetSlotSet:
	case NetSlotSetForPlayer:
	{
		int player = sender;
		if (command == NetSlotSetForPlayer)
		{
			// The player number comes from a peer: only a player of this game may be named, and
			// only the sender itself or a bot, whose slots the arbitrator sets up; a player's
			// slots are its own machine's to choose.
			player = byte();
			// The range is tested before the number is used as an index. A refused player becomes
			// -1, and the rest of the command is still read.
			if (player < 0 || player >= MAXPLAYERS || !GameSessionService->PlayerInGame(player)) player = -1;
			if (player >= 0 && player != sender &&
			    (sender != Net_Arbitrator || players[player].Bot == nullptr))
				player = -1;
		}
		const int slot = byte();
		// A missing count reads as none, so the loop does not run.
		const int count = std::max(byte(), 0);
		const bool apply = (command == NetSlotSetForPlayer || validSender) && player >= 0 && slot >= 0 &&
		                   slot < NUM_WEAPON_SLOTS;
		// The slot is emptied before the weapons arrive, so the command replaces its contents and
		// a count of 0 just clears it.
		if (apply) players[player].weapons.Slots[slot].Clear();
		for (int i = 0; i < count; i++)
		{
			// Weapons are read even when the command is not applied, so the stream ends up at the
			// next command either way.
			PClassInfo *weapon = Net_ReadWeapon(stream, end);
			if (apply) players[player].weapons.NetAddToSlot(slot, weapon, player == ConsolePlayer());
		}
		break;
	}
	case NetSlotAdd:
	case NetSlotAddIfAbsent:
	{
		// Both values are read before the sender is checked, for the same reason. After that
		// NetSlotAdd looks for a duplicate in the named slot only, while NetSlotAddIfAbsent does
		// nothing if any slot holds the weapon.
		const int slot = byte();
		PClassInfo *weapon = Net_ReadWeapon(stream, end);
		if (!validSender) break;
		if (command == NetSlotAdd)
			players[sender].weapons.NetAddToSlot(slot, weapon, report);
		else
			players[sender].weapons.AddSlotDefault(slot, weapon, report);
		break;
	}
	default:
		break;
	}
}

// ---- the console commands ----

CCMD(setslot)
{
	const int slot = argv.argc() > 1 ? SlotArgument(argv[1]) : -1;
	if (slot < 0)
	{
		Printf("Usage: setslot [slot] [weapons]\nCurrent slot assignments:\n");
		if (PClassInfo *body = ConsolePlayerBodyClass())
		{
			FString section = WeaponSectionName.IsEmpty() ? FString() : WeaponSectionName + ".";
			Printf("\x1cH"
			       "Add the following to \x1cI%s\x1cH to retain these bindings:\n\x1c-[%s%s.Weapons]\n",
			       GameSessionService->GameConfigPath().GetText(), section.GetText(), body->GetTypeName());
		}
		players[ConsolePlayer()].weapons.PrintSettings();
		return;
	}
	if (ReadingKeyConf)
	{
		// The line is kept as text, and its weapon names are not looked up at this point.
		StoredKeyConfWeaponCommands.Push(FString(argv.GetText()));
		return;
	}
	if (WeaponSetupTarget != nullptr)
	{
		if (*setslotstrict) WeaponSetupTarget->Slots[slot].Clear();
		for (int i = 2; i < argv.argc(); i++)
			WeaponSetupTarget->Slots[slot].AddWeapon(argv[i]);
		return;
	}
	// A slot number alone clears the slot: the command below then carries a count of 0.
	if (argv.argc() == 2) Printf("Slot %d cleared\n", slot);
	// The count travels in one byte.
	TDynArray<PClassInfo *> weapons;
	for (int i = 2; i < argv.argc() && weapons.Size() < 255; i++)
		weapons.Push(FindActorClass(argv[i]));
	TDynArray<uint8_t> command;
	command.Push(NetSlotSet);
	WriteSlotList(command, slot, weapons);
	Send(command);
}

namespace
{
	// addslot and addslotdefault share their checks; the weapon class, null after a message.
	PClassInfo *SlotWeaponArgument(FCommandLine &argv, const char *usage, int &slot)
	{
		// Exactly a slot and a weapon are accepted. The slot is set on every path, to -1 when the
		// arguments are wrong.
		slot = argv.argc() == 3 ? SlotArgument(argv[1]) : -1;
		if (slot < 0)
		{
			Printf("%s", usage);
			return nullptr;
		}
		// This tests only whether the name is known. A known class that is no weapon is turned
		// away later, by the slot functions or by travelling as index 0.
		PClassInfo *type = FindActorClass(argv[2]);
		if (type == nullptr) Printf("%s is not a weapon\n", argv[2]);
		return type;
	}

	void SendSlotWeapon(uint8_t commandByte, int slot, PClassInfo *type)
	{
		TDynArray<uint8_t> command;
		command.Push(commandByte);
		command.Push(uint8_t(slot));
		WriteWeapon(command, type);
		Send(command);
	}
} // namespace

CCMD(addslot)
{
	int slot;
	PClassInfo *type = SlotWeaponArgument(argv, "Usage: addslot <slot> <weapon>\n", slot);
	if (type == nullptr) return;
	if (WeaponSetupTarget != nullptr)
		WeaponSetupTarget->Slots[slot].AddWeapon(type);
	else
		SendSlotWeapon(NetSlotAdd, slot, type);
}

CCMD(addslotdefault)
{
	int slot;
	// The class is looked up before the text is stored, so an unknown name met in KEYCONF is
	// reported and dropped, whereas setslot stores its line unchecked.
	PClassInfo *type = SlotWeaponArgument(argv, "Usage: addslotdefault <slot> <weapon>\n", slot);
	if (type == nullptr) return;
	if (ReadingKeyConf)
		StoredKeyConfWeaponCommands.Push(FString(argv.GetText()));
	else if (WeaponSetupTarget != nullptr)
		WeaponSetupTarget->AddSlotDefault(slot, type, false);
	else
		SendSlotWeapon(NetSlotAddIfAbsent, slot, type);
}

CCMD(weaponsection)
{
	// Without an argument the section name stays as it was. A new name takes effect when
	// LocalSetup next reads the configuration.
	if (argv.argc() > 1) WeaponSectionName = argv[1];
}
