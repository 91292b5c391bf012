// The SBARINFO commands: the command table, the conditional commands with their tests, and the
// drawing commands (drawimage, drawswitchableimage, drawstring, drawnumber, drawbar, drawgem,
// drawkeybar, drawshader, drawselectedinventory, drawinventorybar).
#include <strings.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "simulation/actors/actorspawn.h"
#include "simulation/actors/playerclasses.h"
#include "framework/drawing2d/drawlist2d.h"
#include "framework/drawing2d/fonts/font.h"
#include "framework/drawing2d/fonts/fontmanager.h"
#include "framework/drawing2d/fonts/textcolors.h"
#include "framework/drawing2d/screengeometry.h"
#include "framework/platform/screengeometry.h"
#include "framework/console/cvars.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/texturemanager.h"
#include "framework/utility/scanner.h"
#include "framework/utility/services/fontservice.h"
#include "framework/utility/stringtable.h"
#include "presentation/hud/mugshot.h"
#include "presentation/hud/sbarinfobar.h"
#include "presentation/hud/sbarinfoscript.h"
#include "simulation/scriptbindings/inventoryicon.h"
#include "simulation/records/actor.h"
#include "simulation/gamedata/actors/loadactors.h"
#include "simulation/gamedata/mapinfo/skills.h"
#include "simulation/gamedata/weaponslots.h"
#include "simulation/records/gameglobals.h"
#include "simulation/records/levelflags.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/player.h"

namespace
{
	// ---- script fields and classes ----

	uint8_t *FieldAddress(const DObject *obj, const char *name)
	{
		// A null object gives a null address, and so does a missing field. That is what lets
		// FieldInt and FieldPointer be called on an absent weapon or item without a test at the
		// call.
		if (obj == nullptr) return nullptr;
		PSymbol *sym = obj->GetClass()->FindSymbol(FName(name), true);
		// A symbol that is not a field, such as a function of the same name, counts as not found,
		// because only a PField has an Offset to add.
		if (sym == nullptr || !sym->IsKindOf(RUNTIME_CLASS(PField))) return nullptr;
		// The address is the object's base plus the field's offset, and nothing here checks the
		// field's type. The caller has to name the C++ type that matches the script's declaration.
		// The const is cast away because StoreInvFirst writes through the same address.
		return const_cast<uint8_t *>(reinterpret_cast<const uint8_t *>(obj)) +
		       static_cast<PField *>(sym)->Offset;
	}

	// Zero stands both for a field that holds zero and for a missing object or field. A caller for
	// whom the difference matters, as with an absent ammo item, has to test the object itself
	// first.
	int FieldInt(const DObject *obj, const char *name)
	{
		const uint8_t *at = FieldAddress(obj, name);
		return at != nullptr ? *reinterpret_cast<const int32_t *>(at) : 0;
	}

	// Hands back the raw pointer held in the field, which may still name an actor already
	// destroyed. Callers that read InvSel or InvFirst therefore pass the result through
	// AActor::Checked or test IsDestroyed before using it.
	template <class T> T *FieldPointer(const DObject *obj, const char *name)
	{
		const uint8_t *at = FieldAddress(obj, name);
		return at != nullptr ? *reinterpret_cast<T *const *>(at) : nullptr;
	}

	// The name is looked up rather than added, so a word from a script that names nothing ends as
	// NAME_None and gives null instead of reaching the class search.
	PClassInfo *FindClass(const char *name)
	{
		FName n(name, true);
		return n == NAME_None ? nullptr : PClassInfo::FindClass(n);
	}

	// The class of that name when it descends from `base`; else the warning and the base itself.
	PClassInfo *ClassOfKind(FScriptScanner &sc, const char *name, const char *base, const char *warning)
	{
		PClassInfo *baseClass = FindClass(base);
		PClassInfo *cls = FindClass(name);
		if (cls == nullptr || baseClass == nullptr || !cls->IsDescendantOf(baseClass))
		{
			sc.ScriptWarning(sc.GetMessageLine(), warning, name);
			// The command goes on with the base class, so a misspelt ammo type is read as Ammo
			// after the warning. The result is null when the base class itself does not exist,
			// which is why the later lookups still test the class for null.
			return baseClass;
		}
		return cls;
	}

	// Takes a class or font name either quoted or bare. Whichever form matched, the text is left
	// in sc.TokenText for the caller, who must copy or use it before reading the next token.
	void MustGetName(FScriptScanner &sc)
	{
		if (!sc.CheckToken(TK_StringConst)) sc.MustGetToken(TK_Identifier);
	}

	// The body of the bar's player, or null when the bar, its player or the body is missing. A
	// result that is not null therefore also proves that bar and bar->CPlayer are not null, and
	// several callers dereference them on that ground.
	AActor *Body(const DSBarInfo *bar)
	{
		return bar != nullptr && bar->CPlayer != nullptr ? bar->CPlayer->mo : nullptr;
	}

	AActor *ReadyWeapon(const DSBarInfo *bar)
	{
		return bar != nullptr && bar->CPlayer != nullptr ? AActor::Checked(bar->CPlayer->ReadyWeapon)
		                                                 : nullptr;
	}

	// The armour's share in percent: the five Hexen armour slots and the basic armour's save
	// percentage (while it has an amount).
	double ArmorSavePercent(AActor *body, AActor *armor)
	{
		// The Hexen slots are added as they stand, being percentages already, while SavePercent is
		// a fraction and is scaled by 100. Slots that add up to 10 and a SavePercent of 0.5 give
		// 60, which drawnumber shows as 60 for savepercent and as 60 / 5 = 12 for armorclass.
		double sum = 0;
		PClassInfo *hexen = FindClass("HexenArmor");
		if (AActor *pieces = body != nullptr && hexen != nullptr ? body->FindInventory(hexen, true) : nullptr)
			if (const uint8_t *slots = FieldAddress(pieces, "Slots"))
				for (int i = 0; i < 5; i++)
					sum += reinterpret_cast<const double *>(slots)[i];
		// Armour used up to an amount of 0 can still carry its SavePercent, so the amount is
		// tested before the percentage is counted.
		if (armor != nullptr && FieldInt(armor, "Amount") >= 1)
			if (const uint8_t *save = FieldAddress(armor, "SavePercent"))
				sum += 100 * *reinterpret_cast<const double *>(save);
		return sum;
	}

	// The tics left of the powerup a giver class hands out, and its whole time, as the body's
	// class counts them (a mod may override the count); false when the body has no such
	// powerup. The slot is found again whenever the script classes were rebuilt.
	bool PowerupTicsOf(AActor *body, PClassInfo *giver, int &tics, int &wholeTics)
	{
		// The slot number is kept between calls and belongs to the PlayerPawn type it was looked
		// up on. A different VMType pointer means the classes were built anew, and the old number
		// could then point at another function.
		static PClassType *seen = nullptr;
		static int index = -1;
		// Both outputs are set before the first return, so a caller that gets false finds -1 in
		// them and not an old count.
		tics = wholeTics = -1;
		PClassInfo *pawn = FindClass("PlayerPawn");
		if (body == nullptr || giver == nullptr || pawn == nullptr) return false;
		if (seen != pawn->VMType)
		{
			seen = pawn->VMType;
			index = GetVirtualIndex(pawn, "GetEffectTicsForItem");
		}
		PClassInfo *cls = body->GetClass();
		// The index was found on PlayerPawn, so it is valid just for tables of classes that
		// descend from it. The bounds test keeps a table shorter than the index from being read
		// past its end.
		if (index < 0 || !cls->IsDescendantOf(pawn) || unsigned(index) >= cls->Virtuals.Count) return false;
		VMFunction *func = cls->Virtuals.Array[index];
		if (func == nullptr) return false;
		// The function is a method, so the body goes first as its self argument and the giver
		// class second. The two returns are written straight into the caller's tics and wholeTics.
		VMValue params[2] = {VMValue(static_cast<const void *>(body)),
		                     VMValue(static_cast<const void *>(giver))};
		VMReturn ret[2] = {VMReturn(&tics), VMReturn(&wholeTics)};
		VMCall(func, params, 2, ret, 2);
		return tics >= 0;
	}

	// ---- conditionals ----

	class CommandGameMode final : public SBarInfoCommandFlowControl
	{
	public:
		using SBarInfoCommandFlowControl::SBarInfoCommandFlowControl;
		void Parse(FScriptScanner &sc, bool fullScreenOffsets) override
		{
			// Shared by all gamemode commands, so one unknown word in any script uses up the
			// single warning.
			static bool warned = false;
			do
			{
				sc.MustGetToken(TK_Identifier);
				static const char *const names[] = {"singleplayer", "cooperative", "deathmatch", "teamgame",
				                                    nullptr};
				// The word's place in the table becomes its bit: singleplayer 1, cooperative 2,
				// deathmatch 4, teamgame 8. The list "cooperative, teamgame" thus gives 2 | 8 =
				// 10, and Tick tests the same four bits, so the table's order must not change.
				const int n = sc.FindInTable(names);
				if (n >= 0)
					modes |= 1 << n;
				else if (!warned)
				{
					warned = true;
					sc.ScriptWarning(sc.GetMessageLine(),
					                 "Ignoring unknown gamemode %s (future cases will be silently ignored).",
					                 sc.TokenText);
				}
			} while (sc.CheckToken(','));
			SBarInfoCommandFlowControl::Parse(sc, fullScreenOffsets);
		}
		void Tick(const SBarInfoMainBlock *block, const DSBarInfo *bar, bool hudChanged) override
		{
			SBarInfoCommandFlowControl::Tick(block, bar, hudChanged);
			const int dm = GameRuleInt("deathmatch");
			// The listed modes are alternatives, and one that holds is enough. Cooperative asks
			// for multiplayer with deathmatch off, while teamgame looks at teamplay alone, so in a
			// team deathmatch both "deathmatch" and "teamgame" are true. With no mode recognised
			// the mask is 0 and the condition stays false.
			SetTruth((!multiplayer && (modes & 1)) || (dm != 0 && (modes & 4)) ||
			             (multiplayer && dm == 0 && (modes & 2)) ||
			             (GameRuleInt("teamplay") != 0 && (modes & 8)),
			         block, bar);
		}
		int modes = 0;
	};

	// Serves two commands that differ in how a name is resolved and compared. With exact set
	// (playerclass) the player's class must be one of those listed; without it (playertype) a
	// descendant of a listed class counts too. The classes are resolved while parsing, and Tick
	// compares pointers.
	class CommandPlayerType final : public SBarInfoCommandFlowControl
	{
	public:
		CommandPlayerType(SBarInfo *script, bool exact) : SBarInfoCommandFlowControl(script), exact(exact) {}
		void Parse(FScriptScanner &sc, bool fullScreenOffsets) override
		{
			// playerclass: identifiers, the list ending at a comma without one after it;
			// playertype: names after commas.
			if (exact)
				sc.MustGetToken(TK_Identifier);
			else
				MustGetName(sc);
			Add(sc.TokenText);
			while (sc.CheckToken(','))
			{
				if (exact)
				{
					if (!sc.CheckToken(TK_Identifier)) break;
				}
				else
					MustGetName(sc);
				Add(sc.TokenText);
			}
			SBarInfoCommandFlowControl::Parse(sc, fullScreenOffsets);
		}
		// playerclass names a class as the player picks it (its display name, "Marine"), so a
		// pawn class renamed by an add-on still matches; playertype names the class itself.
		void Add(const char *name)
		{
			if (!exact)
			{
				// A name that is no class is dropped without a message. If no name of the list
				// resolves, classes stays empty and the condition is false for any player class.
				if (PClassInfo *cls = FindClass(name)) classes.Push(cls);
				return;
			}
			for (const FPlayerClass &entry : PlayerClasses)
				if (entry.Type != nullptr &&
				    strcasecmp(GetPrintableDisplayName(entry.Type).GetText(), name) == 0)
				{
					classes.Push(entry.Type);
					return;
				}
		}
		void Tick(const SBarInfoMainBlock *block, const DSBarInfo *bar, bool hudChanged) override
		{
			SBarInfoCommandFlowControl::Tick(block, bar, hudChanged);
			PClassInfo *cls = bar != nullptr && bar->CPlayer != nullptr ? bar->CPlayer->cls : nullptr;
			// Without a player class the truth is not set at all, so the command stays on the
			// branch chosen last.
			if (cls == nullptr) return;
			bool found = false;
			for (PClassInfo *c : classes)
				if (exact ? c == cls : cls->IsDescendantOf(c)) found = true;
			SetTruth(found, block, bar);
		}
		bool exact;
		TDynArray<PClassInfo *> classes;
	};

	// Maps a screen's aspect class to the one a script's condition is compared with. Entry 3
	// (17:10) starts as 2, so such a screen counts as 16:10 until some script names 17:10. The
	// table is shared by all aspectratio commands.
	int AspectMap[5] = {0, 1, 2, 2, 4};

	class CommandAspectRatio final : public SBarInfoCommandFlowControl
	{
	public:
		using SBarInfoCommandFlowControl::SBarInfoCommandFlowControl;
		void Parse(FScriptScanner &sc, bool fullScreenOffsets) override
		{
			sc.MustGetToken(TK_StringConst);
			static const char *const names[] = {"4:3", "16:9", "16:10", "17:10", "5:4", nullptr};
			ratio = sc.FindInTable(names);
			// The next line uses ratio as an index, so this relies on ScriptError not coming back.
			if (ratio < 0) sc.ScriptError("Unkown aspect ratio: %s", sc.TokenText);
			// Naming a ratio makes it a class of its own. The one entry this changes is 17:10,
			// from 2 to 3; after that a 16:10 block no longer matches a 17:10 screen, whichever of
			// the two was parsed first.
			AspectMap[ratio] = ratio;
			SBarInfoCommandFlowControl::Parse(sc, fullScreenOffsets);
		}
		void Tick(const SBarInfoMainBlock *block, const DSBarInfo *bar, bool hudChanged) override
		{
			SBarInfoCommandFlowControl::Tick(block, bar, hudChanged);
			// The two tables run in parallel, the ratio and the aspect class it belongs to. The
			// nearest ratio wins: 1.78 picks index 1, class 1 (16:9), and an ultrawide 2.37 picks
			// index 0, which is also class 1. A ratio of 1.7 gives class 3, which AspectMap may
			// turn into 2.
			static const float ratios[] = {2.3333333f, 1.7777778f, 1.7f, 1.6f, 1.3333334f, 1.25f};
			static const int classes[] = {1, 1, 3, 2, 0, 4};
			if (Screen2D == nullptr) return;
			const float a = V_GetActiveAspectRatio(Screen2D->GetWidth(), Screen2D->GetHeight());
			int best = 0;
			// The strict comparison keeps the earlier, wider entry when two ratios are equally
			// near.
			for (int i = 1; i < 6; i++)
				if (std::fabs(ratios[i] - a) < std::fabs(ratios[best] - a)) best = i;
			SetTruth(ratio == AspectMap[classes[best]], block, bar);
		}
		int ratio = 0;
	};

	class CommandIsSelected final : public SBarInfoNegatableFlowControl
	{
	public:
		using SBarInfoNegatableFlowControl::SBarInfoNegatableFlowControl;
		void ParseNegatable(FScriptScanner &sc, bool) override
		{
			// One or two weapons can be named. A single name leaves weapons[1] null, which Tick
			// takes as no second choice.
			for (int i = 0; i < 2; i++)
			{
				MustGetName(sc);
				weapons[i] = ClassOfKind(sc, sc.TokenText, "Weapon", "'%s' is not a type of weapon.");
				if (!sc.CheckToken(',')) break;
			}
		}
		void Tick(const SBarInfoMainBlock *block, const DSBarInfo *bar, bool hudChanged) override
		{
			SBarInfoCommandFlowControl::Tick(block, bar, hudChanged);
			AActor *w = ReadyWeapon(bar);
			// With no weapon in hand the truth keeps its last value, so the branch does not flip
			// for the moments between two weapons. The weaponammo and usesammo conditions set
			// false in the same case.
			if (w == nullptr) return;
			// Classes are compared for identity, so a weapon derived from the named one does not
			// count as selected.
			SetTruth(w->GetClass() == weapons[0] || (weapons[1] != nullptr && w->GetClass() == weapons[1]),
			         block, bar);
		}
		PClassInfo *weapons[2] = {};
	};

	// Answers usesammo and, with secondary set, usessecondaryammo, from the two ammo class fields
	// of the weapon in hand.
	class CommandUsesAmmo final : public SBarInfoNegatableFlowControl
	{
	public:
		CommandUsesAmmo(SBarInfo *script, bool secondary)
		    : SBarInfoNegatableFlowControl(script), secondary(secondary)
		{
		}
		void Tick(const SBarInfoMainBlock *block, const DSBarInfo *bar, bool hudChanged) override
		{
			SBarInfoCommandFlowControl::Tick(block, bar, hudChanged);
			AActor *w = ReadyWeapon(bar);
			PClassInfo *t1 = FieldPointer<PClassInfo>(w, "AmmoType1"),
			           *t2 = FieldPointer<PClassInfo>(w, "AmmoType2");
			// A second ammo type counts as secondary just when it differs from the first. A weapon
			// whose two fire modes share one ammo class makes usesammo true and usessecondaryammo
			// false. Without a weapon both fields read as null and the result is false.
			SetTruth(w != nullptr && (secondary ? t2 != nullptr && t2 != t1 : t1 != nullptr || t2 != nullptr),
			         block, bar);
		}
		bool secondary;
	};

	// Looks for the player's WeaponHolder of the named weapon and tests one bit of its PieceMask.
	class CommandHasWeaponPiece final : public SBarInfoCommandFlowControl
	{
	public:
		using SBarInfoCommandFlowControl::SBarInfoCommandFlowControl;
		void Parse(FScriptScanner &sc, bool fullScreenOffsets) override
		{
			MustGetName(sc);
			weapon = ClassOfKind(sc, sc.TokenText, "Weapon", "%s is not a kind of weapon.");
			sc.MustGetToken(',');
			sc.MustGetToken(TK_IntConst);
			if (sc.Number < 1) sc.ScriptError("Weapon piece number can not be less than 1.");
			pieceNumber = sc.Number;
			SBarInfoCommandFlowControl::Parse(sc, fullScreenOffsets);
		}
		void Tick(const SBarInfoMainBlock *block, const DSBarInfo *bar, bool hudChanged) override
		{
			SBarInfoCommandFlowControl::Tick(block, bar, hudChanged);
			PClassInfo *holder = FindClass("WeaponHolder");
			bool result = false;
			// The inventory is a chain linked by Inv. A destroyed item ends the walk, since its
			// own link is not to be followed.
			for (AActor *item = Body(bar) != nullptr ? Body(bar)->Inv : nullptr;
			     item != nullptr && !item->IsDestroyed(); item = item->Inv)
			{
				if (holder == nullptr || !item->GetClass()->IsDescendantOf(holder)) continue;
				if (FieldPointer<PClassInfo>(item, "PieceWeapon") != weapon) continue;
				// Piece n is bit n - 1: piece 3 with a mask of binary 101 shifts right by 2 and
				// finds 1, so it is held. The mask has 32 bits, and a shift by 32 or more is
				// undefined in C++, so higher piece numbers are turned down first.
				result = pieceNumber <= 32 &&
				         (uint32_t(FieldInt(item, "PieceMask")) >> (pieceNumber - 1) & 1) != 0;
				// The first holder for this weapon decides, whether its bit is set or not.
				break;
			}
			SetTruth(result, block, bar);
		}
		PClassInfo *weapon = nullptr;
		int pieceNumber = 1;
	};

	class CommandInventoryBarNotVisible final : public SBarInfoCommandFlowControl
	{
	public:
		using SBarInfoCommandFlowControl::SBarInfoCommandFlowControl;
		void Tick(const SBarInfoMainBlock *block, const DSBarInfo *bar, bool hudChanged) override
		{
			SBarInfoCommandFlowControl::Tick(block, bar, hudChanged);
			const bool noBar = CurrentLevel != nullptr && (CurrentLevel->flags & LEVEL_NOINVENTORYBAR) != 0;
			// A bar without a player counts as showing no inventory bar. Otherwise the bar is up
			// while inventorytics runs, unless the level's LEVEL_NOINVENTORYBAR flag keeps it
			// hidden.
			SetTruth(bar == nullptr || bar->CPlayer == nullptr || bar->CPlayer->inventorytics <= 0 || noBar,
			         block, bar);
		}
	};

	// The `||` / `&&` list of weaponammo and ininventory: two names are used, a third read.
	template <class Item>
	void ParseTwoItems(FScriptScanner &sc, Item items[2], bool &conditionAnd, auto &&readItem)
	{
		// The items are separated by operators, at most two of them. Both operators write the same
		// flag, so the last one read decides how the pair is joined, and a third item is consumed
		// to keep the scanner in step.
		readItem(sc, items[0]);
		for (int n = 1; n < 3; n++)
		{
			if (sc.CheckToken(TK_OrOr))
				conditionAnd = false;
			else if (sc.CheckToken(TK_AndAnd))
				conditionAnd = true;
			else
				break;
			Item unused{};
			readItem(sc, n == 1 ? items[1] : unused);
		}
	}

	// Compares the ammo types of the weapon in hand with one or two named ammo classes, by
	// identity of the class.
	class CommandWeaponAmmo final : public SBarInfoNegatableFlowControl
	{
	public:
		using SBarInfoNegatableFlowControl::SBarInfoNegatableFlowControl;
		void ParseNegatable(FScriptScanner &sc, bool) override
		{
			ParseTwoItems(sc, ammo, conditionAnd,
			              [](FScriptScanner &s, PClassInfo *&out)
			              {
				              MustGetName(s);
				              out = ClassOfKind(s, s.TokenText, "Ammo", "'%s' is not a type of ammo.");
			              });
		}
		void Tick(const SBarInfoMainBlock *block, const DSBarInfo *bar, bool hudChanged) override
		{
			SBarInfoCommandFlowControl::Tick(block, bar, hudChanged);
			AActor *w = ReadyWeapon(bar);
			if (w == nullptr)
			{
				SetTruth(false, block, bar);
				return;
			}
			PClassInfo *t1 = FieldPointer<PClassInfo>(w, "AmmoType1"),
			           *t2 = FieldPointer<PClassInfo>(w, "AmmoType2");
			bool result;
			// With a single name either of the weapon's ammo fields may match. The null tests keep
			// an empty field from matching when the named class is null as well.
			if (ammo[1] == nullptr)
				result = (t1 != nullptr && t1 == ammo[0]) || (t2 != nullptr && t2 == ammo[0]);
			else
			{
				// With two names an ammo field the weapon leaves empty counts as matched. For
				// "Clip && Shell" a weapon that uses Clip and has no second type passes both
				// halves, while one using Clip and Cell fails on the second.
				const bool first = t1 == nullptr || t1 == ammo[0] || t1 == ammo[1];
				const bool second = t2 == nullptr || t2 == ammo[0] || t2 == ammo[1];
				result = conditionAnd ? first && second : first || second;
			}
			SetTruth(result, block, bar);
		}
		PClassInfo *ammo[2] = {};
		bool conditionAnd = false;
	};

	// One wanted item of ininventory. An amount of 0, the default when the script gives no number,
	// means that holding the item is enough.
	struct FItemAmount
	{
		PClassInfo *cls = nullptr;
		int amount = 0;
	};

	class CommandInInventory final : public SBarInfoNegatableFlowControl
	{
	public:
		using SBarInfoNegatableFlowControl::SBarInfoNegatableFlowControl;
		void ParseNegatable(FScriptScanner &sc, bool) override
		{
			ParseTwoItems(sc, item, conditionAnd,
			              [](FScriptScanner &s, FItemAmount &out)
			              {
				              MustGetName(s);
				              out.cls = ClassOfKind(s, s.TokenText, "Inventory",
				                                    "'%s' is not a type of inventory item.");
				              // A comma straight after the name can just be the start of an amount
				              // here, because the second item is introduced by an operator.
				              if (s.CheckToken(','))
				              {
					              s.MustGetNumber();
					              out.amount = s.Number;
				              }
			              });
		}
		static bool Present(AActor *body, const FItemAmount &want)
		{
			if (body == nullptr || want.cls == nullptr) return false;
			AActor *held = body->FindInventory(want.cls, false);
			// "Clip, 50" is false with 49 and true with 50. The held item is looked up on each
			// call, so nothing has to be told when the inventory changes.
			return held != nullptr && !(want.amount > 0 && FieldInt(held, "Amount") < want.amount);
		}
		void Tick(const SBarInfoMainBlock *block, const DSBarInfo *bar, bool hudChanged) override
		{
			SBarInfoCommandFlowControl::Tick(block, bar, hudChanged);
			AActor *body = Body(bar);
			const bool a = Present(body, item[0]);
			// A second class of null means the script named one item, and the operator flag then
			// plays no part.
			if (item[1].cls == nullptr)
				SetTruth(a, block, bar);
			else
			{
				const bool b = Present(body, item[1]);
				SetTruth(conditionAnd ? a && b : a || b, block, bar);
			}
		}
		FItemAmount item[2];
		bool conditionAnd = false;
	};

	// A block inside a block: it is itself an SBarInfoMainBlock and gives itself to the commands
	// it holds, which read offsets and alpha from the block they are handed. This is how the fade
	// reaches nested commands without their knowing of it.
	class CommandAlpha final : public SBarInfoMainBlock
	{
	public:
		using SBarInfoMainBlock::SBarInfoMainBlock;
		void Parse(FScriptScanner &sc, bool fullScreenOffsetsArg) override
		{
			sc.MustGetFloat();
			alpha = sc.Float;
			// The flow control's parser is called directly, past that of the main block, because
			// this command reads its own argument and then just a body.
			SBarInfoCommandFlowControl::Parse(sc, fullScreenOffsetsArg);
		}
		void Draw(const SBarInfoMainBlock *block, const DSBarInfo *bar) override
		{
			// The enclosing block's values are copied anew at each draw, since they can change
			// between frames. The alphas multiply: an alpha of 0.5 inside another of 0.5 draws at
			// 0.25.
			if (block != nullptr)
			{
				forceScaled = block->forceScaled;
				fullScreenOffsets = block->fullScreenOffsets;
				xOffset = block->xOffset;
				yOffset = block->yOffset;
				currentAlpha = block->currentAlpha * alpha;
			}
			SBarInfoCommandFlowControl::Draw(this, bar);
		}
	};

	// Compares health with a fixed number or, after a percent sign, with a share of the body's
	// maximum.
	class CommandIfHealth final : public SBarInfoNegatableFlowControl
	{
	public:
		using SBarInfoNegatableFlowControl::SBarInfoNegatableFlowControl;
		void ParseNegatable(FScriptScanner &sc, bool) override
		{
			sc.MustGetToken(TK_IntConst);
			value = sc.Number;
			percentage = sc.CheckToken('%');
		}
		void Tick(const SBarInfoMainBlock *block, const DSBarInfo *bar, bool hudChanged) override
		{
			SBarInfoCommandFlowControl::Tick(block, bar, hudChanged);
			AActor *body = Body(bar);
			if (body == nullptr) return;
			// Held in 64 bits because the percentage multiplies it by 100 first, which could
			// overflow an int for very large health.
			int64_t h = body->health;
			if (percentage)
			{
				// A pawn without a maximum has no share of it.
				const int most = body->GetMaxHealth(false);
				if (most <= 0)
				{
					SetTruth(false, block, bar);
					return;
				}
				// The division cuts off the remainder: 149 of 200 is 74, so "75%" is not yet
				// reached, while 150 of 200 gives exactly 75.
				h = h * 100 / most;
			}
			SetTruth(h >= value, block, bar);
		}
		int value = 0;
		bool percentage = false;
	};

	class CommandIfInvulnerable final : public SBarInfoNegatableFlowControl
	{
	public:
		using SBarInfoNegatableFlowControl::SBarInfoNegatableFlowControl;
		void Tick(const SBarInfoMainBlock *block, const DSBarInfo *bar, bool hudChanged) override
		{
			SBarInfoCommandFlowControl::Tick(block, bar, hudChanged);
			AActor *body = Body(bar);
			if (body == nullptr) return;
			// Body returned an actor, so bar and bar->CPlayer are known to be set here. Either the
			// actor's flag or one of the player's cheat bits is enough.
			SetTruth((body->flags2 & 0x08000000u) != 0 || (bar->CPlayer->cheats & (0x2u | 0x2000000u)) != 0,
			         block, bar);
		}
	};

	class CommandIfWaterLevel final : public SBarInfoNegatableFlowControl
	{
	public:
		using SBarInfoNegatableFlowControl::SBarInfoNegatableFlowControl;
		void ParseNegatable(FScriptScanner &sc, bool) override
		{
			sc.MustGetToken(TK_IntConst);
			value = sc.Number;
		}
		void Tick(const SBarInfoMainBlock *block, const DSBarInfo *bar, bool hudChanged) override
		{
			SBarInfoCommandFlowControl::Tick(block, bar, hudChanged);
			AActor *body = Body(bar);
			if (body == nullptr) return;
			SetTruth(body->waterlevel >= value, block, bar);
		}
		int value = 0;
	};

	class CommandIfCVarInt final : public SBarInfoNegatableFlowControl
	{
	public:
		using SBarInfoNegatableFlowControl::SBarInfoNegatableFlowControl;
		void ParseNegatable(FScriptScanner &sc, bool) override
		{
			sc.MustGetToken(TK_Identifier);
			cvarName = sc.TokenText;
			FBaseCVar *var = FindConsoleVariable(cvarName.GetText());
			// An unknown variable ends the parse, since the type test that follows dereferences
			// the pointer.
			if (var == nullptr) sc.ScriptError("Unknown console variable '%s'.", cvarName.GetText());
			if (var->GetRealType() != CVAR_Bool && var->GetRealType() != CVAR_Int)
				sc.ScriptError("Type mismatch: console variable '%s' is not of type 'bool' or 'int'.",
				               cvarName.GetText());
			sc.MustGetToken(',');
			sc.MustGetNumber();
			value = sc.Number;
			if (sc.CheckToken(','))
			{
				sc.MustGetToken(TK_Identifier);
				if (sc.CurrentEquals("equal")) equalComparator = true;
			}
		}
		void Tick(const SBarInfoMainBlock *block, const DSBarInfo *bar, bool hudChanged) override
		{
			SBarInfoCommandFlowControl::Tick(block, bar, hudChanged);
			// The player's number is the distance from the start of the players array. The lookup
			// thus follows the player whose bar is shown, and the console player stands in when
			// the bar has none.
			const int player =
			    bar != nullptr && bar->CPlayer != nullptr ? int(bar->CPlayer - players) : consoleplayer;
			FBaseCVar *var = GetCVar(player, cvarName.GetText());
			// The variable is looked up by name at each tic, not kept from the parse, so one that
			// has gone since makes the condition false.
			if (var == nullptr)
			{
				SetTruth(false, block, bar);
				return;
			}
			const int v = var->GetValueAs(CVAR_Int).Int;
			// The default test is "at least": a value of 1 holds for 1, 2 and up. With "equal" it
			// holds for 1 alone.
			SetTruth(equalComparator ? v == value : v >= value, block, bar);
		}
		FString cvarName;
		int value = 0;
		bool equalComparator = false;
	};

	// ---- text and numbers ----

	FFont *ParseFont(FScriptScanner &sc)
	{
		MustGetName(sc);
		// Read at start-up before the font service is installed: the font system itself.
		FFont *font = V_GetFont(sc.TokenText);
		if (font == nullptr)
		{
			sc.ScriptMessage("Unknown font '%s'.", sc.TokenText);
			// An unknown font is reported and replaced, not treated as an error, so the rest of
			// the script still loads and its text appears in SmallFont.
			font = SmallFont;
		}
		return font;
	}

	// The drawshadow flag, with its offsets when a "(x, y)" follows.
	void ParseShadowFlag(FScriptScanner &sc, bool &draw, int &x, int &y)
	{
		// A bare drawshadow leaves x and y alone, so the caller's defaults stand, 2 and 2 in the
		// commands here.
		draw = true;
		if (!sc.CheckToken('(')) return;
		sc.MustGetNumber();
		x = sc.Number;
		sc.MustGetToken(',');
		sc.MustGetNumber();
		y = sc.Number;
		sc.MustGetToken(')');
	}

	// Turns a colour name into the translation number the text drawing takes.
	int ParseColor(FScriptScanner &sc)
	{
		// The scanner reads the word null as a keyword and not as an identifier, so it has to be
		// accepted separately to be usable as a colour name.
		if (!sc.CheckToken(TK_Null)) sc.MustGetToken(TK_Identifier);
		const FString bracketed = FString::MakeFormatted("[%s]", sc.TokenText);
		// The colour parser reads the name in brackets, the form of a colour escape inside text.
		// The pointer leads into bracketed, so that string has to live until the call is done.
		const uint8_t *text = reinterpret_cast<const uint8_t *>(bracketed.GetText());
		const int range = V_ParseFontColorEscape(text, 11, 11);
		if (range == -1) sc.ScriptError("Missing definition for color %s.", sc.TokenText);
		return range;
	}

	// Shows one line or a wrapped block of text. Tick makes the text and its aligned position, and
	// Draw merely puts them on the screen, so text changes once a tic however many frames are
	// drawn. The number command builds on this class and reuses its font, colour, alignment and
	// shadow.
	class CommandDrawString : public SBarInfoCommand
	{
	public:
		// Values up to LOGTEXT are the positions of the words in the table of ParseStringValue,
		// which stores the index it finds. A new word needs the same place in both. CONSTANT has
		// no word; a quoted string selects it.
		enum
		{
			LEVELNAME,
			LEVELLUMP,
			SKILLNAME,
			PLAYERCLASS,
			PLAYERNAME,
			AMMO1TAG,
			AMMO2TAG,
			WEAPONTAG,
			INVENTORYTAG,
			GLOBALVAR,
			GLOBALARRAY,
			TIME,
			LOGTEXT,
			CONSTANT
		};
		using SBarInfoCommand::SBarInfoCommand;

		// Also called for the prefix of a number, so it fills just kind, label and valueArgument
		// and leaves the separators to the caller.
		void ParseStringValue(FScriptScanner &sc)
		{
			if (sc.CheckToken(TK_StringConst))
			{
				kind = CONSTANT;
				label = sc.TokenText;
				return;
			}
			sc.MustGetToken(TK_Identifier);
			static const char *const names[] = {
			    "levelname", "levellump",    "skillname", "playerclass", "playername", "ammo1tag", "ammo2tag",
			    "weapontag", "inventorytag", "globalvar", "globalarray", "time",       "logtext",  nullptr};
			kind = sc.FindInTable(names);
			if (kind < 0) sc.ScriptError("Unknown string '%s'.", sc.TokenText);
			if (kind == GLOBALVAR || kind == GLOBALARRAY)
			{
				// The parentheses round the number are optional, but an opened one has to be
				// closed.
				const bool paren = sc.CheckToken('(');
				sc.MustGetToken(TK_IntConst);
				if (sc.Number < 0 || sc.Number > 63)
					sc.ScriptError("Global variable number out of range: %d", sc.Number);
				valueArgument = sc.Number;
				if (paren) sc.MustGetToken(')');
			}
		}
		void ParseAlignment(FScriptScanner &sc)
		{
			sc.MustGetToken('(');
			sc.MustGetToken(TK_Identifier);
			if (sc.CurrentEquals("right"))
				alignment = 0;
			else if (sc.CurrentEquals("left"))
				alignment = 1;
			else if (sc.CurrentEquals("center"))
				alignment = 2;
			else
				sc.ScriptError("Unknown alignment '%s'.", sc.TokenText);
			sc.MustGetToken(')');
		}
		void ParseShadow(FScriptScanner &sc) { ParseShadowFlag(sc, drawShadow, shadowX, shadowY); }
		void Parse(FScriptScanner &sc, bool fullScreenOffsets) override
		{
			font = ParseFont(sc);
			sc.MustGetToken(',');
			translation = ParseColor(sc);
			sc.MustGetToken(',');
			ParseStringValue(sc);
			sc.MustGetToken(',');
			x.Parse(sc, fullScreenOffsets);
			sc.MustGetToken(',');
			y.Parse(sc, fullScreenOffsets);
			// The tail is positional: flags can follow just after a spacing value, so a script
			// that wants a flag has to write the spacing, even if it is 0.
			if (sc.CheckToken(','))
			{
				sc.MustGetNumber();
				spacing = sc.Number;
				if (sc.CheckToken(','))
				{
					do
					{
						sc.MustGetToken(TK_Identifier);
						if (sc.CurrentEquals("alignment"))
							ParseAlignment(sc);
						else if (sc.CurrentEquals("drawshadow"))
							ParseShadow(sc);
						else if (sc.CurrentEquals("linebreaks"))
						{
							breakLines = true;
							sc.MustGetToken('(');
							sc.MustGetNumber();
							lineWidth = sc.Number;
							sc.MustGetToken(')');
						}
						else
							sc.ScriptError("Unknown flag '%s'.", sc.TokenText);
					} while (sc.CheckToken('|') || sc.CheckToken(','));
				}
			}
			sc.MustGetToken(';');
			// The text is still empty here, so this gives alignedX a valid start at x before the
			// first Tick.
			Realign();
		}
		// Shifts the drawing position left by the width of the text. It starts from the parsed x
		// each time, so repeated calls do not add up. A text 40 wide moves by -40 when
		// right-aligned and by -20 when centred.
		void Realign()
		{
			alignedX = x;
			if (alignment == 1 || font == nullptr) return;
			int width;
			const int len = int(text.Length());
			// With a spacing character each letter takes the room of that one character, which
			// keeps changing digits from shifting the text. Three letters at a width of 8 and a
			// spacing of 1 take 27.
			if (script->spacingCharacter != 0)
				width = (font->GetCharWidth(uint8_t(script->spacingCharacter)) + spacing) * len;
			else
				width = font->StringWidth(text.GetText()) + spacing * len;
			alignedX.Add(alignment == 0 ? -width : -(std::max(0, width) / 2));
		}
		void Tick(const SBarInfoMainBlock *, const DSBarInfo *bar, bool) override
		{
			switch (kind)
			{
			case CONSTANT:
				// A leading dollar sign marks a string table label. It is resolved at each tic, so
				// the text follows a change of the table's language.
				text = label[0] == '$' ? FString(GStringTable.GetString(label.GetText() + 1)) : label;
				break;
			case PLAYERNAME:
				text = bar != nullptr && bar->CPlayer != nullptr ? bar->CPlayer->UserName : FString();
				break;
			case TIME:
			{
				const int t = CurrentLevel != nullptr ? CurrentLevel->time : 0;
				// The game runs 35 tics a second, so an hour is 126000 tics. For 130000 tics that
				// is 1 hour; 130000 / 35 = 3714 seconds leave 114 past the hour, 1 minute, and
				// 3714 % 60 = 54, shown as 01:01:54.
				const int hours = t / 126000;
				text = FString::MakeFormatted("%02d:%02d:%02d", hours, (t / 35 - hours * 3600) / 60,
				                              (t / 35) % 60);
				return;
			}
			case LEVELNAME:
				text = CurrentLevel != nullptr ? CurrentLevel->LevelName : FString();
				break;
			case LEVELLUMP:
				text = CurrentLevel != nullptr ? CurrentLevel->MapName : FString();
				text.ToUpper();
				break;
			case SKILLNAME:
				text = G_SkillName();
				break;
			case PLAYERCLASS:
			{
				player_t *player = bar != nullptr ? bar->CPlayer : nullptr;
				if (player == nullptr)
				{
					text = "";
					break;
				}
				// The class name is rebuilt just when the player's chosen class number changes. An
				// empty text is tried again at each tic, so a class that was not known yet appears
				// once it is.
				if (player->UserPlayerClass == cache && !text.IsEmpty()) break;
				cache = player->UserPlayerClass;
				AActor *body = Body(bar);
				// The player's class goes first, the class of the body in the world second; with
				// neither the text is empty.
				PClassInfo *cls = player->cls != nullptr ? player->cls
				                  : body != nullptr      ? body->GetClass()
				                                         : nullptr;
				text = cls != nullptr ? GetPrintableDisplayName(cls) : FString();
				break;
			}
			case AMMO1TAG:
			case AMMO2TAG:
			case WEAPONTAG:
			case INVENTORYTAG:
			{
				// Each of these four kinds comes down to one actor whose tag is shown. The ammo
				// actors come from the bar's cache, so the bar has to have filled it before the
				// tic reaches the commands.
				AActor *item = nullptr;
				if (bar != nullptr)
				{
					if (kind == AMMO1TAG)
						item = bar->ammo1;
					else if (kind == AMMO2TAG)
						item = bar->ammo2;
					else if (kind == WEAPONTAG)
						item = ReadyWeapon(bar);
					else if (AActor *body = Body(bar))
					{
						item = FieldPointer<AActor>(body, "InvSel");
						item = AActor::Checked(item);
					}
				}
				// Without an item the text is emptied, and Draw then returns at once, so there is
				// no need to align it.
				if (item == nullptr)
				{
					cache = -1;
					text = "";
					return;
				}
				text = item->GetTag();
				break;
			}
			case GLOBALVAR:
			case GLOBALARRAY:
			{
				FString value;
				// The reader takes an array number and an index. For a plain global variable the
				// array is -1 and the index is the variable; for a global array the console
				// player's number is the index. Passing a string asks for text, whereas the number
				// command passes null and uses the returned integer.
				if (ACSGlobalReader != nullptr)
					ACSGlobalReader(kind == GLOBALVAR ? -1 : valueArgument,
					                kind == GLOBALVAR ? valueArgument : consoleplayer, &value);
				text = value;
				break;
			}
			case LOGTEXT:
			{
				const player_t *player = bar != nullptr ? bar->CPlayer : nullptr;
				// The two branches have different value categories, so the result is a temporary
				// in either case. Binding it to a const reference keeps it alive to the end of
				// this block.
				const FString &log = player != nullptr ? player->LogText : FString();
				text = log[0] == '$' ? FString(GStringTable.GetString(log.GetText() + 1)) : log;
				return;
			}
			default:
				text = "";
				break;
			}
			Realign();
		}
		void Reset() override
		{
			// The cache value -1 matches no stored class number that is compared with it on
			// purpose, so the next Tick works the text out again.
			if (kind == SKILLNAME || kind == PLAYERCLASS) cache = -1;
		}
		void Draw(const SBarInfoMainBlock *block, const DSBarInfo *bar) override
		{
			if (bar == nullptr || block == nullptr || text.IsEmpty()) return;
			if (!breakLines)
			{
				bar->DrawString(font, text.GetText(), alignedX, y, block->xOffset, block->currentAlpha,
				                block->yOffset, block->fullScreenOffsets, translation, spacing, drawShadow,
				                shadowX, shadowY);
				return;
			}
			// The wrapping is done at draw time from the finished text. Line i is placed i times
			// the font's height plus 4 below y: with a height of 8 the lines stand at 0, 12 and
			// 24.
			const TDynArray<FBrokenLines> lines =
			    FontService->BreakLines(font, lineWidth, text.GetText(), false);
			for (unsigned i = 0; i < lines.Size(); i++)
			{
				SBarCoordinate at = y;
				at.Add(int(i) * (font->GetHeight() + 4));
				bar->DrawString(font, lines[i].Text.GetText(), alignedX, at, block->xOffset,
				                block->currentAlpha, block->yOffset, block->fullScreenOffsets, translation,
				                spacing, drawShadow, shadowX, shadowY);
			}
		}

		bool breakLines = false;
		int lineWidth = 320;
		bool drawShadow = false;
		int shadowX = 2, shadowY = 2;
		int spacing = 0;
		FFont *font = nullptr;
		int translation = 11;
		SBarCoordinate x, alignedX, y;
		int cache = -1;
		int kind = CONSTANT;
		int valueArgument = 0;
		FString text;
		FString label;
		int alignment = 0;
	};
} // namespace

// The number command is visible to the tests through its own header-free factory and fields.
class CommandDrawNumber final : public CommandDrawString
{
public:
	// The values up to INTCVAR are positions in the word table of Parse. INVENTORY and
	// SELECTEDINVENTORY hold places whose table entry is an empty string, as no value word selects
	// them. These values go into valueKind; the inherited kind goes on describing the prefix text.
	enum
	{
		HEALTH,
		ARMOR,
		AMMO1,
		AMMO2,
		AMMO,
		AMMO1CAPACITY,
		AMMO2CAPACITY,
		AMMOCAPACITY,
		FRAGS,
		INVENTORY,
		KILLS,
		MONSTERS,
		ITEMS,
		TOTALITEMS,
		SECRETS,
		TOTALSECRETS,
		ARMORCLASS,
		GLOBALVAR_N,
		GLOBALARRAY_N,
		POWERUPTIME,
		AIRTIME,
		SELECTEDINVENTORY,
		SCORE,
		SAVEPERCENT,
		ACCURACY,
		STAMINA,
		KEYS,
		INTCVAR,
		CONSTANT_N
	};
	using CommandDrawString::CommandDrawString;

	void Parse(FScriptScanner &sc, bool fullScreenOffsets) override
	{
		sc.MustGetToken(TK_IntConst);
		length = sc.Number;
		sc.MustGetToken(',');
		font = ParseFont(sc);
		sc.MustGetToken(',');
		// The script's colour is kept twice: translation changes with the value's range at each
		// tic, and normalTranslation is what it returns to.
		normalTranslation = translation = ParseColor(sc);
		sc.MustGetToken(',');
		// The scanner gives a minus sign as a token of its own, so a negative constant arrives in
		// two parts.
		const bool negative = sc.CheckToken('-');
		if (negative || sc.CheckToken(TK_IntConst))
		{
			if (negative) sc.MustGetToken(TK_IntConst);
			valueKind = CONSTANT_N;
			// Negating INT_MIN would overflow an int, so that one value is passed on as it is.
			valueArgument = negative && sc.Number != INT_MIN ? -sc.Number : sc.Number;
			sc.MustGetToken(',');
		}
		else if (sc.CheckToken(TK_StringConst))
		{
			// A quoted value can only be a class name: the value words are never quoted.
			valueKind = INVENTORY;
			itemClass = ClassOfKind(sc, sc.TokenText, "Inventory", "'%s' is not a type of inventory item.");
			sc.MustGetToken(',');
		}
		else
		{
			sc.MustGetToken(TK_Identifier);
			static const char *const names[] = {"health",        "armor",
			                                    "ammo1",         "ammo2",
			                                    "ammo",          "ammo1capacity",
			                                    "ammo2capacity", "ammocapacity",
			                                    "frags",         "",
			                                    "kills",         "monsters",
			                                    "items",         "totalitems",
			                                    "secrets",       "totalsecrets",
			                                    "armorclass",    "globalvar",
			                                    "globalarray",   "poweruptime",
			                                    "airtime",       "",
			                                    "score",         "savepercent",
			                                    "accuracy",      "stamina",
			                                    "keys",          "intcvar",
			                                    nullptr};
			valueKind = sc.FindInTable(names);
			if (valueKind == AMMO || valueKind == AMMOCAPACITY || valueKind == POWERUPTIME)
			{
				const bool paren = sc.CheckToken('(');
				MustGetName(sc);
				itemClass =
				    valueKind == POWERUPTIME
				        ? ClassOfKind(sc, sc.TokenText, "PowerupGiver", "'%s' is not a type of PowerupGiver.")
				        : ClassOfKind(sc, sc.TokenText, "Ammo", "'%s' is not a type of ammo.");
				if (paren) sc.MustGetToken(')');
			}
			else if (valueKind == INTCVAR)
			{
				sc.MustGetToken(TK_Identifier);
				cvarName = sc.TokenText;
				FBaseCVar *var = FindConsoleVariable(cvarName.GetText());
				// Just a warning here, where the ifcvarint condition stops the parse. Value reads
				// such a variable as 0.
				if (var == nullptr)
					sc.ScriptWarning(sc.GetMessageLine(), "CVar '%s' does not exist", cvarName.GetText());
				else if (var->GetRealType() != CVAR_Bool && var->GetRealType() != CVAR_Int)
					sc.ScriptWarning(sc.GetMessageLine(), "CVar '%s' is not an int or bool",
					                 cvarName.GetText());
			}
			else if (valueKind == GLOBALVAR_N || valueKind == GLOBALARRAY_N)
			{
				const bool paren = sc.CheckToken('(');
				sc.MustGetToken(TK_IntConst);
				if (sc.Number < 0 || sc.Number > 63)
					sc.ScriptError("Global variable number out of range: %d", sc.Number);
				valueArgument = sc.Number;
				if (paren) sc.MustGetToken(')');
			}
			else if (valueKind < 0)
			{
				// A word outside the table is taken for an inventory class whose held amount is
				// shown.
				valueKind = INVENTORY;
				itemClass =
				    ClassOfKind(sc, sc.TokenText, "Inventory", "'%s' is not a type of inventory item.");
			}
			sc.MustGetToken(',');
		}
		// Flags, each followed by `|` or `,`, until the coordinates.
		while (sc.CheckToken(TK_Identifier))
		{
			if (sc.CurrentEquals("fillzeros"))
				fillZeros = true;
			else if (sc.CurrentEquals("whennotzero"))
				whenNotZero = true;
			else if (sc.CurrentEquals("dontcap"))
				dontCap = true;
			else if (sc.CurrentEquals("drawshadow"))
				ParseShadow(sc);
			else if (sc.CurrentEquals("interpolate"))
			{
				sc.MustGetToken('(');
				sc.MustGetNumber();
				interpolationSpeed = sc.Number;
				sc.MustGetToken(')');
			}
			else if (sc.CurrentEquals("alignment"))
				ParseAlignment(sc);
			else if (sc.CurrentEquals("prefix"))
			{
				usePrefix = true;
				sc.MustGetToken('(');
				ParseStringValue(sc);
				sc.MustGetToken(',');
				sc.MustGetToken(TK_StringConst);
				prefixTail = sc.TokenText;
				sc.MustGetToken(')');
			}
			else
				sc.ScriptError("Unknown flag '%s'.", sc.TokenText);
			if (!sc.CheckToken('|')) sc.MustGetToken(',');
		}
		x.Parse(sc, fullScreenOffsets);
		sc.MustGetToken(',');
		y.Parse(sc, fullScreenOffsets);
		if (sc.CheckToken(','))
		{
			// A colour can be no integer, so an integer in this place is the spacing. The full
			// tail "2, Red, 25, Green, 75" means a spacing of 2, red at 25 and below, green at 75
			// and above. The second pair may be left out.
			if (sc.CheckToken(TK_IntConst))
			{
				spacing = sc.Number;
				sc.CheckToken(',');
			}
			if (!sc.CheckToken(';'))
			{
				lowTranslation = ParseColor(sc);
				sc.MustGetToken(',');
				sc.MustGetNumber();
				lowValue = sc.Number;
				if (sc.CheckToken(','))
				{
					highTranslation = ParseColor(sc);
					sc.MustGetToken(',');
					sc.MustGetNumber();
					highValue = sc.Number;
				}
				sc.MustGetToken(';');
			}
		}
		else
			sc.MustGetToken(';');
		// The script-wide setting for health or armour is applied after the flags and so replaces
		// the command's own interpolate value.
		if (valueKind == HEALTH && script->interpolateHealth) interpolationSpeed = script->interpolationSpeed;
		if (valueKind == ARMOR && script->interpolateArmor)
			interpolationSpeed = script->armorInterpolationSpeed;
		// A quoted prefix cannot change, so it is joined with its tail once and Tick need not
		// evaluate it again: the label "HP" with the tail ": " becomes "HP: ".
		if (usePrefix && kind == CONSTANT)
		{
			usePrefix = false;
			prefixTail = label + prefixTail;
		}
	}

	// Reads the number afresh at each tic. A missing object generally gives 0; the missing flag is
	// raised for the weapon's two ammo types and their capacities, where Tick then draws nothing
	// instead of a zero.
	int Value(const DSBarInfo *bar, bool &missing) const
	{
		AActor *body = Body(bar);
		switch (valueKind)
		{
		case HEALTH:
		{
			const int h = body != nullptr ? body->health : 0;
			// With lowerHealthCap set, health below zero shows as 0. Without it the negative
			// number is shown.
			return script->lowerHealthCap && h < 0 ? 0 : h;
		}
		case ARMOR:
			return bar != nullptr && bar->armor != nullptr ? FieldInt(bar->armor, "Amount") : 0;
		case AMMO1:
		case AMMO2:
		{
			AActor *item = bar == nullptr ? nullptr : valueKind == AMMO1 ? bar->ammo1 : bar->ammo2;
			if (item == nullptr) missing = true;
			return valueKind == AMMO1 ? (bar != nullptr ? bar->ammocount1 : 0)
			                          : (bar != nullptr ? bar->ammocount2 : 0);
		}
		case AMMO1CAPACITY:
		case AMMO2CAPACITY:
		{
			AActor *item = bar == nullptr ? nullptr : valueKind == AMMO1CAPACITY ? bar->ammo1 : bar->ammo2;
			if (item == nullptr) missing = true;
			return FieldInt(item, "MaxAmount");
		}
		case AMMO:
		case INVENTORY:
		{
			AActor *item =
			    body != nullptr && itemClass != nullptr ? body->FindInventory(itemClass, false) : nullptr;
			return FieldInt(item, "Amount");
		}
		case FRAGS:
			return bar != nullptr && bar->CPlayer != nullptr ? bar->CPlayer->fragcount : 0;
		case KILLS:
			return CurrentLevel != nullptr ? CurrentLevel->killed_monsters : 0;
		case MONSTERS:
			return CurrentLevel != nullptr ? CurrentLevel->total_monsters : 0;
		case ITEMS:
			return CurrentLevel != nullptr ? CurrentLevel->found_items : 0;
		case TOTALITEMS:
			return CurrentLevel != nullptr ? CurrentLevel->total_items : 0;
		case SECRETS:
			return CurrentLevel != nullptr ? CurrentLevel->found_secrets : 0;
		case TOTALSECRETS:
			return CurrentLevel != nullptr ? CurrentLevel->total_secrets : 0;
		case KEYS:
		{
			PClassInfo *key = FindClass("Key");
			int n = 0;
			// Counts inventory items whose class descends from Key, whether or not they have an
			// icon, unlike the key bar, which passes over keys without one.
			for (AActor *item = body != nullptr ? body->Inv : nullptr;
			     item != nullptr && !item->IsDestroyed(); item = item->Inv)
				if (key != nullptr && item->GetClass()->IsDescendantOf(key)) n++;
			return n;
		}
		case INTCVAR:
		{
			const int player =
			    bar != nullptr && bar->CPlayer != nullptr ? int(bar->CPlayer - players) : consoleplayer;
			FBaseCVar *var = GetCVar(player, cvarName.GetText());
			if (var == nullptr || (var->GetRealType() != CVAR_Bool && var->GetRealType() != CVAR_Int))
				return 0;
			return var->GetValueAs(CVAR_Int).Int;
		}
		case AMMOCAPACITY:
		{
			AActor *item =
			    body != nullptr && itemClass != nullptr ? body->FindInventory(itemClass, false) : nullptr;
			// A carried item tells its own capacity, which may have grown since it was picked up.
			// When none is carried the class's default is read instead. Defaults are laid out like
			// an instance, so the field's offset applies to them as well.
			if (item != nullptr) return FieldInt(item, "MaxAmount");
			if (itemClass == nullptr || itemClass->Defaults == nullptr) return 0;
			PSymbol *sym = itemClass->FindSymbol(FName("MaxAmount"), true);
			if (sym == nullptr || !sym->IsKindOf(RUNTIME_CLASS(PField))) return 0;
			return *reinterpret_cast<const int32_t *>(itemClass->Defaults +
			                                          static_cast<PField *>(sym)->Offset);
		}
		case ARMORCLASS:
		case SAVEPERCENT:
		{
			const double sum = ArmorSavePercent(body, bar != nullptr ? bar->armor : nullptr);
			// The sum is cut, not rounded: 58 percent gives 58 / 5 = 11.6 and an armour class of
			// 11.
			return TruncateToInt(valueKind == ARMORCLASS ? sum / 5 : sum);
		}
		case GLOBALVAR_N:
			return ACSGlobalReader != nullptr ? ACSGlobalReader(-1, valueArgument, nullptr) : 0;
		case GLOBALARRAY_N:
			return ACSGlobalReader != nullptr ? ACSGlobalReader(valueArgument, consoleplayer, nullptr) : 0;
		case POWERUPTIME:
		{
			int tics = 0, whole = 0;
			if (!PowerupTicsOf(body, itemClass, tics, whole)) tics = -1;
			// One is added so that the last second shows 1 and not 0: tics from 0 to 34 give 1,
			// and 35 gives 2. Zero is left to mean that the powerup is not there.
			return tics < 0 ? 0 : tics / 35 + 1;
		}
		case AIRTIME:
		{
			if (CurrentLevel == nullptr) return 0;
			if (body != nullptr && body->waterlevel > 2 && bar->CPlayer != nullptr)
			{
				// A level without drowning keeps the supply at the end of the tic range.
				const int64_t left = int64_t(bar->CPlayer->air_finished) - CurrentLevel->maptime;
				// Adding 34 rounds up to whole seconds: 1 and 35 tics left give 1, and 36 gives 2.
				// Division cuts towards zero, so anything down to -68 still gives 0; at -69 it
				// would become -35 / 35 = -1, hence the limit.
				return left < -68 ? 0 : int(std::min<int64_t>((left + 34) / 35, INT32_MAX));
			}
			// Out of the water the full supply of the level is shown, in seconds.
			return CurrentLevel->airsupply / 35;
		}
		case SCORE:
			return body != nullptr ? body->Score : 0;
		case ACCURACY:
			return body != nullptr ? body->accuracy : 0;
		case STAMINA:
			return body != nullptr ? body->stamina : 0;
		case SELECTEDINVENTORY:
		{
			AActor *item = body != nullptr ? FieldPointer<AActor>(body, "InvSel") : nullptr;
			item = AActor::Checked(item);
			return FieldInt(item, "Amount");
		}
		case CONSTANT_N:
			return valueArgument;
		default:
			return 0;
		}
	}

	// The lowest int for a value outside the int range, as a plain conversion would give on this
	// machine, without the conversion's undefined behaviour.
	static int TruncateToInt(double v) { return v >= -2147483648.0 && v < 2147483648.0 ? int(v) : INT_MIN; }

	// The order matters: the prefix is made first, in the inherited text, then the number is
	// fetched, eased towards its value, coloured, cut to its digits and joined to the prefix. The
	// colour is chosen before the cut, so the limits are compared with the uncut number.
	void Tick(const SBarInfoMainBlock *block, const DSBarInfo *bar, bool hudChanged) override
	{
		if (usePrefix)
		{
			// The inherited text still holds the whole string of the last tic. Without dropping
			// the cache a playerclass prefix would find a text that is not empty, keep it, and the
			// old number would become part of the prefix.
			cache = -1;
			CommandDrawString::Tick(block, bar, hudChanged);
		}
		const FString prefixText = usePrefix ? text : FString();
		bool missing = false;
		const int value = Value(bar, missing);
		if (missing)
		{
			text = "";
			return;
		}
		const bool levelStart = CurrentLevel != nullptr && CurrentLevel->time == 1;
		// When the HUD has just changed the number jumps to its value, as easing from an old one
		// would mislead. The first tic of a level is the exception, so there the number runs up
		// from the 0 that Reset left.
		if (interpolationSpeed == 0 || (hudChanged && !levelStart))
			drawValue = value;
		else
		{
			// A quarter of the distance per tic, at least 1 and at most the given speed. From 0 to
			// 100 with a speed of 8 the step is min(8, 25) = 8; with 3 to go it is 1. The
			// difference is taken in 64 bits because two ints can lie further apart than an int
			// holds.
			const int64_t diff = std::llabs(int64_t(value) - drawValue);
			const int step = int(std::min<int64_t>(interpolationSpeed, std::max<int64_t>(1, diff / 4)));
			if (drawValue < value)
				drawValue = int(std::min<int64_t>(value, int64_t(drawValue) + step));
			else if (drawValue > value)
				drawValue = int(std::max<int64_t>(value, int64_t(drawValue) - step));
		}
		// The test is on the number shown, so an eased counter disappears once it has run down to
		// 0, not when the value itself does.
		if (whenNotZero && drawValue == 0)
		{
			text = "";
			return;
		}
		translation = normalTranslation;
		// A limit of -1 means that none was given. The low limit is tested first and wins where
		// the two ranges overlap.
		if (lowValue != -1 && drawValue <= lowValue)
			translation = lowTranslation;
		else if (highValue != -1 && drawValue >= highValue)
			translation = highTranslation;
		bool fill = fillZeros;
		// Up to nine digits the power of ten fits an int; longer fields are not cut at all, which
		// is what a length of INT_MAX relies on. For a length of 3, m is 1000 and below is 100.
		if (length <= 9)
		{
			int64_t m = 1;
			for (int i = 0; i < std::max(0, length); i++)
				m *= 10;
			const int64_t below = m / 10;
			if (!dontCap)
			{
				// With leading zeros the minus sign takes one of the places, so a length of 3
				// allows -99 to 999. Otherwise the sign stands outside the count and the range is
				// -999 to 999.
				if (fillZeros && length > 1)
					drawValue = int(std::clamp<int64_t>(drawValue, -(below - 1), m - 1));
				else
					drawValue = int(std::clamp<int64_t>(drawValue, 1 - m, m - 1));
			}
			else if (drawValue < 0 && length > 1)
				drawValue = int(drawValue % below);
			else
			{
				// A number that has run past its digits keeps its zeros, so that 1005 in three
				// places reads 005 and not 5.
				if (drawValue >= m) fill = true;
				drawValue = int(drawValue % m);
			}
		}
		else if (!fillZeros && drawValue == INT_MIN)
			drawValue = INT_MIN + 1;
		if (fill)
		{
			const int width = drawValue < 0 ? length - 1 : length;
			// The width is held to 64 so that a length as large as INT_MAX cannot ask for a string
			// of that many zeros.
			text = FString::MakeFormatted("%s%s%0*d", prefixText.GetText(), prefixTail.GetText(),
			                              std::clamp(width, 0, 64), drawValue);
		}
		else
			text = FString::MakeFormatted("%s%s%d", prefixText.GetText(), prefixTail.GetText(), drawValue);
		Realign();
	}
	// Puts the shown number at 0, from where an interpolated one climbs to its value.
	void Reset() override { drawValue = 0; }

	bool fillZeros = false, whenNotZero = false, dontCap = false, usePrefix = false;
	int interpolationSpeed = 0;
	// The number on display. It trails the real value while easing, and it also takes the result
	// of the cut to length, so the next tic eases on from what was shown.
	int drawValue = 0;
	int length = 3;
	int lowValue = -1, lowTranslation = 11;
	int highValue = -1, highTranslation = 11;
	int normalTranslation = 11;
	int valueKind = CONSTANT_N;
	PClassInfo *itemClass = nullptr;
	FString prefixTail;
	FString cvarName;
};

namespace
{
	// The clip argument for a whole picture: no side is cut.
	const double NoClip[4] = {0, 0, 0, 0};

	FGameTexture *ShownTexture(int id)
	{
		// Ids of 0 and below mean no picture, and an id past the end of the texture table is
		// turned away before it is used as an index.
		if (id <= 0 || id >= TexMan.NumTextures()) return nullptr;
		id = TexMan.ShownTexture(id);
		// The id is tested a second time because the mapping to the texture shown at the moment
		// may itself end in none.
		return id > 0 ? TexMan.GetGameTexture(id) : nullptr;
	}

	// Shows one picture, fixed or following the player's state. It is a flow control because of
	// alternateonfail: a block can follow the command, and the truth set in Tick says whether the
	// picture failed and that block applies. The switchable image and the selected inventory item
	// are built on it.
	class CommandDrawImage : public SBarInfoCommandFlowControl
	{
	public:
		// The first six values are positions in the icon word table, and the four HEXENARMOR
		// values follow in the order of the pieces table, so that a piece's index can be added to
		// the first. SELECTEDINVENTORYICON has no word here; the selected inventory command sets
		// it in its constructor.
		enum
		{
			PLAYERICON,
			AMMO1,
			AMMO2,
			ARMOR,
			WEAPONICON,
			SIGIL,
			HEXENARMOR_ARMOR,
			HEXENARMOR_SHIELD,
			HEXENARMOR_HELM,
			HEXENARMOR_AMULET,
			INVENTORYICON,
			SELECTEDINVENTORYICON = 12,
			NORMAL_IMAGE = 13
		};
		// ICON_FLAGS covers the five lowest bits, skipicon to alticonfirst, which are handed to
		// GetInventoryIcon as they are. The other flags are this class's own and must stay clear
		// of those bits.
		enum
		{
			ICON_FLAGS = 0x1F,
			FLAG_FORCESCALE = 0x40,
			FLAG_LIMIT = 0x800000,
			FLAG_ALTERNATEONFAIL = 0x1000000
		};
		using SBarInfoCommandFlowControl::SBarInfoCommandFlowControl;

		void ParseImage(FScriptScanner &sc)
		{
			if (sc.CheckToken(TK_StringConst))
			{
				// NewImage gives an index into the script's images, not a texture. bar->Image
				// turns it into a texture when the command ticks.
				image = script->NewImage(sc.TokenText);
				return;
			}
			sc.MustGetToken(TK_Identifier);
			static const char *const icons[] = {"playericon", "ammoicon1", "ammoicon2", "armoricon",
			                                    "weaponicon", "sigil",     nullptr};
			const int icon = sc.FindInTable(icons);
			if (icon >= 0)
				kind = icon;
			else if (sc.CurrentEquals("hexenarmor"))
			{
				const bool paren = sc.CheckToken('(');
				sc.MustGetToken(TK_Identifier);
				static const char *const pieces[] = {"armor", "shield", "helm", "amulet", nullptr};
				int piece = sc.FindInTable(pieces);
				if (piece < 0)
				{
					sc.ScriptWarning(sc.GetMessageLine(), "Unknown armor type: '%s'", sc.TokenText);
					piece = 0;
				}
				kind = HEXENARMOR_ARMOR + piece;
				sc.MustGetToken(',');
				sc.MustGetToken(TK_StringConst);
				image = script->NewImage(sc.TokenText);
				if (paren) sc.MustGetToken(')');
			}
			else if (sc.CurrentEquals("translatable"))
			{
				translatable = true;
				sc.MustGetToken(TK_StringConst);
				image = script->NewImage(sc.TokenText);
			}
			else
			{
				// Another bare word is an inventory class, and its icon is read once from the
				// class defaults. It therefore shows the class's icon whether or not the player
				// carries such an item.
				kind = INVENTORYICON;
				PClassInfo *cls = FindClass(sc.TokenText);
				PClassInfo *inventory = FindClass("Inventory");
				if (cls == nullptr || inventory == nullptr || !cls->IsDescendantOf(inventory))
					sc.ScriptWarning(sc.GetMessageLine(), "'%s' is not a type of inventory item.",
					                 sc.TokenText);
				else if (cls->Defaults != nullptr)
				{
					PSymbol *sym = cls->FindSymbol(FName("Icon"), true);
					if (sym != nullptr && sym->IsKindOf(RUNTIME_CLASS(PField)))
						iconId = *reinterpret_cast<const int32_t *>(cls->Defaults +
						                                            static_cast<PField *>(sym)->Offset);
				}
			}
		}
		void Parse(FScriptScanner &sc, bool fullScreenOffsets) override
		{
			ParseImage(sc);
			sc.MustGetToken(',');
			x.Parse(sc, fullScreenOffsets);
			sc.MustGetToken(',');
			y.Parse(sc, fullScreenOffsets);
			ParseTail(sc, fullScreenOffsets);
		}
		void ParseTail(FScriptScanner &sc, bool fullScreenOffsets)
		{
			if (sc.CheckToken(','))
			{
				if (!sc.CheckToken(TK_None))
				{
					sc.MustGetToken(TK_Identifier);
					if (sc.CurrentEquals("center"))
						offsetFlags = 0x42;
					else if (sc.CurrentEquals("centerbottom"))
						offsetFlags = 0x44;
					else
						sc.ScriptError("'%s' is not a valid alignment.", sc.TokenText);
				}
				if (sc.CheckToken(','))
				{
					sc.MustGetNumber();
					// A size under 1 means no limit on that side. Limits of 0 and 20 bound just
					// the height; two sizes under 1 leave FLAG_LIMIT clear and the picture at its
					// own size.
					maxWidth = sc.Number < 1 ? -1 : sc.Number;
					if (sc.Number >= 1) flags |= FLAG_LIMIT;
					sc.MustGetToken(',');
					sc.MustGetNumber();
					maxHeight = sc.Number < 1 ? -1 : sc.Number;
					if (sc.Number >= 1) flags |= FLAG_LIMIT;
					if (sc.CheckToken(','))
					{
						do
						{
							sc.MustGetToken(TK_Identifier);
							static const char *const words[] = {
							    "skipicon",     "skipalticon", "skipspawn",       "skipready",
							    "alticonfirst", "forcescale",  "alternateonfail", nullptr};
							// Runs in parallel with words, the same index giving the flag's bit.
							static const int bits[] = {
							    0x01, 0x02, 0x04, 0x08, 0x10, FLAG_FORCESCALE, FLAG_ALTERNATEONFAIL};
							const int n = sc.FindInTable(words);
							if (n < 0) sc.ScriptError("Unknown flag '%s'.", sc.TokenText);
							// forcescale stretches a picture to its limits, so it is dropped when
							// neither side has one. This works because the sizes are read before
							// the flags.
							if (bits[n] != FLAG_FORCESCALE || (flags & FLAG_LIMIT)) flags |= bits[n];
						} while (sc.CheckToken('|') || sc.CheckToken(','));
					}
				}
			}
			// With alternateonfail a body of commands follows in place of the semicolon.
			if (flags & FLAG_ALTERNATEONFAIL)
				SBarInfoCommandFlowControl::Parse(sc, fullScreenOffsets);
			else
				sc.MustGetToken(';');
		}
		FGameTexture *ItemIcon(AActor *item)
		{
			return item != nullptr ? ShownTexture(FieldInt(item, "Icon")) : nullptr;
		}
		// The icon of an ammunition, armour or weapon follows the bar's icon choice, so an item
		// without an icon of its own shows its pickup sprite at the item's scale.
		FGameTexture *ChosenIcon(AActor *item)
		{
			if (item == nullptr) return nullptr;
			bool scaled = false;
			const int id = GetInventoryIcon(item, flags & ICON_FLAGS, scaled);
			if (scaled)
			{
				// The item's scale is taken over just when GetInventoryIcon reports that it
				// applies. Draw then forces a size from it instead of using the picture's own.
				scaleX = item->Scale.X;
				scaleY = item->Scale.Y;
				applyScale = true;
			}
			return ShownTexture(id);
		}
		void Tick(const SBarInfoMainBlock *block, const DSBarInfo *bar, bool hudChanged) override
		{
			SBarInfoCommandFlowControl::Tick(block, bar, hudChanged);
			// The scale of the last tic is undone before a new icon is chosen, as the next item
			// may need none.
			if (applyScale)
			{
				applyScale = false;
				scaleX = scaleY = 1.0;
			}
			texture = nullptr;
			alpha = 1.0;
			bool failed = false;
			AActor *body = Body(bar);
			switch (kind)
			{
			case PLAYERICON:
				texture = ShownTexture(FieldInt(body, "ScoreIcon"));
				break;
			case AMMO1:
			case AMMO2:
			{
				AActor *item = bar == nullptr ? nullptr : kind == AMMO1 ? bar->ammo1 : bar->ammo2;
				if (item == nullptr) failed = true;
				texture = ChosenIcon(item);
				break;
			}
			case ARMOR:
				// Having no armour counts as a failure outright. Armour with an amount of 0 leaves
				// the texture null, which the test at the end counts as a failure too, so both
				// bring up the alternative.
				if (bar == nullptr || bar->armor == nullptr)
					failed = true;
				else if (FieldInt(bar->armor, "Amount") != 0)
					texture = ChosenIcon(bar->armor);
				break;
			case WEAPONICON:
			{
				AActor *w = ReadyWeapon(bar);
				if (w == nullptr) failed = true;
				texture = ChosenIcon(w);
				break;
			}
			case SIGIL:
			{
				PClassInfo *sigil = FindClass("Sigil");
				texture = body != nullptr && sigil != nullptr ? ItemIcon(body->FindInventory(sigil, false))
				                                              : nullptr;
				break;
			}
			case INVENTORYICON:
				texture = ShownTexture(iconId);
				break;
			case SELECTEDINVENTORYICON:
			{
				AActor *item = body != nullptr ? FieldPointer<AActor>(body, "InvSel") : nullptr;
				item = AActor::Checked(item);
				if (item != nullptr)
					texture = ItemIcon(item);
				else if (image >= 0 && bar != nullptr)
					texture = bar->Image(image);
				break;
			}
			default:
				if (kind >= HEXENARMOR_ARMOR && kind <= HEXENARMOR_AMULET)
				{
					// A worn piece shows the more solid the nearer its slot is to the class's
					// increment for it; an empty slot leaves the alternative's choice as it was.
					PClassInfo *hexen = FindClass("HexenArmor");
					AActor *pieces =
					    body != nullptr && hexen != nullptr ? body->FindInventory(hexen, true) : nullptr;
					const uint8_t *slots = pieces != nullptr ? FieldAddress(pieces, "Slots") : nullptr;
					const uint8_t *increments =
					    pieces != nullptr ? FieldAddress(pieces, "SlotsIncrement") : nullptr;
					// Without the armour item this leaves the switch, so the alternative is still
					// decided below, with no texture. An empty slot returns from Tick altogether.
					if (slots == nullptr || increments == nullptr) break;
					const int n = kind - HEXENARMOR_ARMOR;
					const double slot = reinterpret_cast<const double *>(slots)[n];
					const double increment = reinterpret_cast<const double *>(increments)[n];
					if (!(slot > 0) || !(increment > 0)) return;
					// A slot of 5 against an increment of 20 draws at 0.25. More than the
					// increment is held at 1, since alpha has no meaning above that.
					alpha = std::min(slot / increment, 1.0);
					if (image >= 0 && bar != nullptr) texture = bar->Image(image);
					break;
				}
				if (image >= 0 && bar != nullptr) texture = bar->Image(image);
				break;
			}
			// A null texture, or one whose use type is Null, is a failure like a missing item, so
			// the alternative also covers an item that has nothing to show.
			if (flags & FLAG_ALTERNATEONFAIL)
				SetTruth(failed || texture == nullptr || texture->UseType == ETextureUse::Null, block, bar);
		}
		void Draw(const SBarInfoMainBlock *block, const DSBarInfo *bar) override
		{
			// The body belonging to alternateonfail is drawn before the command's own picture, and
			// also when there is no picture, so it has to come ahead of the return below.
			if (flags & FLAG_ALTERNATEONFAIL) SBarInfoCommandFlowControl::Draw(block, bar);
			if (texture == nullptr || bar == nullptr || block == nullptr) return;
			int w = -1, h = -1;
			// The item's scale is worked in first, so the limits below apply to the size the
			// picture would have on the bar.
			const int W = int(texture->DisplayWidth * scaleX), H = int(texture->DisplayHeight * scaleY);
			if (flags & FLAG_LIMIT)
			{
				// Each side's factor is 1 unless the picture is too large or forcescale is set. A
				// 64 by 32 picture limited to 32 by 32 gets 0.5 and 1; the smaller is used for
				// both sides, giving 32 by 16, so the proportions stay. The tests for zero sizes
				// keep the division defined.
				double xs = maxWidth > 0 && W > 0 && (W > maxWidth || (flags & FLAG_FORCESCALE))
				                ? double(maxWidth) / W
				                : 1;
				double ys = maxHeight > 0 && H > 0 && (H > maxHeight || (flags & FLAG_FORCESCALE))
				                ? double(maxHeight) / H
				                : 1;
				double factor;
				// With one side unlimited its factor is 1, and the minimum would then block any
				// enlargement. So forcescale follows the limited side alone: a picture 16 wide
				// with a width limit of 32 is doubled.
				if ((flags & FLAG_FORCESCALE) && (maxWidth < 0 || maxHeight < 0))
					factor = maxWidth > 0 ? xs : ys;
				else
					factor = std::min(xs, ys);
				w = int(W * factor);
				h = int(H * factor);
			}
			else if (applyScale)
			{
				w = W;
				h = H;
			}
			bar->DrawGraphic(texture, x, y, block->xOffset, block->yOffset, alpha * block->currentAlpha,
			                 block->fullScreenOffsets, translatable, false, offsetFlags, false, w, h, NoClip,
			                 false);
		}

		bool translatable = false;
		int kind = NORMAL_IMAGE;
		int image = -1;
		int iconId = 0;
		int maxWidth = -1, maxHeight = -1;
		int flags = 0;
		double scaleX = 1.0, scaleY = 1.0;
		bool applyScale = false;
		SBarCoordinate x, y;
		int offsetFlags = 0x11;
		FGameTexture *texture = nullptr;
		double alpha = 1.0;
	};

	// Draws the player's face. It has no Tick: the face's state lives in the status bar and is
	// read at draw time.
	class CommandDrawMugShot final : public SBarInfoCommand
	{
	public:
		using SBarInfoCommand::SBarInfoCommand;
		void Parse(FScriptScanner &sc, bool fullScreenOffsets) override
		{
			if (sc.CheckToken(TK_StringConst))
			{
				if (strlen(sc.TokenText) > 3) sc.ScriptError("Default can not be longer than 3 characters.");
				defaultFace = sc.TokenText;
				sc.MustGetToken(',');
			}
			sc.MustGetToken(TK_IntConst);
			if (sc.Number < 1 || sc.Number > 9)
				sc.ScriptError("Expected a number between 1 and 9, got %d instead.", sc.Number);
			accuracy = sc.Number;
			sc.MustGetToken(',');
			while (sc.CheckToken(TK_Identifier))
			{
				static const char *const words[] = {
				    "xdeathface",  "animatedgodmode", "disablegrin", "disableouch",
				    "disablepain", "disablerampage",  "custom",      nullptr};
				const int n = sc.FindInTable(words);
				if (n < 0) sc.ScriptError("Unknown flag '%s'.", sc.TokenText);
				// The bit is the word's place in the table, xdeathface 1 up to custom 64, and the
				// mask goes to MugShot::GetFace as it is, so the table's order is part of that
				// call's meaning.
				flags |= 1 << n;
				if (!sc.CheckToken('|')) sc.MustGetToken(',');
			}
			x.Parse(sc, fullScreenOffsets);
			sc.MustGetToken(',');
			y.Parse(sc, fullScreenOffsets);
			sc.MustGetToken(';');
		}
		void Draw(const SBarInfoMainBlock *block, const DSBarInfo *bar) override
		{
			if (bar == nullptr || block == nullptr || bar->CPlayer == nullptr) return;
			// The face's state is a member of DBaseStatusBar, so the wrapper has to be such an
			// object; the cast does not check it.
			auto *sbar = static_cast<DBaseStatusBar *>(bar->wrapper);
			FGameTexture *face =
			    MugShot::GetFace(sbar->MugShot, bar->CPlayer, defaultFace.GetText(), accuracy, flags);
			if (face == nullptr) return;
			bar->DrawGraphic(face, x, y, block->xOffset, block->yOffset, block->currentAlpha,
			                 block->fullScreenOffsets, false, false, 0, false, -1, -1, NoClip, false);
		}
		FString defaultFace;
		int accuracy = 5;
		int flags = 0;
		SBarCoordinate x, y;
	};
} // namespace

namespace
{
	// Shows a value as the filled part of a picture. Tick turns the value into a fraction and
	// eases drawValue towards it, and Draw lays one picture over the other, cutting the upper one
	// at that fraction.
	class CommandDrawBar final : public SBarInfoCommand
	{
	public:
		// Positions in the word table of Parse. INVENTORY is an empty entry there, chosen when no
		// word matches, and a second empty entry is the reason POWERUPTIME is set to 11.
		enum
		{
			HEALTH,
			ARMOR,
			AMMO1,
			AMMO2,
			AMMO,
			FRAGS,
			INVENTORY,
			KILLS,
			ITEMS,
			SECRETS,
			POWERUPTIME = 11,
			AIRTIME,
			SAVEPERCENT
		};
		using SBarInfoCommand::SBarInfoCommand;

		void ParseMaximum(FScriptScanner &sc)
		{
			// The full mark of a health or armour bar can be a number or an inventory class whose
			// held amount is used. Fraction asks for the number first.
			if (sc.CheckToken('('))
			{
				if (sc.CheckToken(TK_IntConst))
				{
					maxIsNumber = true;
					maxNumber = sc.Number;
				}
				else
				{
					MustGetName(sc);
					itemClass =
					    ClassOfKind(sc, sc.TokenText, "Inventory", "'%s' is not a type of inventory item.");
				}
				sc.MustGetToken(')');
			}
			else if (sc.CheckToken(TK_Identifier))
			{
				if (sc.CurrentEquals("horizontal") || sc.CurrentEquals("vertical"))
				{
					sc.UnGet();
					return;
				}
				itemClass =
				    ClassOfKind(sc, sc.TokenText, "Inventory", "'%s' is not a type of inventory item.");
			}
		}
		void Parse(FScriptScanner &sc, bool fullScreenOffsets) override
		{
			sc.MustGetToken(TK_StringConst);
			foreground = script->NewImage(sc.TokenText);
			sc.MustGetToken(',');
			sc.MustGetToken(TK_StringConst);
			background = script->NewImage(sc.TokenText);
			sc.MustGetToken(',');
			sc.MustGetToken(TK_Identifier);
			static const char *const kinds[] = {
			    "health", "armor",   "ammo1", "ammo2",       "ammo",    "frags",       "",     "kills",
			    "items",  "secrets", "",      "poweruptime", "airtime", "savepercent", nullptr};
			valueKind = sc.FindInTable(kinds);
			if (valueKind == HEALTH || valueKind == ARMOR)
				ParseMaximum(sc);
			else if (valueKind == AMMO || valueKind == POWERUPTIME)
			{
				const bool paren = sc.CheckToken('(');
				MustGetName(sc);
				itemClass = valueKind == AMMO
				                ? ClassOfKind(sc, sc.TokenText, "Ammo", "'%s' is not a type of ammo.")
				                : ClassOfKind(sc, sc.TokenText, "PowerupGiver",
				                              "'%s' is not a type of PowerupGiver.");
				if (paren) sc.MustGetToken(')');
			}
			else if (valueKind < 0)
			{
				valueKind = INVENTORY;
				itemClass =
				    ClassOfKind(sc, sc.TokenText, "Inventory", "'%s' is not a type of inventory item.");
			}
			sc.MustGetToken(',');
			sc.MustGetToken(TK_Identifier);
			if (sc.CurrentEquals("horizontal"))
				horizontal = true;
			else if (!sc.CurrentEquals("vertical"))
				sc.ScriptError("Unknown direction '%s'.", sc.TokenText);
			sc.MustGetToken(',');
			while (sc.CheckToken(TK_Identifier))
			{
				if (sc.CurrentEquals("reverse"))
					reverse = true;
				else if (sc.CurrentEquals("interpolate"))
				{
					sc.MustGetToken('(');
					sc.MustGetNumber();
					interpolationSpeed = sc.Number;
					sc.MustGetToken(')');
				}
				else
					sc.ScriptError("Unkown flag '%s'.", sc.TokenText);
				if (!sc.CheckToken('|')) sc.MustGetToken(',');
			}
			x.Parse(sc, fullScreenOffsets);
			sc.MustGetToken(',');
			y.Parse(sc, fullScreenOffsets);
			if (sc.CheckToken(','))
			{
				sc.MustGetToken(TK_IntConst);
				border = unsigned(std::max(0, sc.Number));
				// With a border the picture on top is the background, covering the empty part, so
				// it has to be cut from the opposite side. Draw inverts the value for the same
				// reason, and the two changes belong together.
				if (border != 0) reverse = !reverse;
			}
			sc.MustGetToken(';');
			if (valueKind == HEALTH && script->interpolateHealth)
				interpolationSpeed = script->interpolationSpeed;
			if (valueKind == ARMOR && script->interpolateArmor)
				interpolationSpeed = script->armorInterpolationSpeed;
		}
		// The share of the bar to fill, with 1 as its upper limit. A missing item, level or player
		// gives an empty bar.
		double Fraction(const DSBarInfo *bar) const
		{
			AActor *body = Body(bar);
			double v = 0, m = 0;
			switch (valueKind)
			{
			case HEALTH:
				v = body != nullptr ? std::max(0, body->health) : 0;
				if (maxIsNumber)
					m = maxNumber;
				else if (itemClass != nullptr)
				{
					AActor *item = body != nullptr ? body->FindInventory(itemClass, false) : nullptr;
					// When the item that sets the maximum is not carried there is nothing to
					// measure against, and the bar is empty.
					if (item == nullptr) return 0;
					m = FieldInt(item, "Amount");
				}
				else
					m = body != nullptr ? body->GetMaxHealth(true) : 0;
				break;
			case ARMOR:
				v = bar != nullptr && bar->armor != nullptr ? FieldInt(bar->armor, "Amount") : 0;
				if (maxIsNumber)
					m = maxNumber;
				else if (itemClass != nullptr)
				{
					AActor *item = body != nullptr ? body->FindInventory(itemClass, false) : nullptr;
					if (item == nullptr) return 0;
					m = FieldInt(item, "Amount");
				}
				else
					m = 100;
				break;
			case AMMO1:
			case AMMO2:
			{
				AActor *item = bar == nullptr ? nullptr : valueKind == AMMO1 ? bar->ammo1 : bar->ammo2;
				if (item == nullptr) return 0;
				v = valueKind == AMMO1 ? bar->ammocount1 : bar->ammocount2;
				m = FieldInt(item, "MaxAmount");
				break;
			}
			case FRAGS:
			{
				v = bar != nullptr && bar->CPlayer != nullptr ? bar->CPlayer->fragcount : 0;
				// The full mark is the frag limit. A limit of 0 ends in the test for a zero
				// maximum below, so the bar is empty in a game without one.
				FBaseCVar *limit = FindConsoleVariable("fraglimit");
				m = limit != nullptr ? limit->GetValueAs(CVAR_Int).Int : 0;
				break;
			}
			case KILLS:
			case ITEMS:
			case SECRETS:
				if (CurrentLevel == nullptr) return 0;
				v = valueKind == KILLS   ? CurrentLevel->killed_monsters
				    : valueKind == ITEMS ? CurrentLevel->found_items
				                         : CurrentLevel->found_secrets;
				m = valueKind == KILLS   ? CurrentLevel->total_monsters
				    : valueKind == ITEMS ? CurrentLevel->total_items
				                         : CurrentLevel->total_secrets;
				break;
			case AMMO:
			case INVENTORY:
			{
				AActor *item =
				    body != nullptr && itemClass != nullptr ? body->FindInventory(itemClass, false) : nullptr;
				if (item == nullptr) return 0;
				v = FieldInt(item, "Amount");
				m = FieldInt(item, "MaxAmount");
				break;
			}
			case POWERUPTIME:
			{
				int tics = 0, whole = 0;
				if (!PowerupTicsOf(body, itemClass, tics, whole)) return 0;
				// Both counts are raised by one, so the last tic still shows a sliver, 1 / 351 for
				// a powerup of 350 tics, and a full time of 0 cannot become a divisor of 0.
				v = tics + 1;
				m = whole + 1;
				break;
			}
			case AIRTIME:
				if (CurrentLevel == nullptr || bar == nullptr || bar->CPlayer == nullptr) return 0;
				// The subtraction is done in 64 bits and then held between 0 and the largest int,
				// as the end of the air supply can lie far ahead or already be past.
				v = int(std::clamp<int64_t>(int64_t(bar->CPlayer->air_finished) - CurrentLevel->maptime, 0,
				                            INT32_MAX));
				m = CurrentLevel->airsupply;
				break;
			case SAVEPERCENT:
				// The sum comes from script fields and may be outside what an int holds.
				// Converting such a double is undefined, so it is limited first.
				v = int(std::clamp(ArmorSavePercent(body, bar != nullptr ? bar->armor : nullptr), -1e9, 1e9));
				m = 100;
				break;
			default:
				return 0;
			}
			// A maximum of 0 would divide by zero; clearing the value makes the next line return 0
			// before it divides.
			if (m == 0) v = 0;
			return v > 0 ? std::min(1.0, v / m) : 0;
		}
		void Tick(const SBarInfoMainBlock *, const DSBarInfo *bar, bool hudChanged) override
		{
			const double f = Fraction(bar);
			const bool levelStart = CurrentLevel != nullptr && CurrentLevel->time == 1;
			// The same rule as in the number command: a bar that is not eased, or that has just
			// come up with a new HUD, goes straight to its value, while on the first tic of a
			// level it fills from where it stands.
			if (interpolationSpeed != 0 && (!hudChanged || levelStart))
			{
				// Found on the first eased tic, since the picture's size is not known while
				// parsing. It is one picture dot as a share of the bar, for example 0.01 at a
				// width of 100. A smaller gap could not be seen, and the bar then goes straight to
				// its goal.
				if (minStep < 0)
				{
					FGameTexture *fg = bar != nullptr ? bar->Image(foreground) : nullptr;
					if (fg != nullptr && fg->DisplayWidth > 0)
						minStep = std::max(1.0 / fg->DisplayWidth, 1.0 / 65536);
				}
				const double gap = std::fabs(drawValue - f);
				if (gap >= std::max(minStep, 0.0) && gap > 0)
				{
					// The speed is in percent of the bar per tic. With a gap of 0.4 and a speed of
					// 5 the step is min(0.05, 0.1) = 0.05; with a gap of 0.08 it is a quarter of
					// that, 0.02, so the bar slows down as it arrives.
					const double step =
					    std::min(interpolationSpeed / 100.0, std::max(gap * 0.25, 1.0 / 65536));
					// The step is held to the gap, so the bar cannot overshoot and swing about its
					// goal.
					drawValue += drawValue < f ? std::min(step, gap) : -std::min(step, gap);
				}
				else
					drawValue = f;
			}
			else
				drawValue = f;
		}
		void Draw(const SBarInfoMainBlock *block, const DSBarInfo *bar) override
		{
			if (bar == nullptr || block == nullptr) return;
			FGameTexture *fg = bar->Image(foreground);
			if (fg == nullptr) return;
			FGameTexture *bg = bar->Image(background);
			// The background can replace the foreground dot for dot just when both have the same
			// size. Otherwise the foreground is passed in its place with clearDontDraw set.
			const bool sameSize = bg != nullptr && bg->DisplayWidth == fg->DisplayWidth &&
			                      bg->DisplayHeight == fg->DisplayHeight;
			const double alpha = block->currentAlpha;
			const bool fs = block->fullScreenOffsets;
			double value = drawValue;
			// With a border the whole foreground goes down first and the background is laid over
			// its empty part. Without one it is the other way round: the background first, then
			// the filled part of the foreground.
			if (border != 0)
			{
				bar->DrawGraphic(fg, x, y, block->xOffset, block->yOffset, alpha, fs, false, false, 0, false,
				                 -1, -1, NoClip, false);
				value = 1 - drawValue;
			}
			else if (sameSize)
				bar->DrawGraphic(bg, x, y, block->xOffset, block->yOffset, alpha, fs, false, false, 0, false,
				                 -1, -1, NoClip, false);
			else
				bar->DrawGraphic(fg, x, y, block->xOffset, block->yOffset, alpha, fs, false, false, 0, false,
				                 -1, -1, NoClip, true);
			double clip[4] = {0, 0, 0, 0};
			// The border is taken off at both ends, so the fraction covers just the inside of the
			// frame.
			const double size = (horizontal ? fg->DisplayWidth : fg->DisplayHeight) - 2.0 * border;
			// A bar 100 wide, without border and at 0.75, cuts 25 from the right. With 104 and a
			// border of 2 the value is turned to 0.25 and the inside is 100, so the background
			// loses 75 on the left.
			const double cut = (1 - value) * size;
			if (horizontal)
				clip[reverse ? 0 : 2] = cut;
			else
				clip[reverse ? 3 : 1] = cut;
			if (border == 0)
			{
				bar->DrawGraphic(fg, x, y, block->xOffset, block->yOffset, alpha, fs, false, false, 0, false,
				                 -1, -1, clip, false);
				return;
			}
			// Each side gives up the border as well, which leaves the foreground's frame visible.
			// In the example of 104 the left cut becomes 77 and the other three 2, so the
			// background covers the 25 dots from 77 to 102.
			for (double &side : clip)
				side += border;
			bar->DrawGraphic(sameSize ? bg : fg, x, y, block->xOffset, block->yOffset, alpha, fs, false,
			                 false, 0, false, -1, -1, clip, !sameSize);
		}
		void Reset() override { drawValue = 0; }

		unsigned border = 0;
		bool horizontal = false, reverse = false;
		int foreground = -1, background = -1;
		int valueKind = HEALTH;
		bool maxIsNumber = false;
		int maxNumber = 0;
		PClassInfo *itemClass = nullptr;
		SBarCoordinate x, y;
		int interpolationSpeed = 0;
		double drawValue = 0;
		// Negative until the width of the foreground has been read.
		double minStep = -1;
	};

	// A gem that slides along a chain with the player's health or armour. Tick keeps a position
	// from 0 to 100, and Draw turns it into an offset at which the gem stands and by which the
	// chain beneath appears to move.
	class CommandDrawGem final : public SBarInfoCommand
	{
	public:
		using SBarInfoCommand::SBarInfoCommand;
		void Parse(FScriptScanner &sc, bool fullScreenOffsets) override
		{
			while (sc.CheckToken(TK_Identifier))
			{
				if (sc.CurrentEquals("wiggle"))
					wiggle = true;
				else if (sc.CurrentEquals("translatable"))
					translatable = true;
				else if (sc.CurrentEquals("armor"))
					armor = true;
				else if (sc.CurrentEquals("reverse"))
					reverse = true;
				else if (sc.CurrentEquals("interpolate"))
				{
					sc.MustGetToken('(');
					sc.MustGetNumber();
					interpolationSpeed = sc.Number;
					sc.MustGetToken(')');
				}
				else
					sc.ScriptError("Unknown drawgem flag '%s'.", sc.TokenText);
				if (!sc.CheckToken('|')) sc.MustGetToken(',');
			}
			sc.MustGetToken(TK_StringConst);
			chain = script->NewImage(sc.TokenText);
			sc.MustGetToken(',');
			sc.MustGetToken(TK_StringConst);
			gem = script->NewImage(sc.TokenText);
			sc.MustGetToken(',');
			leftMargin = sc.MustGetSignedIntConst();
			sc.MustGetToken(',');
			rightMargin = sc.MustGetSignedIntConst();
			sc.MustGetToken(',');
			sc.MustGetToken(TK_IntConst);
			if (sc.Number < 0) sc.ScriptError("Chain size must be a positive number.");
			// One more than the script's number, added in 64 bits so that the largest int does not
			// overflow. The result is at least 1, which lets Draw use it as a divisor.
			chainSize = int(std::min<int64_t>(int64_t(sc.Number) + 1, INT_MAX));
			sc.MustGetToken(',');
			x.Parse(sc, fullScreenOffsets);
			sc.MustGetToken(',');
			y.Parse(sc, fullScreenOffsets);
			sc.MustGetToken(';');
			// The script-wide setting replaces the interpolate flag, chosen by what the gem
			// follows.
			if (armor ? script->interpolateArmor : script->interpolateHealth)
				interpolationSpeed = armor ? script->armorInterpolationSpeed : script->interpolationSpeed;
		}
		void Tick(const SBarInfoMainBlock *, const DSBarInfo *bar, bool hudChanged) override
		{
			int goal = 0;
			AActor *body = Body(bar);
			if (armor)
			{
				const int a = bar != nullptr && bar->armor != nullptr ? FieldInt(bar->armor, "Amount") : 0;
				goal = a > 0 ? std::min(a, 100) : 0;
			}
			else if (body != nullptr)
			{
				const int64_t h = body->health, m = body->GetMaxHealth(true);
				// Multiplied in 64 bits before the division. 150 health of a maximum of 200 gives
				// 75; more than the maximum stays at 100, so the gem does not leave its chain. A
				// maximum of 0 gives 0 instead of a division by zero.
				goal = m != 0 && h > 0 ? int(std::min<int64_t>(h * 100 / m, 100)) : 0;
			}
			if (reverse) goal = 100 - goal;
			goalValue = goal;
			const bool levelStart = CurrentLevel != nullptr && CurrentLevel->time == 1;
			if (interpolationSpeed == 0 || (hudChanged && !levelStart))
				drawValue = goal;
			else
			{
				// A quarter of the way, at least 1 and at most the speed, as for the numbers. The
				// next statement holds it to the remaining distance as well.
				const int step = std::min(interpolationSpeed, std::max(1, std::abs(goal - drawValue) / 4));
				drawValue +=
				    drawValue < goal ? std::min(step, goal - drawValue) : -std::min(step, drawValue - goal);
			}
			// The jitter is drawn again on odd tics alone, so each position lasts for two tics.
			if (wiggle && CurrentLevel != nullptr && (CurrentLevel->time & 1))
			{
				// The chain's jitter needs no reproducible sequence: a generator of its own.
				static uint32_t seed = 0x2545F491u;
				// The multiplication wraps, which is defined for an unsigned type. The seed is
				// shared by all gems, and a high bit is used because the low bits of such a
				// generator repeat quickly.
				seed = seed * 1103515245u + 12345u;
				chainWiggle = int(seed >> 16) & 1;
			}
		}
		void Draw(const SBarInfoMainBlock *block, const DSBarInfo *bar) override
		{
			if (bar == nullptr || block == nullptr) return;
			FGameTexture *chainTex = bar->Image(chain);
			if (chainTex == nullptr) return;
			SBarCoordinate at = y;
			// The chain shakes just while the gem is still on its way; it lies still once the
			// shown value has reached its goal.
			if (wiggle && drawValue != goalValue) at.Add(chainWiggle);
			// The room between the margins is split into 100 steps. A chain 216 wide with margins
			// of 8 has 200, so 2 dots for each point, and a value of 50 gives an offset of 100.
			const int offset = int((chainTex->DisplayWidth - leftMargin - rightMargin) / 100 * drawValue);
			SBarCoordinate chainX = x;
			// The chain repeats itself, so it is moved by the remainder alone. With a chain size
			// of 16 the stored period is 17, and an offset of 100 moves the chain by 15, while the
			// gem goes the full 100 past the left margin.
			chainX.Add(int(unsigned(offset) % unsigned(std::max(1, chainSize))));
			bar->DrawGraphic(chainTex, chainX, at, block->xOffset, block->yOffset, block->currentAlpha,
			                 block->fullScreenOffsets, false, false, 0, false, -1, -1, NoClip, false);
			if (FGameTexture *gemTex = bar->Image(gem))
			{
				SBarCoordinate gemX = x;
				gemX.Add(leftMargin + offset);
				bar->DrawGraphic(gemTex, gemX, at, block->xOffset, block->yOffset, block->currentAlpha,
				                 block->fullScreenOffsets, translatable, false, 0, false, -1, -1, NoClip,
				                 false);
			}
		}
		void Reset() override { drawValue = 0; }

		bool wiggle = false, translatable = false, armor = false, reverse = false;
		int chain = -1, gem = -1;
		int leftMargin = 0, rightMargin = 0;
		int chainSize = 1;
		SBarCoordinate x, y;
		int interpolationSpeed = 0;
		int drawValue = 0, goalValue = 0;
		int chainWiggle = 0;
	};
} // namespace

namespace
{
	// One of two or four pictures by the state of one or two conditions: a weapon slot owned,
	// god mode, a key held, an armour type and amount, an item's amount.
	class CommandDrawSwitchableImage final : public CommandDrawImage
	{
	public:
		// The kind of test. Parse sets it from the first word, and any word that is not one of the
		// four keywords is taken for an inventory class.
		enum
		{
			WEAPONSLOT,
			INVULNERABILITY,
			KEYSLOT,
			ARMORTYPE,
			INVENTORY
		};
		using CommandDrawImage::CommandDrawImage;

		void Parse(FScriptScanner &sc, bool fullScreenOffsets) override
		{
			if (!sc.CheckToken(TK_StringConst)) sc.MustGetToken(TK_Identifier);
			if (sc.CurrentEquals("weaponslot"))
			{
				condition = WEAPONSLOT;
				sc.MustGetNumber();
				value[0] = sc.Number;
			}
			else if (sc.CurrentEquals("invulnerable"))
				condition = INVULNERABILITY;
			else if (sc.CurrentEquals("keyslot"))
			{
				condition = KEYSLOT;
				sc.MustGetNumber();
				value[0] = sc.Number;
				// The class for a key number is looked up once, while parsing. HoldsKey needs it
				// for keys that carry no number themselves.
				keyClass[0] = KeyClassOfSlot(value[0]);
			}
			else if (sc.CurrentEquals("armortype"))
			{
				condition = ARMORTYPE;
				sc.MustGetToken(TK_Identifier);
				armorType[0] = FName(sc.TokenText);
				ParseComparison(sc, 0);
			}
			else
			{
				condition = INVENTORY;
				ParseItem(sc, 0);
			}
			if (sc.CheckToken(TK_AndAnd) && condition != INVULNERABILITY)
			{
				twoConditions = true;
				switch (condition)
				{
				case WEAPONSLOT:
					sc.MustGetNumber();
					value[1] = sc.Number;
					break;
				case KEYSLOT:
					sc.MustGetNumber();
					value[1] = sc.Number;
					keyClass[1] = KeyClassOfSlot(value[1]);
					break;
				case ARMORTYPE:
					sc.MustGetToken(TK_Identifier);
					armorType[1] = FName(sc.TokenText);
					ParseComparison(sc, 1);
					break;
				default:
					sc.MustGetToken(TK_Identifier);
					ParseItem(sc, 1);
					break;
				}
			}
			// One condition has a single alternative picture and two conditions have three, read
			// before the main one: for neither holding, for the first alone and for the second
			// alone.
			for (int n = 0; n < (twoConditions ? 3 : 1); n++)
			{
				sc.MustGetToken(',');
				sc.MustGetToken(TK_StringConst);
				altImages[n] = script->NewImage(sc.TokenText);
			}
			sc.MustGetToken(',');
			// What is left of the line, the main picture with its position and flags, has the form
			// of a plain drawimage.
			CommandDrawImage::Parse(sc, fullScreenOffsets);
		}

		void Tick(const SBarInfoMainBlock *block, const DSBarInfo *bar, bool hudChanged) override
		{
			AActor *body = Body(bar);
			bool first = false, second = false;
			switch (condition)
			{
			case WEAPONSLOT:
				// One slot test, on the first number.
				first = OwnsWeaponInSlot(bar, body, value[0]);
				second = false;
				break;
			case INVULNERABILITY:
				// The alternative picture shows while god mode is on.
				first =
				    bar == nullptr || bar->CPlayer == nullptr || !(bar->CPlayer->cheats & (0x2 | 0x2000000));
				break;
			case KEYSLOT:
				first = HoldsKey(body, 0);
				// Without a second condition this stays false, and the choice of picture below
				// does not look at it.
				second = twoConditions && HoldsKey(body, 1);
				break;
			case ARMORTYPE:
			{
				PClassInfo *basic = FindClass("BasicArmor");
				AActor *armor =
				    body != nullptr && basic != nullptr ? body->FindInventory(basic, true) : nullptr;
				if (armor == nullptr)
				{
					// Without armour the main picture stands whatever the conditions.
					first = second = true;
					break;
				}
				const FName type = FieldName(armor, "ArmorType");
				const int amount = FieldInt(armor, "Amount");
				// The armour's type has to match and its amount has to pass the comparison, which
				// is "more than 0" when the script gives none.
				first = type == armorType[0] && Compare(amount, 0);
				second = twoConditions && type == armorType[1] && Compare(amount, 1);
				break;
			}
			default:
				first = HoldsItem(body, 0);
				second = twoConditions && HoldsItem(body, 1);
				break;
			}
			int alternative;
			// -1 stands for the main picture, shown when both conditions hold; 0 for neither, 1
			// for the first alone and 2 for the second alone, the order in which Parse read the
			// alternatives.
			if (twoConditions)
				alternative = first && second ? -1 : first ? 1 : second ? 2 : 0;
			else
				alternative = first ? -1 : 0;
			if (alternative < 0)
			{
				// The base class's Tick runs for the main picture alone, as it would replace the
				// texture. The fields that Draw reads are therefore set by hand for an
				// alternative.
				CommandDrawImage::Tick(block, bar, hudChanged);
				return;
			}
			texture =
			    bar != nullptr && altImages[alternative] >= 0 ? bar->Image(altImages[alternative]) : nullptr;
			alpha = 1.0;
			// An alternative graphic is drawn at its own size, whatever item the main icon showed.
			applyScale = false;
			scaleX = scaleY = 1.0;
		}

		int condition = INVENTORY;
		bool twoConditions = false;
		int altImages[3] = {-1, -1, -1};
		// Per condition: the slot or key number, or the number an amount is compared with.
		int value[2] = {-1, 0};
		// Positions in the operator table of ParseComparison. The default 2 is "greater than".
		int compare[2] = {2, 2};
		FString itemName[2];
		FName armorType[2] = {NAME_None, NAME_None};
		FName keyClass[2] = {NAME_None, NAME_None};

	private:
		// The first actor class descending from Key whose defaults' special1 is that number.
		static FName KeyClassOfSlot(int number)
		{
			PClassInfo *key = FindClass("Key");
			// Without a Key class no number can be resolved, and the name stays NAME_None.
			if (key == nullptr) return NAME_None;
			for (PClassInfo *cls : AllActorClasses)
			{
				if (cls == nullptr || cls->Defaults == nullptr || !cls->IsDescendantOf(key)) continue;
				// Class defaults have the layout of an actor, which is what allows the cast. The
				// first match in the order of AllActorClasses wins when two key classes share a
				// number.
				if (reinterpret_cast<const AActor *>(cls->Defaults)->special1 == number) return cls->TypeName;
			}
			return NAME_None;
		}

		void ParseComparison(FScriptScanner &sc, int n)
		{
			// The index of the operator found is the code that Compare switches on, so the two
			// have to stay in the same order: 0 equal, 1 less, 2 greater, 3 at most, 4 at least, 5
			// not equal. ">= 50" is stored as 4 and 50.
			static const int tokens[] = {TK_Eq, '<', '>', TK_Leq, TK_Geq, TK_Neq};
			for (int k = 0; k < 6; k++)
			{
				if (sc.CheckToken(tokens[k]))
				{
					compare[n] = k;
					sc.MustGetNumber();
					value[n] = sc.Number;
					return;
				}
			}
			// No operator means more than 0, so naming an item alone asks whether the player has
			// any of it.
			compare[n] = 2;
			value[n] = 0;
		}

		void ParseItem(FScriptScanner &sc, int n)
		{
			// The name is kept even when it draws the warning. HoldsItem looks the class up by
			// this name at each tic, so an unknown class simply never counts as held.
			itemName[n] = sc.TokenText;
			PClassInfo *cls = FindClass(sc.TokenText);
			PClassInfo *inventory = FindClass("Inventory");
			if (cls == nullptr || inventory == nullptr || !cls->IsDescendantOf(inventory))
				sc.ScriptWarning(sc.GetMessageLine(), "'%s' is not a type of inventory item.", sc.TokenText);
			ParseComparison(sc, n);
		}

		bool Compare(int amount, int n) const
		{
			switch (compare[n])
			{
			case 0:
				return amount == value[n];
			case 1:
				return amount < value[n];
			case 3:
				return amount <= value[n];
			case 4:
				return amount >= value[n];
			case 5:
				return amount != value[n];
			default:
				// Takes code 2, "greater than".
				return amount > value[n];
			}
		}

		// The counterpart of FieldInt for a name field, with NAME_None for a missing object or
		// field.
		static FName FieldName(const DObject *obj, const char *field)
		{
			const uint8_t *at = FieldAddress(obj, field);
			return at != nullptr ? *reinterpret_cast<const FName *>(at) : FName(NAME_None);
		}

		static bool OwnsWeaponInSlot(const DSBarInfo *bar, AActor *body, int slot)
		{
			if (body == nullptr || bar == nullptr || bar->CPlayer == nullptr || slot < 0 ||
			    slot >= NUM_WEAPON_SLOTS)
				return false;
			const int playernum = int(bar->CPlayer - players);
			// The number comes from pointer arithmetic and is checked before it is used as an
			// index into players.
			if (playernum < 0 || playernum >= MAXPLAYERS) return false;
			const FWeaponSlotList &list = players[playernum].weapons.Slots[slot];
			// One weapon of the slot in the inventory is enough.
			for (int i = 0; i < list.Size(); i++)
				if (PClassInfo *weapon = list.GetWeapon(i);
				    weapon != nullptr && body->FindInventory(weapon, false))
					return true;
			return false;
		}

		bool HoldsKey(AActor *body, int n) const
		{
			PClassInfo *key = FindClass("Key");
			if (body == nullptr || key == nullptr) return false;
			// The chain is walked to its first dying item, and never round a loop.
			int steps = 0;
			for (AActor *item = body->Inv; item != nullptr && !item->IsDestroyed() && steps < 65536;
			     item = item->Inv, steps++)
			{
				if (!item->GetClass()->IsDescendantOf(key)) continue;
				// A key with a number of its own is compared by number. One whose special1 is 0 is
				// matched by its species against the class found for the slot, so it counts if it
				// is of the same species as that key.
				if (item->special1 != 0 ? item->special1 == value[n] : item->GetSpecies() == keyClass[n])
					return true;
			}
			return false;
		}

		bool HoldsItem(AActor *body, int n) const
		{
			if (body == nullptr || itemName[n].IsEmpty()) return false;
			PClassInfo *cls = FindClass(itemName[n].GetText());
			AActor *item = cls != nullptr ? body->FindInventory(cls, false) : nullptr;
			// An item that is not carried fails whatever the comparison: "Clip < 10" is true with
			// 5 clips in the inventory but false with no Clip item at all.
			return item != nullptr && Compare(FieldInt(item, "Amount"), n);
		}
	};
} // namespace

namespace
{
	// The icons of the keys the player holds, in inventory order, in one row or several.
	class CommandDrawKeyBar final : public SBarInfoCommand
	{
	public:
		using SBarInfoCommand::SBarInfoCommand;

		void Parse(FScriptScanner &sc, bool fullScreenOffsets) override
		{
			sc.MustGetNumber();
			number = sc.Number;
			sc.MustGetToken(',');
			sc.MustGetToken(TK_Identifier);
			if (sc.CurrentEquals("vertical"))
				vertical = true;
			else if (!sc.CurrentEquals("horizontal"))
				sc.ScriptError("Unknown direction '%s'.", sc.TokenText);
			sc.MustGetToken(',');
			// Flag words until the icon size, a number or `auto` (a keyword of the scanner).
			bool automatic = sc.CheckToken(TK_Auto);
			// The size may be the word auto, which the scanner gives as a keyword and not as an
			// identifier. So it is looked for before the first flag and again after each one.
			while (!automatic && sc.CheckToken(TK_Identifier))
			{
				if (sc.CurrentEquals("reverserows"))
					reverseRows = true;
				else if (sc.CurrentEquals("reverse"))
					reverse = true;
				else
					sc.ScriptError("Unknown flag '%s'.", sc.TokenText);
				if (!sc.CheckToken('|')) sc.MustGetToken(',');
				automatic = sc.CheckToken(TK_Auto);
			}
			if (!automatic)
			{
				sc.MustGetNumber();
				iconSize = sc.Number;
			}
			sc.MustGetToken(',');
			x.Parse(sc, fullScreenOffsets);
			sc.MustGetToken(',');
			y.Parse(sc, fullScreenOffsets);
			if (sc.CheckToken(','))
			{
				sc.MustGetNumber();
				keyOffset = sc.Number;
				if (sc.CheckToken(','))
				{
					sc.MustGetNumber();
					// After this many keys a new row begins; 0 keeps them all in one.
					rowSize = sc.Number;
					sc.MustGetToken(',');
					if (sc.CheckToken(TK_Auto))
						rowIconSize = -1;
					else
					{
						sc.MustGetNumber();
						rowIconSize = sc.Number;
					}
				}
			}
			sc.MustGetToken(';');
		}

		void Draw(const SBarInfoMainBlock *block, const DSBarInfo *bar) override
		{
			AActor *body = Body(bar);
			PClassInfo *key = FindClass("Key");
			// A bar asked for no keys at all has nothing to draw.
			if (body == nullptr || block == nullptr || key == nullptr || number + keyOffset == 0) return;
			// pos runs along the row and row across it, both relative to the bar's position. k
			// counts the keys that have an icon, the skipped ones included.
			int pos = 0, row = 0, k = 0, steps = 0;
			// The chain is walked to its first dying item, and never round a loop.
			for (AActor *item = body->Inv;
			     item != nullptr && !item->IsDestroyed() && steps < 65536 && k < keyOffset + number;
			     item = item->Inv, steps++)
			{
				const int icon = FieldInt(item, "Icon");
				// A key without an icon is passed over before it is counted, so it neither uses up
				// one of the places nor shifts the offset.
				if (icon <= 0 || !item->GetClass()->IsDescendantOf(key)) continue;
				// The count goes up for skipped keys too: with an offset of 2 the first two are
				// left out, and the loop ends when k reaches the offset plus the number.
				if (k++ < keyOffset) continue;
				// An icon that shows no picture takes no room of its own.
				FGameTexture *texture = ShownTexture(icon);
				const int width = texture != nullptr ? int(texture->DisplayWidth) : 0;
				const int height = texture != nullptr ? int(texture->DisplayHeight) : 0;
				if (texture != nullptr)
				{
					SBarCoordinate atX = x, atY = y;
					atX.Add(vertical ? row : pos);
					atY.Add(vertical ? pos : row);
					bar->DrawGraphic(texture, atX, atY, block->xOffset, block->yOffset, block->currentAlpha,
					                 block->fullScreenOffsets, false, false, 0x11, false, -1, -1, NoClip,
					                 false);
				}
				// A fixed size gives even steps. With auto each key takes its own picture's extent
				// and a gap of 2, so a picture 10 wide moves the next key by 12. Reverse lays the
				// keys out to the left or upwards.
				const int step = iconSize >= 0 ? iconSize : (vertical ? height : width) + 2;
				pos += reverse ? -step : step;
				const int index = k - 1;
				// Tested after the icon is placed, so a row of 3 ends after the indices 2, 5 and
				// so on.
				if (rowSize != 0 && index % rowSize == rowSize - 1)
				{
					// With auto the distance to the next row is taken from the last key drawn in
					// the row that ends.
					const int rowStep = rowIconSize >= 0 ? rowIconSize : (vertical ? width : height) + 2;
					pos = 0;
					row += reverseRows ? -rowStep : rowStep;
				}
			}
		}

		int number = 3;
		bool vertical = false, reverse = false, reverseRows = false;
		int iconSize = -1, rowIconSize = -1;
		int keyOffset = 0, rowSize = 0;
		SBarCoordinate x, y;
	};
} // namespace

namespace
{
	// A gradient from black to clear over an area, one of the four built-in shader pictures.
	class CommandDrawShader final : public SBarInfoCommand
	{
	public:
		using SBarInfoCommand::SBarInfoCommand;

		void Parse(FScriptScanner &sc, bool fullScreenOffsets) override
		{
			sc.MustGetNumber();
			width = sc.Number;
			// The messages' wording is what existing add-on authors already search for.
			if (width <= 0) sc.ScriptError("Width must be greater than 1.");
			sc.MustGetToken(',');
			sc.MustGetNumber();
			height = sc.Number;
			if (height <= 0) sc.ScriptError("Height must be greater than 1.");
			sc.MustGetToken(',');
			sc.MustGetToken(TK_Identifier);
			if (sc.CurrentEquals("vertical"))
				vertical = true;
			else if (!sc.CurrentEquals("horizontal"))
				sc.ScriptError("Unknown direction '%s'.", sc.TokenText);
			sc.MustGetToken(',');
			if (sc.CheckToken(TK_Identifier))
			{
				if (!sc.CurrentEquals("reverse"))
					sc.ScriptError("Exspected 'reverse', got '%s' instead.", sc.TokenText);
				reverse = true;
				sc.MustGetToken(',');
			}
			x.Parse(sc, fullScreenOffsets);
			sc.MustGetToken(',');
			y.Parse(sc, fullScreenOffsets);
			sc.MustGetToken(';');
		}

		void Draw(const SBarInfoMainBlock *block, const DSBarInfo *bar) override
		{
			if (block == nullptr || bar == nullptr) return;
			static const char *const names[] = {"BarShaderHF", "BarShaderHR", "BarShaderVF", "BarShaderVR"};
			// The two flags form the index: horizontal 0 or vertical 2, plus 1 when reversed, so a
			// reversed vertical gradient is 3, BarShaderVR. The order of the names depends on this
			// sum.
			const int id = TexMan.CheckForTexture(names[int(vertical) * 2 + int(reverse)], ETextureUse::Any);
			FGameTexture *shader = id > 0 ? TexMan.GetGameTexture(id) : nullptr;
			if (shader == nullptr) return;
			// The picture is handed over as an alpha map and stretched to the width and height
			// given in the script, whatever its own size.
			bar->DrawGraphic(shader, x, y, block->xOffset, block->yOffset, block->currentAlpha,
			                 block->fullScreenOffsets, false, false, 0x11, true, width, height, NoClip,
			                 false);
		}

		bool vertical = false, reverse = false;
		int width = 1, height = 1;
		SBarCoordinate x, y;
	};
} // namespace

namespace
{
	// The selected inventory item's icon with its amount beside it, the flash of its use, and
	// (with alternateonempty) what to draw while nothing is selected.
	class CommandDrawSelectedInventory final : public CommandDrawImage
	{
	public:
		// The counter is a complete number command that is never parsed by itself; its fields are
		// filled in here and in Parse. Its length of INT_MAX leaves amounts uncut, and its
		// alignment of 0 puts their right edge at the counter's position.
		explicit CommandDrawSelectedInventory(SBarInfo *script)
		    : CommandDrawImage(script), counter(std::make_unique<CommandDrawNumber>(script))
		{
			// Makes the base class's Tick follow the selected item.
			kind = SELECTEDINVENTORYICON;
			counter->valueKind = CommandDrawNumber::SELECTEDINVENTORY;
			counter->length = INT_MAX;
			counter->alignment = 0;
			counter->normalTranslation = counter->translation = 5;
		}

		void Parse(FScriptScanner &sc, bool fullScreenOffsets) override
		{
			// Flags up to the font's name, the first string or the first word that is no flag.
			FFont *font = nullptr;
			while (font == nullptr)
			{
				if (sc.CheckToken(TK_StringConst))
				{
					font = FontNamed(sc);
					break;
				}
				sc.MustGetToken(TK_Identifier);
				if (sc.CurrentEquals("alternateonempty"))
					alternateOnEmpty = true;
				else if (sc.CurrentEquals("artiflash"))
					artiflash = true;
				else if (sc.CurrentEquals("alwaysshowcounter"))
					alwaysShowCounter = true;
				else if (sc.CurrentEquals("itemflash"))
					itemflash = true;
				else if (sc.CurrentEquals("center"))
					offsetFlags = 0x42;
				else if (sc.CurrentEquals("centerbottom"))
					offsetFlags = 0x44;
				else if (sc.CurrentEquals("drawshadow"))
					counter->ParseShadow(sc);
				else
				{
					// The first word that is no flag is the font, so a font that has the name of a
					// flag has to be written in quotes.
					font = FontNamed(sc);
					break;
				}
				if (!sc.CheckToken('|')) sc.MustGetToken(',');
			}
			counter->font = font;
			sc.MustGetToken(',');
			x.Parse(sc, fullScreenOffsets);
			sc.MustGetToken(',');
			y.Parse(sc, fullScreenOffsets);
			// The default place for the amount, 30 to the right of the icon and 24 below its
			// position, set after the icon's coordinates are known and replaced when the script
			// gives its own.
			counter->x = x;
			counter->x.Add(30);
			counter->y = y;
			counter->y.Add(24);
			if (sc.CheckToken(','))
			{
				counter->x.Parse(sc, fullScreenOffsets);
				sc.MustGetToken(',');
				counter->y.Parse(sc, fullScreenOffsets);
				if (sc.CheckToken(','))
				{
					counter->normalTranslation = counter->translation = ParseColor(sc);
					if (sc.CheckToken(','))
					{
						sc.MustGetNumber();
						counter->spacing = sc.Number;
					}
				}
			}
			// With alternateonempty a body follows, the commands for the time when nothing is
			// selected.
			if (alternateOnEmpty)
				SBarInfoCommandFlowControl::Parse(sc, fullScreenOffsets);
			else
				sc.MustGetToken(';');
		}

		void Tick(const SBarInfoMainBlock *block, const DSBarInfo *bar, bool hudChanged) override
		{
			SBarInfoCommandFlowControl::Tick(block, bar, hudChanged);
			// True means the alternative applies: nothing is selected or the level shows no
			// inventory bar. The base class's Tick sets a truth of its own just with
			// alternateonfail, a flag this command's parser does not set, so the value given here
			// stands.
			SetTruth(Selected(bar) == nullptr || NoInventoryBar(), block, bar);
			CommandDrawImage::Tick(block, bar, hudChanged);
			counter->Tick(block, bar, hudChanged);
		}

		void Draw(const SBarInfoMainBlock *block, const DSBarInfo *bar) override
		{
			if (alternateOnEmpty) SBarInfoCommandFlowControl::Draw(block, bar);
			// Looked up again instead of kept from Tick, since the item can be used up or
			// destroyed between the tic and the frame.
			AActor *item = Selected(bar);
			// An item was found through the bar, so bar is not null after this line.
			if (item == nullptr || NoInventoryBar() || block == nullptr) return;
			auto *wrapper = static_cast<const DBaseStatusBar *>(bar->wrapper);
			if (artiflash && wrapper != nullptr && wrapper->artiflashTick != 0)
			{
				// Ticks 5 down to 2 show the four use pictures; 1 falls past them.
				const int frame = bar->inventoryImageBase + 10 - wrapper->artiflashTick;
				if (FGameTexture *flash = bar->Image(frame))
					bar->DrawGraphic(flash, x, y, block->xOffset, block->yOffset, block->currentAlpha,
					                 block->fullScreenOffsets, translatable, false, offsetFlags, false, -1,
					                 -1, NoClip, false);
			}
			else
			{
				// The flash of a newly chosen item is the cursor picture behind the icon, fading
				// with itemflashFade. It is drawn first so that the icon lies on top.
				if (itemflash && wrapper != nullptr && wrapper->itemflashFade != 0)
				{
					if (FGameTexture *cursor = bar->Image(bar->inventoryImageBase + 2))
					{
						SBarCoordinate cx = x, cy = y;
						cx.Add(-4);
						cy.Add(2);
						bar->DrawGraphic(cursor, cx, cy, block->xOffset, block->yOffset,
						                 wrapper->itemflashFade * block->currentAlpha,
						                 block->fullScreenOffsets, translatable, false, offsetFlags, false,
						                 -1, -1, NoClip, false);
					}
				}
				CommandDrawImage::Draw(block, bar);
			}
			// A single item shows no number unless the script asks for it.
			if (alwaysShowCounter || FieldInt(item, "Amount") != 1) counter->Draw(block, bar);
		}

		void Reset() override
		{
			CommandDrawImage::Reset();
			counter->Reset();
		}

		bool alternateOnEmpty = false, artiflash = false, alwaysShowCounter = false, itemflash = false;
		// Owned by this command, which has to pass Tick, Draw and Reset on to it, as the script's
		// list of commands does not contain it.
		std::unique_ptr<CommandDrawNumber> counter;

	private:
		static FFont *FontNamed(FScriptScanner &sc)
		{
			FFont *font = V_GetFont(sc.TokenText);
			if (font == nullptr)
			{
				sc.ScriptMessage("Unknown font '%s'.", sc.TokenText);
				font = SmallFont;
			}
			return font;
		}
		static AActor *Selected(const DSBarInfo *bar)
		{
			AActor *body = Body(bar);
			AActor *item = body != nullptr ? FieldPointer<AActor>(body, "InvSel") : nullptr;
			return AActor::Checked(item);
		}
		static bool NoInventoryBar()
		{
			return CurrentLevel != nullptr && (CurrentLevel->flags & LEVEL_NOINVENTORYBAR) != 0;
		}
	};
} // namespace

namespace
{
	// A row (or column) of boxes with the icons of the items the inventory bar shows, the
	// selection, the amounts and the scroll arrows, in one of five games' layouts.
	class CommandDrawInventoryBar final : public SBarInfoCommand
	{
	public:
		using SBarInfoCommand::SBarInfoCommand;

		// Far more boxes than fit on the widest screen.
		static constexpr int MaxInventoryBoxes = 256;

		enum
		{
			STYLE_Doom,
			STYLE_Heretic,
			STYLE_Hexen,
			STYLE_HexenStrict,
			STYLE_Strife,
		};

		void Parse(FScriptScanner &sc, bool fullScreenOffsets) override
		{
			sc.MustGetToken(TK_Identifier);
			static const char *const styles[] = {"Doom",        "Heretic", "Hexen",
			                                     "HexenStrict", "Strife",  nullptr};
			style = sc.FindInTable(styles);
			if (style < 0) sc.ScriptError("Unknown style '%s'.", sc.TokenText);
			sc.MustGetToken(',');
			while (sc.CheckToken(TK_Identifier))
			{
				if (sc.CurrentEquals("alwaysshow"))
					alwaysShow = true;
				else if (sc.CurrentEquals("drawshadow"))
					ParseShadowFlag(sc, drawShadow, shadowX, shadowY);
				else if (sc.CurrentEquals("noartibox"))
					noArtibox = true;
				else if (sc.CurrentEquals("noarrows"))
					noArrows = true;
				else if (sc.CurrentEquals("alwaysshowcounter"))
					alwaysShowCounter = true;
				else if (sc.CurrentEquals("translucent"))
					translucent = true;
				else if (sc.CurrentEquals("vertical"))
					vertical = true;
				else
					sc.ScriptError("Unknown flag '%s'.", sc.TokenText);
				if (!sc.CheckToken('|')) sc.MustGetToken(',');
			}
			sc.MustGetNumber();
			// Each box has a counter of its own and an empty box is drawn for each: a size far past
			// any screen's width would exhaust the memory and stall every frame.
			size = std::min(sc.Number, MaxInventoryBoxes);
			sc.MustGetToken(',');
			font = ParseFont(sc);
			sc.MustGetToken(',');
			x.Parse(sc, fullScreenOffsets);
			sc.MustGetToken(',');
			y.Parse(sc, fullScreenOffsets);
			// The default place of the first amount, 26 to the right and 22 down from the first
			// box. Tick moves the others along by the box step.
			counterX = x;
			counterX.Add(26);
			counterY = y;
			counterY.Add(22);
			if (sc.CheckToken(','))
			{
				counterX.Parse(sc, fullScreenOffsets);
				sc.MustGetToken(',');
				counterY.Parse(sc, fullScreenOffsets);
				if (sc.CheckToken(','))
				{
					counterTranslation = ParseColor(sc);
					if (sc.CheckToken(','))
					{
						sc.MustGetNumber();
						counterSpacing = sc.Number;
					}
				}
			}
			sc.MustGetToken(';');
		}

		void Tick(const SBarInfoMainBlock *block, const DSBarInfo *bar, bool hudChanged) override
		{
			// The counters are made on the first tic and not in Parse, because the distance
			// between them comes from a picture that only the bar can supply. They are made once,
			// so settings changed later do not reach them.
			if (counters.empty() && size > 0)
			{
				const int step = BoxStep(bar);
				for (int i = 0; i < size; i++)
				{
					auto counter = std::make_unique<CommandDrawNumber>(script);
					counter->valueKind = CommandDrawNumber::CONSTANT_N;
					// Amounts are not cut to a number of digits.
					counter->length = INT_MAX;
					counter->alignment = 0;
					counter->normalTranslation = counter->translation = counterTranslation;
					counter->font = font;
					counter->spacing = counterSpacing;
					// Keeps a counter blank while its amount is 0, which is also its state before
					// Draw has stored one.
					counter->whenNotZero = !alwaysShowCounter;
					counter->drawShadow = drawShadow;
					counter->shadowX = shadowX;
					counter->shadowY = shadowY;
					counter->x = counterX;
					counter->y = counterY;
					(vertical ? counter->y : counter->x).Add(i * step);
					counters.push_back(std::move(counter));
				}
			}
			for (const auto &counter : counters)
				counter->Tick(block, bar, hudChanged);
		}

		void Draw(const SBarInfoMainBlock *block, const DSBarInfo *bar) override
		{
			AActor *body = Body(bar);
			if (block == nullptr || bar == nullptr || body == nullptr) return;
			const double boxAlpha = block->currentAlpha * (translucent ? 0.59375 : 1.0);
			const int step = BoxStep(bar);
			// The script function picks the first item to show so that the selection stays in
			// view. Its answer is stored in the body because the arrows, and the next call, start
			// from InvFirst.
			AActor *first = ValidateInvFirst(bar, size);
			StoreInvFirst(body, first);
			// With nothing to show the bar still draws its empty boxes when alwaysshow is set.
			if (first == nullptr && !alwaysShow) return;
			AActor *selected = FieldPointer<AActor>(body, "InvSel");
			if (selected != nullptr && selected->IsDestroyed()) selected = nullptr;
			// Box i lies i steps along the bar's direction. dx and dy are then added as screen
			// offsets and are not exchanged for a vertical bar.
			auto at = [&](int i, int dx, int dy, SBarCoordinate &bx, SBarCoordinate &by)
			{
				bx = x;
				by = y;
				(vertical ? by : bx).Add(i * step);
				bx.Add(dx);
				by.Add(dy);
			};
			auto draw = [&](FGameTexture *texture, int i, int dx, int dy, double alpha, bool dim)
			{
				if (texture == nullptr) return;
				SBarCoordinate bx, by;
				at(i, dx, dy, bx, by);
				bar->DrawGraphic(texture, bx, by, block->xOffset, block->yOffset, alpha,
				                 block->fullScreenOffsets, false, dim, 0, false, -1, -1, NoClip, false);
			};
			AActor *item = first;
			int i = 0;
			// The walk never goes round a broken chain more often than there are boxes.
			for (; item != nullptr && i < size; i++, item = NextInv(item))
			{
				if (!noArtibox) draw(bar->Image(bar->inventoryImageBase), i, 0, 0, boxAlpha, false);
				FGameTexture *icon = ShownTexture(FieldInt(item, "Icon"));
				const bool empty = FieldInt(item, "Amount") <= 0;
				// The layer order depends on the style: in Strife the cursor is a filled box and
				// goes under the icon, in the others it is a frame and goes over it. That is why
				// the icon is drawn in one of two places.
				if (style != STYLE_Strife)
				{
					const bool strict = style == STYLE_HexenStrict;
					draw(icon, i, strict ? -2 : 0, strict ? -1 : 0, block->currentAlpha, empty);
				}
				if (item == selected)
				{
					static const int placed[5][2] = {{0, 0}, {0, 29}, {0, -1}, {-1, -1}, {-6, -2}};
					FGameTexture *cursor =
					    bar->Image(bar->inventoryImageBase + (style == STYLE_Strife ? 2 : 1));
					draw(cursor, i, placed[style][0], placed[style][1], block->currentAlpha, false);
				}
				if (style == STYLE_Strife) draw(icon, i, 0, 0, block->currentAlpha, empty);
				const int amount = FieldInt(item, "Amount");
				// The counters exist just after the first tic, and a frame can come before it, so
				// the index is checked.
				if (size_t(i) < counters.size() && (alwaysShowCounter || amount != 1))
				{
					// The amount is stored for the counter's next Tick, which turns it into text;
					// the Draw below shows the text of the last one.
					counters[size_t(i)]->valueArgument = amount;
					counters[size_t(i)]->Draw(block, bar);
				}
			}
			// The empty boxes are the box picture whatever the style: Strife's cursor picture,
			// which sets its step, has no say in whether they are drawn.
			for (; i < size; i++)
				if (!noArtibox) draw(bar->Image(bar->inventoryImageBase), i, 0, 0, boxAlpha, false);
			if (noArrows) return;
			AActor *storedFirst = FieldPointer<AActor>(body, "InvFirst");
			if (storedFirst != nullptr && storedFirst->IsDestroyed()) storedFirst = nullptr;
			// An item before the first one shown means the bar can be scrolled back, and the arrow
			// on that side says so.
			if (storedFirst != nullptr && PrevInv(storedFirst) != nullptr)
			{
				const int lx = style == STYLE_HexenStrict ? -10 : style == STYLE_Strife ? 14 : -12;
				const int ly = style == STYLE_HexenStrict ? -1 : 0;
				// The offset along the bar and the one across it change places for a vertical bar.
				DrawArrow(block, bar, bar->Image(bar->inventoryImageBase + 3), vertical ? ly : lx,
				          vertical ? lx : ly);
			}
			// The loop above stopped with an item left over, so there are more than the boxes
			// hold.
			if (item != nullptr)
			{
				// The far arrow is placed by a fixed width per box and not by BoxStep. With 7
				// boxes it stands at 219, in the strict Hexen style at 217 and in Strife at 241.
				const int far = style == STYLE_HexenStrict ? 31 * size
				                : style == STYLE_Strife    ? 35 * size - 4
				                                           : 31 * size + 2;
				const int ry = style == STYLE_HexenStrict ? -1 : 0;
				DrawArrow(block, bar, bar->Image(bar->inventoryImageBase + 4), vertical ? ry : far,
				          vertical ? far : ry);
			}
		}

		int style = STYLE_Doom;
		int size = 7;
		bool alwaysShow = false, noArtibox = false, noArrows = false, alwaysShowCounter = false;
		bool translucent = false, vertical = false, drawShadow = false;
		int shadowX = 2, shadowY = 2;
		SBarCoordinate x, y, counterX, counterY;
		FFont *font = nullptr;
		int counterTranslation = 5, counterSpacing = 0;
		std::vector<std::unique_ptr<CommandDrawNumber>> counters;

	private:
		// The distance between two boxes: the box picture's size and a pixel between, or 32
		// without the picture; Strife's boxes overlap by a pixel.
		int BoxStep(const DSBarInfo *bar) const
		{
			FGameTexture *box = bar != nullptr
			                        ? bar->Image(bar->inventoryImageBase + (style == STYLE_Strife ? 2 : 0))
			                        : nullptr;
			// A box picture 30 wide gives a step of 31; in Strife one of 36 gives 35.
			if (box == nullptr) return 32;
			const int extent = int(vertical ? box->DisplayHeight : box->DisplayWidth);
			return extent + (style == STYLE_Strife ? -1 : 1);
		}

		void DrawArrow(const SBarInfoMainBlock *block, const DSBarInfo *bar, FGameTexture *arrow, int dx,
		               int dy) const
		{
			if (arrow == nullptr) return;
			SBarCoordinate ax = x, ay = y;
			ax.Add(dx);
			ay.Add(dy);
			bar->DrawGraphic(arrow, ax, ay, block->xOffset, block->yOffset, block->currentAlpha,
			                 block->fullScreenOffsets, false, false, 0, false, -1, -1, NoClip, false);
		}

		static AActor *CallItemFunction(AActor *item, const char *name)
		{
			static VMFunction *next = nullptr, *prev = nullptr;
			static PClassType *seen = nullptr;
			// Found again whenever the script classes were rebuilt.
			PClassInfo *inventory = FindClass("Inventory");
			if (inventory == nullptr || item == nullptr) return nullptr;
			// The functions belong to the classes they were found on. A new VMType means the
			// scripts were loaded again, and the old pointers must not be called any more.
			if (seen != inventory->VMType)
			{
				seen = inventory->VMType;
				next = PClassInfo::FindFunction(FName("Inventory"), FName("NextInv"));
				prev = PClassInfo::FindFunction(FName("Inventory"), FName("PrevInv"));
			}
			// The first letter tells the two names apart, which is enough because NextInv and
			// PrevInv below are the only callers.
			VMFunction *func = name[0] == 'N' ? next : prev;
			if (func == nullptr) return nullptr;
			void *result = nullptr;
			VMValue params[1] = {VMValue(static_cast<const void *>(item))};
			VMReturn ret(&result);
			VMCall(func, params, 1, &ret, 1);
			auto *actor = static_cast<AActor *>(result);
			// A destroyed actor is treated as the end of the chain, so the callers need just a
			// null test.
			return actor != nullptr && !actor->IsDestroyed() ? actor : nullptr;
		}
		static AActor *NextInv(AActor *item) { return CallItemFunction(item, "NextInv"); }
		static AActor *PrevInv(AActor *item) { return CallItemFunction(item, "PrevInv"); }

		static AActor *ValidateInvFirst(const DSBarInfo *bar, int visible)
		{
			DObject *wrapper = bar->wrapper;
			// The function is a method of the status bar object, so without a wrapper there is no
			// self to call it on.
			if (wrapper == nullptr) return nullptr;
			VMFunction *func = PClassInfo::FindFunction(FName("BaseStatusBar"), FName("ValidateInvFirst"));
			if (func == nullptr) return nullptr;
			void *result = nullptr;
			VMValue params[2] = {VMValue(static_cast<const void *>(wrapper)), VMValue(visible)};
			VMReturn ret(&result);
			VMCall(func, params, 2, &ret, 1);
			auto *actor = static_cast<AActor *>(result);
			return actor != nullptr && !actor->IsDestroyed() ? actor : nullptr;
		}

		static void StoreInvFirst(AActor *body, AActor *first)
		{
			uint8_t *at = FieldAddress(body, "InvFirst");
			if (at == nullptr) return;
			*reinterpret_cast<DObject **>(at) = first;
			// The collector works in steps and may have finished with the body already. The
			// barrier tells it about the new reference; without it the item could be freed while
			// InvFirst still points at it.
			GC::WriteBarrier(body, first);
		}
	};
} // namespace

// Makes the command for a keyword, compared without regard to case. The caller owns the new object
// and then has it parse its arguments. Null means the word is no command, which leaves the error
// message to the caller. A new command needs a line here.
SBarInfoCommand *SBarInfo_MakeCommand(const char *keyword, SBarInfo *script)
{
	auto is = [keyword](const char *name) { return strcasecmp(keyword, name) == 0; };
	if (is("drawnumber")) return new CommandDrawNumber(script);
	if (is("drawstring")) return new CommandDrawString(script);
	if (is("drawimage")) return new CommandDrawImage(script);
	if (is("drawmugshot")) return new CommandDrawMugShot(script);
	if (is("drawbar")) return new CommandDrawBar(script);
	if (is("drawgem")) return new CommandDrawGem(script);
	if (is("drawswitchableimage")) return new CommandDrawSwitchableImage(script);
	if (is("drawkeybar")) return new CommandDrawKeyBar(script);
	if (is("drawshader")) return new CommandDrawShader(script);
	if (is("drawselectedinventory")) return new CommandDrawSelectedInventory(script);
	if (is("drawinventorybar")) return new CommandDrawInventoryBar(script);
	if (is("gamemode")) return new CommandGameMode(script);
	// One class serves both words; the flag selects matching by display name and identity, or by
	// class name and descent.
	if (is("playerclass")) return new CommandPlayerType(script, true);
	if (is("playertype")) return new CommandPlayerType(script, false);
	if (is("aspectratio")) return new CommandAspectRatio(script);
	if (is("isselected")) return new CommandIsSelected(script);
	if (is("usesammo")) return new CommandUsesAmmo(script, false);
	if (is("usessecondaryammo")) return new CommandUsesAmmo(script, true);
	if (is("hasweaponpiece")) return new CommandHasWeaponPiece(script);
	if (is("inventorybarnotvisible")) return new CommandInventoryBarNotVisible(script);
	if (is("weaponammo")) return new CommandWeaponAmmo(script);
	if (is("ininventory")) return new CommandInInventory(script);
	if (is("alpha")) return new CommandAlpha(script);
	if (is("ifhealth")) return new CommandIfHealth(script);
	if (is("ifinvulnerable")) return new CommandIfInvulnerable(script);
	if (is("ifwaterlevel")) return new CommandIfWaterLevel(script);
	if (is("ifcvarint")) return new CommandIfCVarInt(script);
	return nullptr;
}

// Gives the text a string or number command last made, and null for any other kind. The cast also
// accepts the number command, which derives from the string one. The pointer leads into the
// command itself, so it lasts as long as the command and its content changes with the next Tick.
const FString *SBarInfo_CommandText(const SBarInfoCommand *cmd)
{
	auto *text = dynamic_cast<const CommandDrawString *>(cmd);
	return text != nullptr ? &text->text : nullptr;
}
