// The old fixed-keyword DECORATE definitions (plain decorations, pickups, breakable objects and
// projectiles): the keyword block, the frame texts, and the states generated from them.
#include "simulation/gamedata/decorate/decorate.h"

#include <cstring>

#include "simulation/gamedata/actors/actionfunctions.h"
#include "simulation/records/actor.h"
#include "simulation/gamedata/actors/actorflagdefs.h"
#include "simulation/gamedata/actors/actorinfo.h"
#include "simulation/gamedata/actors/actorproperties.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/engineerrors.h"
#include "simulation/gamedata/actors/kccdoomcompiler.h"
#include "framework/scriptruntime/objects/legacyrenderstyles.h"
#include "simulation/gamedata/actors/propertyhelpers.h"
#include "framework/utility/scanner.h"
#include "framework/utility/services/soundservice.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "simulation/gamedata/actors/states.h"

namespace
{
	// A range [Start, End) of the new states; End 0 means the frames were not given.
	struct FFrameRange
	{
		// Positions are indices, not pointers, because the state array may move while it grows.
		// GenerateStates copies the states index for index, so a range stays valid for the final
		// block.
		int Start = 0;
		int End = 0;
		bool Given() const { return End > 0; }
		int Count() const { return End - Start; }
	};

	// Holds what the keyword block says about frames and corpses until the whole block is read.
	// States and Positions run in parallel: entry i of one belongs to entry i of the other, so
	// they must be pushed together.
	struct FOldDecoration
	{
		// The default serves a block that has no Sprite keyword.
		char Sprite[5] = "TNT1";
		char DeathSprite[5] = "";
		TDynArray<FState> States;
		TDynArray<FSourceLocation> Positions;
		// Ranges into States, laid down in the order the keywords appear, so Death may come before
		// Spawn.
		FFrameRange Spawn, Death, Burn, Ice;
		bool GenericIceDeath = false, BurnsAway = false, DiesAway = false;
		bool SolidOnDeath = false, SolidOnBurn = false, Explosion = false;
		// Zero stands for "not given"; SetCorpseActions then uses the actor's own height.
		double DeathHeight = 0, BurnHeight = 0;
		// Kept because the missing freeze state is noticed only in GenerateStates, when the
		// scanner has moved past the keyword.
		FSourceLocation GenericIceDeathAt;
	};

	// One bit for each definition kind, so that a keyword can be allowed in several. FindKeyword
	// tests the bit 1 << kind against these masks.
	enum EKindMask
	{
		K_Plain = 1 << DEF_Decoration,
		K_Breakable = 1 << DEF_BreakableDecoration,
		K_Pickup = 1 << DEF_Pickup,
		K_Projectile = 1 << DEF_Projectile,
		K_All = K_Plain | K_Breakable | K_Pickup | K_Projectile,
	};

	// The values double as row numbers of Keywords: FindKeyword returns a row and ParseKeywords
	// switches on it. A new keyword needs its enumerator and its row at the same place, or every
	// later keyword runs the wrong case.
	enum EKeyword
	{
		KW_DoomEdNum,
		KW_SpawnNum,
		KW_Sprite,
		KW_DeathSprite,
		KW_Frames,
		KW_DeathFrames,
		KW_IceDeathFrames,
		KW_BurnDeathFrames,
		KW_GenericIceDeath,
		KW_BurnsAway,
		KW_DiesAway,
		KW_Alpha,
		KW_Scale,
		KW_RenderStyle,
		KW_Radius,
		KW_Height,
		KW_DeathHeight,
		KW_BurnHeight,
		KW_Health,
		KW_ExplosionRadius,
		KW_ExplosionDamage,
		KW_DoNotHurtShooter,
		KW_Damage,
		KW_DamageType,
		KW_Speed,
		KW_Mass,
		KW_Translation1,
		KW_Translation2,
		KW_DeathSound,
		KW_BurnDeathSound,
		KW_SolidOnDeath,
		KW_SolidOnBurn,
		KW_SpawnSound,
		KW_DoomBounce,
		KW_HereticBounce,
		KW_HexenBounce,
		KW_PickupSound,
		KW_PickupMessage,
		KW_Respawns,
	};

	// A keyword and the mask of kinds that accept it. In another kind the same word is not a
	// keyword at all and is handled as a flag name.
	struct FKeyword
	{
		const char *Name;
		int Kinds;
	};

	// In EKeyword order.
	const FKeyword Keywords[] = {
	    {"DoomEdNum", K_All},
	    {"SpawnNum", K_All},
	    {"Sprite", K_All},
	    {"DeathSprite", K_Breakable | K_Projectile},
	    {"Frames", K_All},
	    {"DeathFrames", K_Breakable | K_Projectile},
	    {"IceDeathFrames", K_Breakable},
	    {"BurnDeathFrames", K_Breakable},
	    {"GenericIceDeath", K_Breakable},
	    {"BurnsAway", K_Breakable},
	    {"DiesAway", K_Breakable},
	    {"Alpha", K_All},
	    {"Scale", K_All},
	    {"RenderStyle", K_All},
	    {"Radius", K_All},
	    {"Height", K_All},
	    {"DeathHeight", K_Breakable},
	    {"BurnHeight", K_Breakable},
	    {"Health", K_Breakable},
	    {"ExplosionRadius", K_Projectile},
	    {"ExplosionDamage", K_Projectile},
	    {"DoNotHurtShooter", K_Projectile},
	    {"Damage", K_Projectile},
	    {"DamageType", K_Projectile},
	    {"Speed", K_Projectile},
	    {"Mass", K_All},
	    {"Translation1", K_All},
	    {"Translation2", K_All},
	    {"DeathSound", K_Breakable | K_Projectile},
	    {"BurnDeathSound", K_Breakable},
	    {"SolidOnDeath", K_Breakable},
	    {"SolidOnBurn", K_Breakable},
	    {"SpawnSound", K_Projectile},
	    {"DoomBounce", K_Projectile},
	    {"HereticBounce", K_Projectile},
	    {"HexenBounce", K_Projectile},
	    {"PickupSound", K_Pickup},
	    {"PickupMessage", K_Pickup},
	    {"Respawns", K_Pickup},
	};

	// The place of a name is its index into LegacyRenderStyleTable, so the order must not change:
	// STYLE_Translucent is entry 6. The null ends the search.
	const char *const RenderStyleNames[] = {"STYLE_None",        "STYLE_Normal",   "STYLE_Fuzzy",
	                                        "STYLE_SoulTrans",   "STYLE_OptFuzzy", "STYLE_Stencil",
	                                        "STYLE_Translucent", "STYLE_Add",      nullptr};

	// The keyword the current string names for this kind, or -1.
	int FindKeyword(FScriptScanner &sc, EOldDecorationKind kind)
	{
		for (int i = 0; i < int(sizeof(Keywords) / sizeof(Keywords[0])); i++)
		{
			if ((Keywords[i].Kinds & (1 << kind)) && sc.CurrentEquals(Keywords[i].Name)) return i;
		}
		return -1;
	}

	// The length test comes before the copy, so the five bytes copied are the four characters and
	// their terminator. The array reference makes the compiler reject a buffer of another size.
	void ReadSpriteName(FScriptScanner &sc, char (&name)[5])
	{
		sc.MustGetString();
		if (strlen(sc.TokenText) != 4) sc.ScriptError("Sprite name must be exactly four characters long");
		memcpy(name, sc.TokenText, 5);
	}

	// Both limits are allowed values. The callers rely on the check for their narrowing casts and
	// for combining the number with higher bits.
	int ReadRangedNumber(FScriptScanner &sc, int low, int high, const char *message)
	{
		sc.MustGetNumber();
		if (sc.Number < low || sc.Number > high) sc.ScriptError("%s", message);
		return sc.Number;
	}

	// The frames parser works on the current string, so the text is fetched first. The range is
	// the growth of the shared array: Frames "AB" followed by DeathFrames "CDE" gives [0, 2) and
	// [2, 5). A repeated keyword replaces the range, while the earlier states stay in the array.
	FFrameRange ReadFrames(FScriptScanner &sc, PClassInfo *cls, FOldDecoration &def)
	{
		sc.MustGetString();
		FFrameRange range;
		range.Start = int(def.States.Size());
		DECORATE_ParseSpriteFrames(cls, def.States, def.Positions, sc);
		range.End = int(def.States.Size());
		return range;
	}

	// Plain actor values go straight into the class defaults; whatever concerns states is
	// collected in def, since keywords may come in any order and the states can be built only when
	// all are known. A repeated value keyword overwrites the earlier one.
	void ParseKeywords(FScriptScanner &sc, EOldDecorationKind kind, FDefinitionBag &bag, FOldDecoration &def)
	{
		PClassInfo *cls = bag.Info;
		AActor *defaults = reinterpret_cast<AActor *>(cls->Defaults);
		ActorInfo *info = cls->GetActorInfo();
		sc.MustGetStringName("{");
		while (sc.MustGetString(), !sc.CurrentEquals("}"))
		{
			switch (FindKeyword(sc, kind))
			{
			case KW_DoomEdNum:
				info->DoomEdNum =
				    int16_t(ReadRangedNumber(sc, -1, 32767, "DoomEdNum must be in the range [-1,32767]"));
				break;
			case KW_SpawnNum:
				info->SpawnID =
				    uint16_t(ReadRangedNumber(sc, 0, 255, "SpawnNum must be in the range [0,255]"));
				break;
			case KW_Sprite:
				ReadSpriteName(sc, def.Sprite);
				break;
			case KW_DeathSprite:
				ReadSpriteName(sc, def.DeathSprite);
				break;
			case KW_Frames:
				def.Spawn = ReadFrames(sc, cls, def);
				break;
			case KW_DeathFrames:
				def.Death = ReadFrames(sc, cls, def);
				break;
			case KW_IceDeathFrames:
				def.Ice = ReadFrames(sc, cls, def);
				break;
			case KW_BurnDeathFrames:
				def.Burn = ReadFrames(sc, cls, def);
				break;
			case KW_GenericIceDeath:
				def.GenericIceDeath = true;
				def.GenericIceDeathAt = sc;
				break;
			case KW_BurnsAway:
				def.BurnsAway = true;
				break;
			case KW_DiesAway:
				def.DiesAway = true;
				break;
			case KW_Alpha:
				sc.MustGetFloat();
				// Clamped to 0 through 1 without an error, so 1.5 becomes 1.
				defaults->Alpha = sc.Float < 0 ? 0 : sc.Float > 1 ? 1 : sc.Float;
				break;
			case KW_Scale:
				sc.MustGetFloat();
				// Going through float drops the value to single precision: 0.1 is stored as about
				// 0.1000000015. Both axes get the same factor.
				defaults->Scale.X = defaults->Scale.Y = double(float(sc.Float));
				break;
			case KW_RenderStyle:
				sc.MustGetString();
				defaults->RenderStyle = LegacyRenderStyleTable[sc.MustFindInTable(RenderStyleNames)];
				break;
			case KW_Radius:
				sc.MustGetFloat();
				defaults->radius = sc.Float;
				break;
			case KW_Height:
				sc.MustGetFloat();
				defaults->Height = sc.Float;
				break;
			case KW_DeathHeight:
				sc.MustGetFloat();
				def.DeathHeight = sc.Float;
				break;
			case KW_BurnHeight:
				sc.MustGetFloat();
				def.BurnHeight = sc.Float;
				break;
			case KW_Health:
				sc.MustGetNumber();
				defaults->health = sc.Number;
				break;
			case KW_ExplosionRadius:
			case KW_ExplosionDamage:
			{
				// The name must be picked before MustGetNumber, which replaces the current string
				// that the comparison looks at.
				const char *var = sc.CurrentEquals("ExplosionRadius") ? "ExplosionRadius" : "ExplosionDamage";
				sc.MustGetNumber();
				SetScriptInt(defaults, cls, var, sc.Number);
				// Either keyword alone is enough to give the projectile's first death frame the
				// A_Explode action.
				def.Explosion = true;
				break;
			}
			case KW_DoNotHurtShooter:
				SetScriptInt(defaults, cls, "DontHurtShooter", 1);
				break;
			case KW_Damage:
				sc.MustGetNumber();
				defaults->Damage = sc.Number;
				// The damage function is cleared along with setting the number, so the class does
				// not keep both.
				defaults->DamageFunc = nullptr;
				break;
			case KW_DamageType:
				sc.MustGetString();
				defaults->DamageType = DamageTypeName(sc.TokenText);
				break;
			case KW_Speed:
				sc.MustGetFloat();
				defaults->Speed = sc.Float;
				break;
			case KW_Mass:
				sc.MustGetFloat();
				// The mass is read as a fraction and cut toward zero, so 99.9 becomes 99.
				defaults->Mass = int32_t(sc.Float);
				break;
			case KW_Translation1:
				// The number is at most 2 and so cannot touch the bits of 0x30000; 2 gives
				// 0x30002.
				defaults->Translation = FTranslationHandle(
				    ReadRangedNumber(sc, 0, 2, "Translation1 must be in the range [0,2]") | 0x30000);
				break;
			case KW_Translation2:
				// The upper limit of 65534 fits in the low 16 bits, below 0x40000, so the two
				// parts cannot mix; 5 gives 0x40005.
				defaults->Translation = FTranslationHandle(
				    ReadRangedNumber(sc, 0, 65534,
				                     "Translation2 must be in the range [0,MAX_ACS_TRANSLATIONS]") |
				    0x40000);
				break;
			case KW_DeathSound:
				sc.MustGetString();
				defaults->DeathSound = FSoundIndex(SoundService->FindSound(sc.TokenText));
				break;
			case KW_BurnDeathSound:
				sc.MustGetString();
				// The burn sound takes the active sound's place, matching the A_ActiveSound and
				// A_ActiveAndUnblock actions given to the burn frames.
				defaults->ActiveSound = FSoundIndex(SoundService->FindSound(sc.TokenText));
				break;
			case KW_SolidOnDeath:
				def.SolidOnDeath = true;
				break;
			case KW_SolidOnBurn:
				def.SolidOnBurn = true;
				break;
			case KW_SpawnSound:
				sc.MustGetString();
				defaults->SeeSound = FSoundIndex(SoundService->FindSound(sc.TokenText));
				break;
			case KW_DoomBounce:
				// Each bounce keyword assigns the whole field instead of adding bits, so the last
				// one in the block wins.
				defaults->BounceFlags = 175;
				break;
			case KW_HereticBounce:
				defaults->BounceFlags = 198;
				break;
			case KW_HexenBounce:
				defaults->BounceFlags = 143;
				break;
			case KW_PickupSound:
				sc.MustGetString();
				SetScriptInt(defaults, cls, "PickupSound", SoundService->FindSound(sc.TokenText));
				break;
			case KW_PickupMessage:
			{
				sc.MustGetString();
				// The address is used as an FString, so the variable PickupMsg must keep that
				// type.
				FScriptVariable var = FindScriptVariable(defaults, cls, "PickupMsg");
				*reinterpret_cast<FString *>(var.Address) = sc.TokenText;
				break;
			}
			case KW_Respawns:
				SetScriptInt(defaults, cls, "Respawnable", 1);
				break;
			default:
				if (sc.TokenText[0] == '*') sc.ScriptError("Bad syntax.");
				// Words that are no keyword for this kind end here as flag names, among them
				// keywords of other kinds such as Health in a pickup.
				DECORATE_HandleFlag(sc, bag, sc.TokenText, nullptr, true);
				break;
			}
		}
	}

	// Links [start, end) in order; the last state's link is left to the caller.
	void LinkRun(FState *states, const FFrameRange &range)
	{
		// Testing i + 1 keeps the last state out of the loop, and a run of one frame is left
		// untouched.
		for (int i = range.Start; i + 1 < range.End; i++)
			states[i].NextState = &states[i + 1];
	}

	// A duration of -1 makes the state last for ever; the random range is cleared so that nothing
	// is added to it.
	void MakeEndless(FState &state)
	{
		state.Tics = -1;
		state.TicRange = 0;
		state.Misc1 = 0;
	}

	// The generated frames call actions of the base actor by name. One the engine lacks leaves
	// the frame without an action, which the author is told of at the frames' line: the
	// definition itself is sound, so it still loads.
	void SetAction(PClassInfo *cls, FState &state, const FSourceLocation &where, const char *name)
	{
		FindActorFunction(&state.ActionFunc, FName(name));
		if (state.ActionFunc == nullptr)
			where.Report(MSG_Warning, "Unknown action function '%s' for %s; the frame has no action", name,
			             cls->GetTypeName());
	}

	// Links a run that ends the animation: its last state removes the actor when it vanishes,
	// else stays for ever.
	void LinkFinalRun(FState *states, const FFrameRange &range, bool vanishes)
	{
		// For the range [2, 5) this joins 2 to 3 and 3 to 4, and state 4 gets the ending chosen
		// below.
		LinkRun(states, range);
		FState &last = states[range.End - 1];
		if (vanishes)
			last.NextState = nullptr;
		else
			MakeEndless(last);
	}

	// The first frame gets the sound action, a second the unblocking one (a single frame does
	// both), and the corpse keeps the given height, the class's own when 0.
	void SetCorpseActions(PClassInfo *cls, FState *states, const FOldDecoration &def,
	                      const FFrameRange &range, bool solid, const char *sound,
	                      const char *soundandunblock, const char *heightvar, double height)
	{
		// A solid corpse gets only the sound action and is never unblocked here. Otherwise three
		// frames get the sound on the first, A_NoBlocking on the second and nothing on the third.
		const int first = range.Start;
		if (solid)
			SetAction(cls, states[first], def.Positions[first], sound);
		else if (range.Count() == 1)
			SetAction(cls, states[first], def.Positions[first], soundandunblock);
		else
		{
			SetAction(cls, states[first], def.Positions[first], sound);
			SetAction(cls, states[first + 1], def.Positions[first + 1], "A_NoBlocking");
		}
		AActor *defaults = reinterpret_cast<AActor *>(cls->Defaults);
		// The actor's height is read only now, after the whole block, so Height may be written
		// after DeathHeight or BurnHeight.
		SetScriptFloat(defaults, cls, heightvar, height == 0 ? defaults->Height : height);
	}

	// Turns the collected frames into the class's final states: sprites first, then the checks,
	// the copy into permanent storage, the links and actions, and last the labels and
	// installation. Links are pointers into the final block, so none can be made before the copy.
	void GenerateStates(FScriptScanner &sc, EOldDecorationKind kind, FDefinitionBag &bag, FOldDecoration &def)
	{
		PClassInfo *cls = bag.Info;
		AActor *defaults = reinterpret_cast<AActor *>(cls->Defaults);
		// Sprites are assigned here and not while frames are read, because Sprite may follow
		// Frames in the block.
		const int sprite = FindOrAddSprite(def.Sprite, true);
		for (FState &state : def.States)
			state.sprite = sprite;
		// Only the Death range takes the second sprite; burn and ice frames keep the main one.
		if (def.DeathSprite[0] != 0 && def.Death.Given())
		{
			const int deathsprite = FindOrAddSprite(def.DeathSprite, true);
			for (int i = def.Death.Start; i < def.Death.End; i++)
				def.States[i].sprite = deathsprite;
		}

		// The checks stand before the allocation, so a rejected definition takes no space from
		// ClassDataAllocator.
		if (def.States.Size() == 0)
			sc.ScriptError("%s does not define any animation frames", cls->GetTypeName());
		if (!def.Spawn.Given()) sc.ScriptError("%s does not have a Frames definition", cls->GetTypeName());
		if (kind == DEF_BreakableDecoration && !def.Death.Given())
			sc.ScriptError("%s does not have a DeathFrames definition", cls->GetTypeName());
		if (def.Ice.Given() && def.GenericIceDeath)
			sc.ScriptError("You cannot use IceDeathFrames and GenericIceDeath together");

		// The ice death needs one more state than the author wrote, a copy of its last frame. It
		// is made after the sprites are set, so it shows the same picture, and is pushed last,
		// which is why it is found at count - 1 below. Local copies are used because Push may move
		// the array they come from.
		if (def.Ice.Given())
		{
			FState last = def.States[def.Ice.End - 1];
			def.States.Push(last);
			FSourceLocation pos = def.Positions[def.Ice.End - 1];
			def.Positions.Push(pos);
		}

		const int count = int(def.States.Size());
		// All states lie in one contiguous block, which lets the class own them as a pointer and a
		// count. Source lines are keyed by the address of the final state, not of the temporary
		// one.
		auto *states = static_cast<FState *>(ClassDataAllocator.Alloc(sizeof(FState) * size_t(count)));
		for (int i = 0; i < count; i++)
		{
			new (&states[i]) FState(def.States[i]);
			StateSourceLines.Insert(&states[i], def.Positions[i]);
		}

		// A lone state has nothing to link to, so it stays for ever instead of looping.
		if (count == 1)
			MakeEndless(states[0]);
		else
		{
			LinkRun(states, def.Spawn);
			// The spawn animation loops: its last frame leads back to its first, and a single
			// frame leads to itself.
			states[def.Spawn.End - 1].NextState = &states[def.Spawn.Start];

			if (def.Death.Given())
			{
				// A projectile's death always ends with its removal; a breakable object's does so
				// only with DiesAway.
				LinkFinalRun(states, def.Death, def.DiesAway || kind == DEF_Projectile);
				if (kind == DEF_Projectile)
				{
					if (def.Explosion)
						SetAction(cls, states[def.Death.Start], def.Positions[def.Death.Start], "A_Explode");
				}
				else
					SetCorpseActions(cls, states, def, def.Death, def.SolidOnDeath, "A_Scream",
					                 "A_ScreamAndUnblock", "DeathHeight", def.DeathHeight);
				bag.statedef.SetStateLabel("Death", &states[def.Death.Start]);
			}
			if (def.Burn.Given())
			{
				LinkFinalRun(states, def.Burn, def.BurnsAway);
				SetCorpseActions(cls, states, def, def.Burn, def.SolidOnBurn, "A_ActiveSound",
				                 "A_ActiveAndUnblock", "BurnHeight", def.BurnHeight);
				bag.statedef.SetStateLabel("Burn", &states[def.Burn.Start]);
			}
			if (def.Ice.Given())
			{
				LinkRun(states, def.Ice);
				FState &last = states[def.Ice.End - 1];
				FState &extra = states[count - 1];
				// The last written ice frame is held for 5 tics whatever its rate was and runs
				// A_FreezeDeath. With IceDeathFrames "AB" the chain is A, B, then the copy of B.
				last.Tics = 5;
				last.TicRange = 0;
				last.Misc1 = 0;
				SetAction(cls, last, def.Positions[def.Ice.End - 1], "A_FreezeDeath");
				last.NextState = &extra;
				extra.Tics = 1;
				extra.TicRange = 0;
				extra.Misc1 = 0;
				SetAction(cls, extra, def.Positions[count - 1], "A_FreezeDeathChunks");
				// The added state leads to itself, so A_FreezeDeathChunks is called again every
				// tic.
				extra.NextState = &extra;
				bag.statedef.SetStateLabel("Ice", &states[def.Ice.Start]);
			}
			else if (def.GenericIceDeath)
			{
				FName generic("GenericFreezeDeath");
				// The generic freeze death borrows the base actor's state; no states of this class
				// are made for it.
				FState *freeze = GetActorBaseClass()->FindState(1, &generic);
				if (freeze == nullptr)
					def.GenericIceDeathAt.Report(
					    MSG_Warning,
					    "%s: Actor has no GenericFreezeDeath state, so GenericIceDeath does nothing",
					    cls->GetTypeName());
				bag.statedef.SetStateLabel("Ice", freeze);
			}
		}
		if (kind == DEF_BreakableDecoration) defaults->flags |= AF1_SHOOTABLE;
		if (kind == DEF_Projectile)
		{
			defaults->flags |= AF1_MISSILE | AF1_DROPOFF;
		}
		// The label is set outside the branches above because a single-state actor needs it too.
		// The labels must be complete before InstallStates hands them to the class.
		bag.statedef.SetStateLabel("Spawn", &states[def.Spawn.Start]);
		bag.statedef.InstallStates(cls, reinterpret_cast<DObject *>(defaults));
		ActorInfo *info = cls->GetActorInfo();
		info->OwnedStates = states;
		info->NumOwnedStates = count;
	}
} // namespace

// Splits the current string into pieces at commas, tabs and line ends, each with an optional rate
// before a colon, and appends one state per frame letter. "10:AB, C*" gives A and B for 10 tics
// each, then C at full brightness for the default 4. Existing entries are kept, so several texts
// can share one array.
void DECORATE_ParseSpriteFrames(PClassInfo *cls, TDynArray<FState> &states,
                                TDynArray<FSourceLocation> &positions, FScriptScanner &sc)
{
	FState state;
	state.UseFlags = cls->GetActorInfo()->DefaultStateUsage;
	// The text is read in place from the scanner's token, so no other token may be fetched until
	// the loop ends.
	const char *text = sc.TokenText;
	// Taken once: all states of the string report the same source position.
	FSourceLocation pos(sc);
	while (*text != 0)
	{
		const char *end = text + strcspn(text, ",\t\n\r");
		const char *piece = text;
		while (piece < end && *piece == ' ')
			piece++;
		// The search stops at the end of the piece, so a colon in a later piece is not taken for
		// this one.
		const char *colon = static_cast<const char *>(memchr(piece, ':', size_t(end - piece)));
		const char *frames = piece;
		state.Tics = 4;
		if (colon != nullptr)
		{
			long rate = 0;
			bool digits = false;
			for (const char *p = piece; p < colon; p++)
			{
				if (*p == ' ') continue;
				// Testing the limit before multiplying keeps the number below 655350, so a long
				// row of digits cannot overflow. Spaces between digits are skipped: "1 0:A" has a
				// rate of 10.
				if (*p < '0' || *p > '9' || rate > 65534)
				{
					digits = false;
					rate = -1;
					break;
				}
				rate = rate * 10 + (*p - '0');
				digits = true;
			}
			// A colon with no digits before it is refused as well.
			if (!digits || rate < 0 || rate > 65534) sc.ScriptError("Rates must be in the range [0,65534]");
			state.Tics = int16_t(uint16_t(rate));
			frames = colon + 1;
		}
		// A frame is pushed only when the next letter or the end of the piece is reached, since a
		// "*" that belongs to it comes after the letter. The copy below the loop stores the last
		// one.
		bool pending = false;
		for (const char *p = frames; p < end; p++)
		{
			const char c = *p;
			if (c == ' ') continue;
			if (c == '*')
			{
				if (!pending) sc.ScriptError("* must come after a frame");
				state.StateFlags |= STF_FULLBRIGHT;
				continue;
			}
			if (c < 'A' || c > ']') sc.ScriptError("Frames must be A-Z, [, \\, or ]");
			if (pending)
			{
				states.Push(state);
				positions.Push(pos);
			}
			// "A" is frame 0 and "Z" is 25; the characters after it in ASCII, "[", "\" and "]",
			// are 26, 27 and 28.
			state.Frame = uint8_t(c - 'A');
			pending = true;
		}
		if (pending)
		{
			states.Push(state);
			positions.Push(pos);
		}
		text = end;
		// Runs of separators are skipped together, so "A,,B" yields no empty piece.
		while (*text == ',' || *text == '\t' || *text == '\n' || *text == '\r')
			text++;
	}
}

// Reads one definition from the name onward. The class must exist before the block is parsed,
// because ParseKeywords writes into its defaults, and the states come last, from what the block
// collected.
void DECORATE_ParseOldDecoration(FScriptScanner &sc, EOldDecorationKind kind, PNamespace *ns)
{
	PClassInfo *parent = GetActorBaseClass();
	if (kind == DEF_Pickup)
	{
		// Pickups derive from a script class, which has to be present and be an actor; the other
		// kinds derive straight from the base actor.
		parent = PClassInfo::FindClass("FakeInventory");
		if (parent == nullptr || !IsActorClass(parent))
			sc.ScriptError("Parent type 'FakeInventory' not found");
	}
	sc.MustGetString();
	FName name(sc.TokenText);
	FDefinitionBag bag;
	bag.Namespace = ns;
	bag.fromDecorate = true;
	bag.Lumpnum = sc.LumpIndex;
	FOldDecoration def;
	try
	{
		bag.Info = DECORATE_CreateNewActor(FSourceLocation(sc), parent, name);
		bag.Info->bDecorateClass = true;
		bag.statedef.MakeStateDefines(parent);
		ParseKeywords(sc, kind, bag, def);
		GenerateStates(sc, kind, bag, def);
	}
	catch (const CRecoverableError &err)
	{
		// The state builder is reset on the failing path too, before the error travels on.
		bag.statedef.MakeStateDefines(nullptr);
		// Scanner errors already carry the position; the others get it here.
		if (strstr(err.what(), "Script error") != nullptr) throw;
		sc.ScriptError("%s", err.what());
	}
	bag.statedef.MakeStateDefines(nullptr);
}
