// The DeHackEd support data: the DEHSUPP lump of the base archive maps the patch numbers of
// things, frames, sprites, sounds, ammunition, weapons and code pointers to the compiled classes;
// plus the field and flag helpers the section readers share, and the post-processing after the
// last patch.
#include <strings.h>

#include <cstring>

#include "simulation/records/actor.h"
#include "simulation/records/lightdefaults.h"
#include "simulation/gamedata/actors/actorflagdefs.h"
#include "simulation/gamedata/actors/actorinfo.h"
#include "simulation/gamedata/dehacked/dehacked.h"
#include "simulation/gamedata/dehacked/dehinternal.h"
#include "framework/scriptruntime/objects/dobject.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/engineerrors.h"
#include "framework/filesystem/filesystem.h"
#include "simulation/gamedata/actors/loadactors.h"
#include "framework/utility/printf.h"
#include "framework/utility/scanner.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "simulation/gamedata/actors/states.h"
#include "framework/utility/stringtable.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/filesystem/textlumps.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/utility/services/soundservice.h"

// Ties the numbers in a patch to compiled classes, states and functions, and finishes the work
// once all patches are read. The first patch calls Deh_LoadDEHSUPP, which parses the DEHSUPP lump
// into DehData; position in a list is what gives an entry its number. While patches run, the
// section readers use the field, flag and bit helpers here and collect unfinished work in
// DehTables. Deh_PostProcess then turns that work into replacement pickups, string overrides and
// ammunition use, and empties the tables in an order its steps depend on.
DehSupport DehData;
// Work gathered across all patches of a start, such as pickup candidates and changed strings with
// their source files. It outlasts a single patch and is used up by Deh_PostProcess.
DehWork DehTables;

namespace
{
	// Gives null both for an unknown name and for a class that is not an actor, so callers need
	// one test.
	PClassInfo *ActorClass(FName name)
	{
		PClassInfo *cls = PClassInfo::FindClass(name);
		PClassInfo *actor = GetActorBaseClass();
		return cls != nullptr && actor != nullptr && cls->IsDescendantOf(actor) ? cls : nullptr;
	}

	bool ClassHasFlag(PClassInfo *cls, const char *flag)
	{
		return cls != nullptr && cls->Defaults != nullptr && Deh_TestFlag(cls, flag);
	}

	// Items up to the closing brace, each handed to `item`; the scanner sits after "};".
	template <class F> void ReadList(FScriptScanner &sc, F item)
	{
		sc.MustGetStringName("{");
		if (!sc.CheckString("}"))
		{
			do
			{
				item();
			} while (sc.CheckString(","));
			sc.MustGetStringName("}");
		}
		sc.MustGetStringName(";");
	}

	// Reads sections in whatever order they come. The lines after a ScriptError use the value just
	// tested, so they rely on that call not returning; Deh_LoadDEHSUPP catches the error.
	void ReadSupport(FScriptScanner &sc)
	{
		PClassInfo *weapon = PClassInfo::FindClass("Weapon");
		PClassInfo *ammo = PClassInfo::FindClass("Ammo");
		while (sc.GetString())
		{
			if (sc.CurrentEquals("ActionList"))
			{
				ReadList(sc,
				         [&]
				         {
					         sc.MustGetString();
					         if (strcasecmp(sc.TokenText, "NULL") == 0)
					         {
						         // An empty slot is stored as null to keep the later entries at
						         // their numbers.
						         DehData.ActionList.Push(nullptr);
						         return;
					         }
					         // List names lack the prefix: "Chase" is looked up as "A_Chase".
					         // CPosAttack alone is sent to a function of its own.
					         FString name = strcasecmp(sc.TokenText, "CPosAttack") == 0
					                            ? FString("A_CPosAttackDehacked")
					                            : FString("A_", sc.TokenText);
					         PFunction *func = Deh_FindCodePointer(FName(name.GetText()));
					         if (func == nullptr) sc.ScriptError("Unknown code pointer '%s'", name.GetText());
					         // Only a warning: the function is still entered, so the numbering
					         // holds.
					         if (!Deh_IsCompatiblePointer(func))
						         Printf("Incompatible code pointer '%s'\n", name.GetText());
					         DehData.ActionList.Push(func);
				         });
			}
			else if (sc.CurrentEquals("OrgHeights") || sc.CurrentEquals("CodePConv"))
			{
				TDynArray<int32_t> &list =
				    sc.CurrentEquals("OrgHeights") ? DehData.OrgHeights : DehData.CodePConv;
				ReadList(sc,
				         [&]
				         {
					         sc.MustGetNumber();
					         list.Push(sc.Number);
				         });
			}
			else if (sc.CurrentEquals("OrgSprNames"))
			{
				// If the table already has entries, the section is still parsed and checked, but
				// nothing is added twice.
				const bool fill = DehData.OrgSprNames.Size() == 0;
				ReadList(sc,
				         [&]
				         {
					         sc.MustGetString();
					         if (strlen(sc.TokenText) != 4)
						         sc.ScriptError("Invalid sprite name '%s' (must be 4 characters)",
						                        sc.TokenText);
					         if (fill)
					         {
						         DehSprName s;
						         // Five bytes are the four letters and the terminator.
						         memcpy(s.c, sc.TokenText, 5);
						         DehData.OrgSprNames.Push(s);
					         }
				         });
				DehData.NumSprites = int32_t(DehData.OrgSprNames.Size());
			}
			else if (sc.CurrentEquals("StateMap"))
			{
				const bool fill = DehData.StateMap.Size() == 0;
				// Frame numbers run on across the ranges, starting at 1: a first range of 10
				// states gets 1 to 10, and the next one begins at 11.
				int32_t frame = 1;
				for (const DehStateRange &r : DehData.StateMap)
					frame += r.count;
				sc.MustGetStringName("{");
				if (!sc.CheckString("}"))
				{
					do
					{
						sc.MustGetString();
						// Copied because the next token overwrites the scanner's text.
						const FString clsname = sc.TokenText;
						PClassInfo *cls = PClassInfo::FindClass(clsname.GetText());
						if (cls == nullptr) sc.ScriptError("Can't find type %s", clsname.GetText());
						if (ActorClass(cls->TypeName) == nullptr)
							sc.ScriptError("%s is not an actor", clsname.GetText());
						sc.MustGetStringName(",");
						sc.MustGetString();
						const FString label = sc.TokenText;
						sc.MustGetStringName(",");
						sc.MustGetNumber();
						const int count = sc.Number;
						if (fill)
						{
							FState *state = cls->FindStateByString(label.GetText(), true);
							if (state == nullptr)
								sc.ScriptError("Invalid state '%s' in '%s'", label.GetText(),
								               clsname.GetText());
							const ActorInfo *info = cls->GetActorInfo();
							// OwnsState comes first so that the subtraction stays within one
							// array. With 20 owned states and a label at index 15, a count of 5
							// fits and 6 is refused. The sum is 64-bit so that a huge count cannot
							// wrap.
							if (count <= 0 || info == nullptr || !info->OwnsState(state) ||
							    int64_t(state - info->OwnedStates) + count > info->NumOwnedStates)
								sc.ScriptError("Invalid state range in '%s'", clsname.GetText());
							// The SPECIAL flag is recorded now, before the sections of the patch
							// can change it.
							DehData.StateMap.Push({state, count, cls, ClassHasFlag(cls, "SPECIAL")});
							// Savegames and messages name these states by their frame number.
							for (int i = 0; i < count; i++)
								state[i].DehIndex = frame + i;
							frame += count;
						}
					} while (sc.CheckString(","));
					sc.MustGetStringName("}");
				}
				sc.MustGetStringName(";");
			}
			else if (sc.CurrentEquals("SoundMap"))
			{
				ReadList(sc,
				         [&]
				         {
					         sc.MustGetString();
					         DehData.SoundMap.Push(SoundService->FindSound(sc.TokenText));
				         });
			}
			else if (sc.CurrentEquals("InfoNames"))
			{
				ReadList(sc,
				         [&]
				         {
					         sc.MustGetString();
					         PClassInfo *cls = ActorClass(FName(sc.TokenText));
					         if (cls == nullptr) sc.ScriptError("Unknown actor type '%s'", sc.TokenText);
					         DehData.InfoNames.Push(cls);
				         });
			}
			else if (sc.CurrentEquals("ThingBits"))
			{
				ReadList(sc,
				         [&]
				         {
					         sc.MustGetNumber();
					         const int bit = sc.Number;
					         if (bit < 0 || bit >= 32) sc.ScriptError("Invalid bit value %d", bit);
					         sc.MustGetStringName(",");
					         sc.MustGetNumber();
					         const int word = sc.Number;
					         if (word < 0 || word >= 3) sc.ScriptError("Invalid flag word %d", word);
					         sc.MustGetStringName(",");
					         sc.MustGetString();
					         // The entry starts zeroed and one byte less than the field is copied,
					         // so a name that is too long is cut but still terminated.
					         DehBitName entry = {};
					         strncpy(entry.name, sc.TokenText, sizeof(entry.name) - 1);
					         entry.bit = uint8_t(bit);
					         entry.word = uint8_t(word);
					         DehData.ThingBits.Push(entry);
				         });
			}
			else if (sc.CurrentEquals("RenderStyles"))
			{
				ReadList(sc,
				         [&]
				         {
					         sc.MustGetNumber();
					         DehStyleName entry = {};
					         entry.style = uint8_t(sc.Number);
					         sc.MustGetStringName(",");
					         sc.MustGetString();
					         strncpy(entry.name, sc.TokenText, sizeof(entry.name) - 1);
					         DehData.RenderStyles.Push(entry);
				         });
			}
			else if (sc.CurrentEquals("AmmoNames"))
			{
				ReadList(sc,
				         [&]
				         {
					         sc.MustGetString();
					         if (strcasecmp(sc.TokenText, "NULL") == 0)
					         {
						         DehData.AmmoNames.Push(nullptr);
						         return;
					         }
					         PClassInfo *cls = PClassInfo::FindClass(sc.TokenText);
					         if (cls == nullptr || ammo == nullptr || !cls->IsDescendantOf(ammo))
						         sc.ScriptError("Unknown ammo type '%s'", sc.TokenText);
					         DehData.AmmoNames.Push(cls);
				         });
			}
			else if (sc.CurrentEquals("WeaponNames"))
			{
				// Deh_UnloadSupportData keeps this list, so a second load would append to the old
				// entries without this.
				DehData.WeaponNames.Clear();
				ReadList(sc,
				         [&]
				         {
					         sc.MustGetString();
					         PClassInfo *cls = PClassInfo::FindClass(sc.TokenText);
					         if (cls == nullptr || weapon == nullptr || !cls->IsDescendantOf(weapon))
						         sc.ScriptError("Unknown weapon type '%s'", sc.TokenText);
					         DehData.WeaponNames.Push(cls);
				         });
			}
			else if (sc.CurrentEquals("Aliases"))
			{
				ReadList(sc,
				         [&]
				         {
					         sc.MustGetString();
					         DehAlias alias;
					         alias.dehname = sc.TokenText;
					         sc.MustGetStringName(",");
					         sc.MustGetString();
					         alias.engine = FName(sc.TokenText);
					         DehData.Aliases.Push(alias);
				         });
			}
			else
			{
				sc.ScriptError("Unknown section '%s'", sc.TokenText);
			}
		}
	}

	// The function a Fire chain reaching it spends this much ammunition per shot with; -1 is
	// the BFG's cells.
	struct AmmoUseEntry
	{
		const char *func;
		int use;
	};
	const AmmoUseEntry AmmoPerAttack[] = {
	    {"A_Punch", 0},    {"A_FirePistol", 1},  {"A_FireShotgun", 1}, {"A_FireShotgun2", 2},
	    {"A_FireCGun", 1}, {"A_FireMissile", 1}, {"A_Saw", 0},         {"A_FirePlasma", 1},
	    {"A_FireBFG", -1}, {"A_FireOldBFG", 1},  {"A_FireRailgun", 1},
	};

	// Works out AmmoUse1 by following each weapon's Fire chain to the first frame that settles it.
	// A chain that ends or loops without one gives 0.
	void SetWeaponAmmoUse()
	{
		// The functions are looked up once for all weapons. One that cannot be found stays null
		// and is skipped below, or it would match every frame without an action.
		VMFunction *impls[std::size(AmmoPerAttack)] = {};
		for (size_t i = 0; i < std::size(AmmoPerAttack); i++)
		{
			PFunction *f = Deh_FindCodePointer(FName(AmmoPerAttack[i].func));
			if (f != nullptr && f->Variants.Size() > 0) impls[i] = f->Variants[0].Implementation;
		}
		for (PClassInfo *weapon : DehData.WeaponNames)
		{
			if (weapon == nullptr || weapon->Defaults == nullptr) continue;
			auto *defaults = reinterpret_cast<AActor *>(weapon->Defaults);
			int32_t *ammouse = Deh_Field<int32_t>(weapon, "AmmoUse1");
			// A weapon with this bit keeps its AmmoUse1, and the bit is taken off again.
			if (defaults->flags6 & 0x10000000)
			{
				defaults->flags6 &= ~0x10000000u;
				continue;
			}
			if (bool *dehammo = Deh_Field<bool>(weapon, "bDehAmmo")) *dehammo = true;
			if (ammouse == nullptr) continue;
			int use = 0;
			TDynArray<const FState *> seen;
			for (FState *s = weapon->FindStateByString("Fire", true); s != nullptr; s = s->NextState)
			{
				bool loop = false;
				// Fire chains may run in circles; a frame met a second time ends the walk.
				for (const FState *p : seen)
					loop |= p == s;
				if (loop) break;
				seen.Push(s);
				// Such a frame keeps the amount the weapon already had, and its flag is removed.
				if (s->StateFlags & STF_CONSUMEAMMO)
				{
					s->StateFlags &= ~STF_CONSUMEAMMO;
					use = *ammouse;
					break;
				}
				bool matched = false;
				for (size_t i = 0; i < std::size(AmmoPerAttack) && !matched; i++)
				{
					if (impls[i] != nullptr && s->ActionFunc == impls[i])
					{
						// The negative entry takes deh.BFGCells as it stands now, after all
						// patches.
						use = AmmoPerAttack[i].use < 0 ? deh.BFGCells : AmmoPerAttack[i].use;
						matched = true;
					}
				}
				if (matched) break;
			}
			*ammouse = use;
		}
	}

	// Gives every candidate that is still SPECIAL a new class derived from DehackedPickup, with
	// the candidate's actor values and states, and registers it as the candidate's replacement.
	void ReplacePickups()
	{
		PClassInfo *base = PClassInfo::FindClass("DehackedPickup");
		PClassInfo *actor = GetActorBaseClass();
		PClassInfo *inventory = PClassInfo::FindClass("Inventory");
		if (base == nullptr || actor == nullptr) return;
		int n = 0;
		for (PClassInfo *candidate : DehTables.PickupCandidates)
		{
			// Asked again here because a later patch may have taken the flag away.
			if (!ClassHasFlag(candidate, "SPECIAL")) continue;
			PClassInfo *cls = nullptr;
			// The counter runs on from one candidate to the next, and names already in use are
			// passed over. When the limit is reached, the remaining candidates get no replacement.
			for (; cls == nullptr && n < 100000; n++)
			{
				const FString name = FString::MakeFormatted("DehackedPickup%d", n);
				if (PClassInfo::FindClass(name.GetText()) != nullptr) continue;
				cls = base->CreateDerivedClass(FName(name.GetText()), base->Size);
			}
			if (cls == nullptr) break;
			if (cls->VMType == nullptr) NewClassType(cls);
			InitializeActorDefaults(cls);
			// The copy begins after the DObject part, which must stay the new class's own, and
			// ends with the actor part, so the fields DehackedPickup adds keep their defaults.
			const size_t header = sizeof(DObject);
			if (actor->Size > header && candidate->Size >= actor->Size && cls->Size >= actor->Size)
			{
				// The actor part holds strings and other counted fields: a raw copy alone would
				// leave two classes owning one allocation, freed twice at shutdown.
				actor->DestroySpecialFields(cls->Defaults);
				memcpy(cls->Defaults + header, candidate->Defaults + header, actor->Size - header);
				actor->InitSpecialFields(cls->Defaults, candidate->Defaults, INIT_Special);
			}

			FStateDefinitions statedef;
			statedef.MakeStateDefines(candidate);
			// An item that is not an Inventory lacks that class's state labels, so they are added
			// to its own.
			if (inventory != nullptr && !candidate->IsDescendantOf(inventory) &&
			    inventory->GetActorInfo() != nullptr)
				statedef.AddStateDefines(inventory->GetActorInfo()->StateList);
			statedef.InstallStates(cls, reinterpret_cast<DObject *>(cls->Defaults));

			ActorInfo *newinfo = cls->GetActorInfo();
			ActorInfo *oldinfo = candidate->GetActorInfo();
			if (newinfo != nullptr && oldinfo != nullptr)
			{
				// The new class is linked in front of an existing replacement. If A was replaced
				// by B, the chain becomes A, new class, B, and B's Replacee points to the new
				// class.
				newinfo->Replacement = oldinfo->Replacement;
				if (oldinfo->Replacement != nullptr && oldinfo->Replacement->GetActorInfo() != nullptr)
					oldinfo->Replacement->GetActorInfo()->Replacee = cls;
				oldinfo->Replacement = cls;
				newinfo->Replacee = candidate;
				// The states still belong to the candidate. The count of 0 says that the new class
				// owns none of them, although it points at the same array.
				newinfo->OwnedStates = oldinfo->OwnedStates;
				newinfo->NumOwnedStates = 0;
			}
			// The stand-in shows the item's frames, and with them the item's frame lights: the
			// render definitions bound them to the item's class before the patches ran.
			if (const TDynArray<FLightAssociation> *lights =
			        ClassLightAssociations(candidate->TypeName, false))
			{
				const TDynArray<FLightAssociation> copy = *lights;
				*ClassLightAssociations(cls->TypeName, true) = copy;
			}
			DebugPrintf(3, "%s replaces %s\n", cls->TypeName.GetChars(), candidate->TypeName.GetChars());
		}
	}

	void HandStringsToTable()
	{
		// Overrides already in the table are removed first, so that only the strings of this start
		// remain. The names are gathered beforehand because deleting would disturb the running
		// iterator.
		if (FStringTable::LangMap *over = GStringTable.Tables.CheckKey(LANGID_Override))
		{
			TDynArray<FName> names;
			TMapIterator<FName, FLocalizedText> it(*over);
			TMap<FName, FLocalizedText>::Pair *pair;
			while (it.Next(pair))
				names.Push(pair->Key);
			for (FName name : names)
				GStringTable.DeleteString(LANGID_Override, name);
		}
		TMapIterator<FName, FString> it(DehTables.ChangedStrings);
		TMap<FName, FString>::Pair *pair;
		while (it.Next(pair))
		{
			const int32_t *source = DehTables.ChangedSources.CheckKey(pair->Key);
			GStringTable.InsertString(source != nullptr ? *source : 0, LANGID_Override, pair->Key,
			                          pair->Value);
		}
		GStringTable.UpdateLanguage(nullptr);
		DehTables.ChangedStrings.Clear();
		DehTables.ChangedSources.Clear();
	}
} // namespace

// Finds a field in a class's default object by name and returns its address, or null. The size
// must match exactly, so asking for 4 bytes never reaches a one-byte bool. Bit fields and meta
// fields are refused, since they have no storage of their own there.
void *Deh_DefaultsField(PClassInfo *cls, const char *name, unsigned size)
{
	if (cls == nullptr || cls->Defaults == nullptr || cls->VMType == nullptr) return nullptr;
	PField *field = dynamic_cast<PField *>(cls->VMType->Symbols.FindSymbol(FName(name), true));
	if (field == nullptr || field->Type == nullptr || field->BitValue >= 0 || (field->Flags & VARF_Meta))
		return nullptr;
	if (field->Type->Size != size || field->Offset + size > cls->Size) return nullptr;
	return cls->Defaults + field->Offset;
}

// False means nothing was changed: no defaults, an unknown flag, or one whose structoffset is
// negative.
bool Deh_SetFlag(PClassInfo *cls, const char *flag, bool set)
{
	if (cls == nullptr || cls->Defaults == nullptr) return false;
	const ActorFlagDef *def = LookupActorFlag(cls, flag, nullptr);
	if (def == nullptr || def->structoffset < 0) return false;
	SetActorFlagBit(reinterpret_cast<DObject *>(cls->Defaults), def, set);
	return true;
}

bool Deh_TestFlag(PClassInfo *cls, const char *flag)
{
	if (cls == nullptr || cls->Defaults == nullptr) return false;
	const ActorFlagDef *def = LookupActorFlag(cls, flag, nullptr);
	if (def == nullptr || def->structoffset < 0) return false;
	return TestActorFlagBit(reinterpret_cast<DObject *>(cls->Defaults), def) != 0;
}

// "SOLID+SHOOTABLE | 4" gives three tokens, and runs of separators give no empty ones. The test
// for zero must come before strchr, which also finds the terminator of the separator string and
// would walk past the end.
TDynArray<FString> Deh_SplitBits(const char *value)
{
	TDynArray<FString> tokens;
	const char *p = value;
	while (*p != 0)
	{
		while (*p != 0 && strchr(",+| \t\f\r", *p) != nullptr)
			p++;
		const char *start = p;
		while (*p != 0 && strchr(",+| \t\f\r", *p) == nullptr)
			p++;
		if (p > start) tokens.Push(FString(start, size_t(p - start)));
	}
	return tokens;
}

// Adds to `bits` without clearing it, so the caller sets the starting value. A name's index is its
// bit number: index 3 adds 8, which limits `count` to 32. The result tells whether some token was
// understood; "0" returns true and adds nothing.
bool Deh_ReadBitSet(const char *value, const char *const *names, size_t count, const char *key,
                    uint32_t &bits)
{
	bool any = false;
	for (const FString &token : Deh_SplitBits(value))
	{
		if (Deh_IsNumericToken(token.GetText()))
		{
			bool ok = true;
			const int64_t v = Deh_ReadInt64(token.GetText(), &ok);
			if (!Deh_CheckInt32(v, ok, token.GetText(), key)) continue;
			bits |= uint32_t(uint64_t(v));
			any = true;
			continue;
		}
		bool found = false;
		for (size_t i = 0; i < count && !found; i++)
		{
			if (strcasecmp(names[i], token.GetText()) == 0)
			{
				bits |= 1u << i;
				found = any = true;
			}
		}
		if (!found) DebugPrintf(1, "Unknown bit mnemonic %s\n", token.GetText());
	}
	return any;
}

// Looks at characters only, so "0x10" and "+5" are treated as names, not numbers.
bool Deh_IsNumericToken(const char *token)
{
	if (*token == 0) return false;
	for (const char *p = token; *p != 0; p++)
	{
		if (!(*p == '-' || (*p >= '0' && *p <= '9'))) return false;
	}
	return true;
}

// The string table is left alone until HandStringsToTable runs. The source file is noted now,
// while DehPatch still describes the patch that made the change.
void Deh_ChangeString(FName name, const FString &text)
{
	DehTables.ChangedStrings.Insert(name, text);
	DehTables.ChangedSources.Insert(name, DehPatch.sourcefile);
}

PFunction *Deh_FindCodePointer(FName name)
{
	PClassInfo *weapon = PClassInfo::FindClass("Weapon");
	if (weapon == nullptr || weapon->VMType == nullptr) return nullptr;
	return dynamic_cast<PFunction *>(weapon->VMType->Symbols.FindSymbol(name, true));
}

// A patch gives a frame only a function, with no arguments, so the first argument after the
// implicit ones must be absent or optional. With 3 implicit arguments out of 5, ArgFlags[3]
// decides.
bool Deh_IsCompatiblePointer(PFunction *func)
{
	if (func == nullptr || func->Variants.Size() == 0) return false;
	const FuncVariant &v = func->Variants[0];
	if (v.Flags & VARF_Virtual) return false;
	const unsigned implicit = unsigned(func->GetImplicitArgs());
	return v.ArgFlags.Size() <= implicit || (v.ArgFlags[implicit] & VARF_Optional) != 0;
}

// A class may be touched by several patches; entering it once keeps ReplacePickups from making two
// replacements for it.
void Deh_AddPickupCandidate(PClassInfo *cls)
{
	for (PClassInfo *c : DehTables.PickupCandidates)
	{
		if (c == cls) return;
	}
	DehTables.PickupCandidates.Push(cls);
}

// Returns -1 for an unknown name, which the caller must test before using it as a style.
int Deh_FindRenderStyle(const char *name)
{
	for (const DehStyleName &s : DehData.RenderStyles)
	{
		if (strcasecmp(s.name, name) == 0) return s.style;
	}
	DebugPrintf(1, "Unknown render style %s\n", name);
	return -1;
}

bool Deh_LoadDEHSUPP()
{
	const int lump = fileSystem.CheckNumForName("DEHSUPP");
	if (lump < 0) return false;
	// Only the lump of the first file is accepted. If a later file brings its own, the load fails
	// and no patch is applied.
	if (fileSystem.GetLumpFileIndex(lump) > 0)
	{
		Printf("Warning: DEHSUPP no longer supported. DEHACKED patch disabled.\n");
		return false;
	}
	// Taken once, from the default table, and kept until Deh_PostProcess, so all patches compare
	// with the same texts.
	if (DehTables.EnglishStrings.CountUsed() == 0)
	{
		if (FStringTable::LangMap *table = GStringTable.Tables.CheckKey(LANGID_Default))
		{
			TMapIterator<FName, FLocalizedText> it(*table);
			TMap<FName, FLocalizedText>::Pair *pair;
			while (it.Next(pair))
				DehTables.EnglishStrings.Insert(pair->Key, pair->Value.Variants[0]);
		}
	}
	DehData.UnchangedSpriteNames.Clear();
	for (const FSpriteDef &def : SpriteDefTable)
	{
		DehSprName s;
		memcpy(s.c, def.name, 5);
		DehData.UnchangedSpriteNames.Push(s);
	}
	try
	{
		FScriptScanner sc;
		OpenScannerLumpNum(sc, lump);
		sc.SetCMode(true);
		ReadSupport(sc);
	}
	catch (const CEngineError &err)
	{
		Printf("%s\n", err.what());
		// The tables may be partly filled at this point; ProcessPatch empties them when it sees
		// the failure.
		return false;
	}
	return true;
}

// Empties what was read from DEHSUPP. The weapon list, pickup candidates and string tables are
// left, because the later steps of Deh_PostProcess or further patches still need them.
void Deh_UnloadSupportData()
{
	// Must come first: the pending pointers and state arguments are cleared below.
	Deh_BuildPendingWrappers();
	DehData.ActionList.Clear();
	DehData.OrgHeights.Clear();
	DehData.CodePConv.Clear();
	DehData.OrgSprNames.Clear();
	DehData.NumSprites = 0;
	DehData.StateMap.Clear();
	DehData.SoundMap.Clear();
	DehData.InfoNames.Clear();
	DehData.ThingBits.Clear();
	DehData.RenderStyles.Clear();
	DehData.AmmoNames.Clear();
	DehData.Aliases.Clear();
	DehData.UnchangedSpriteNames.Clear();
	DehTables.StateArgs.Clear();
	DehTables.PendingPointers.Clear();
	Deh_ClearTextDigests();
}

// Runs once after the last patch. The steps that read the DEHSUPP tables come before the unload.
// Without any patch the lists are empty and most of the loops do nothing.
void Deh_PostProcess()
{
	for (PClassInfo *cls : DehData.InfoNames)
		Deh_SetFlag(cls, "RETARGETAFTERSLAM", true);
	Deh_ResolveSpriteNumbers();
	ReplacePickups();
	// Once a patch has changed states, every mapped frame is marked usable by weapons, since a
	// patch may send a weapon to frames that belong to other actors.
	if (DehTables.StatesChanged)
	{
		for (const DehStateRange &r : DehData.StateMap)
		{
			for (int i = 0; i < r.count; i++)
				r.first[i].UseFlags |= SUF_WEAPON;
		}
	}
	Deh_UnloadSupportData();
	DehTables.PickupCandidates.Clear();
	DehTables.EnglishStrings.Clear();
	HandStringsToTable();
	// Comes after the unload, which has built the pending wrappers, so the Fire chains carry their
	// final actions; the weapon list it walks is cleared only afterwards.
	SetWeaponAmmoUse();
	DehData.WeaponNames.Clear();
	DehTables.StatesChanged = false;
	DehTables.SpriteNumbers.Clear();
}
