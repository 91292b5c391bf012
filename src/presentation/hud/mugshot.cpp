// The face states and the mug-shot state machine. The face states' random bytes come from a
// generator of their own: the face is presentation and must never move the game's random
// numbers, which demos and net games replay.
#include "presentation/hud/mugshot.h"

#include <cmath>
#include <cstring>

#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/console/cvars.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/texturemanager.h"
#include "framework/utility/scanner.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "simulation/records/actor.h"
#include "simulation/records/actorflags.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/mapgeometry.h"
#include "simulation/records/player.h"

// Chooses the face texture a status bar shows for its player. Parsing fills FaceStates with named
// states, each a run of timed frames. MugShot::Tick advances the current state and records health,
// held fire and the weapon count in the FMugShot; GetFace then lets ChooseState switch states on
// that record and turns the current frame into a texture. An FMugShot holds only an index, while
// position, time and random byte live in the shared list, so two mug shots on one state move the
// same animation.
CVAR(Bool, st_oldouch, false, CVF_Archive, "the old rule for the ouch face: a rise of health above 20");

TDynArray<FFaceState> FaceStates;

namespace
{
	// The seed must not be zero: the xorshift steps below turn zero into zero and would repeat one
	// value for ever.
	uint32_t FaceRandomState = 0x2545F491u;
	// The top byte of the stepped state is the result, so callers get 0 to 255.
	int FaceRandom()
	{
		FaceRandomState ^= FaceRandomState << 13;
		FaceRandomState ^= FaceRandomState >> 17;
		FaceRandomState ^= FaceRandomState << 5;
		return int(FaceRandomState >> 24);
	}

	PField *ScriptField(PClassInfo *cls, const char *name)
	{
		PSymbol *sym = cls->FindSymbol(FName(name), true);
		return sym != nullptr && sym->IsKindOf(RUNTIME_CLASS(PField)) ? static_cast<PField *>(sym) : nullptr;
	}
	// The field's type is not checked, so the name has to be that of an int field; a missing field
	// reads as 0.
	int ScriptInt(PClassInfo *cls, uint8_t *object, const char *name)
	{
		PField *field = ScriptField(cls, name);
		return field != nullptr ? *reinterpret_cast<int *>(object + field->Offset) : 0;
	}

	// Cheat bits read here (simulation/records/player.h names them for scripts).
	constexpr uint32_t CheatGod = 0x2, CheatFrozen = 0x40, CheatTotallyFrozen = 0x1000,
	                   CheatExtremeDeath = 0x400000, CheatGod2 = 0x2000000;
} // namespace

FFaceState::FFaceState(FName name) : Random(FaceRandom()), Name(name) {}

// A frame stays for its duration plus one call: with a duration of 2, two calls count Time down to
// 0 and the third moves on. FINISHED is set by the call that finds the last frame at 0. A time of
// -1 holds the frame, so such a state ends only when another replaces it.
void FFaceState::Advance()
{
	if (Time == -1) return;
	if (Time > 0)
	{
		Time--;
	}
	else if (Position < int(Frames.Size()) - 1)
	{
		Position++;
		Time = Frames[Position].Duration;
		// Drawn once per frame rather than in Texture, so the chosen graphic stays the same
		// however often the frame is drawn.
		Random = FaceRandom();
	}
	else
	{
		Flags |= FINISHED;
	}
}

// Clearing FINISHED matters: Tick drops a state that carries the flag, and SetState would not wait
// for it.
void FFaceState::Restart()
{
	Time = Frames.Size() > 0 ? Frames[0].Duration : 0;
	Position = 0;
	Flags &= ~FINISHED;
	Random = FaceRandom();
}

FGameTexture *FFaceFrame::Texture(const char *defaultFace, const char *skinFace, int random, int level,
                                  int direction, bool usesLevels, bool health2, bool healthSpecial,
                                  bool directional) const
{
	if (Graphics.Size() == 0) return nullptr;
	// Directional graphics are listed in DirectionOf's order: right, front, left. With fewer
	// graphics than directions the clamp below picks the last one.
	int index = directional ? direction : random % int(Graphics.Size());
	if (index < 0) index = 0;
	if (index >= int(Graphics.Size())) index = int(Graphics.Size()) - 1;
	// A prefix shorter than three characters would leave the name incomplete: a short skin face
	// gives way to the default face, a short default face to Doom's.
	const char *prefix = skinFace != nullptr && strlen(skinFace) >= 3 ? skinFace : defaultFace;
	if (prefix == nullptr || strlen(prefix) < 3) prefix = "STF";
	const FString &graphic = Graphics[index];
	char name[16];
	snprintf(name, sizeof(name), "%.3s%s", prefix, graphic.GetText());
	if (usesLevels)
	{
		// The prefix fills three places, so Length() + 2 is the last character and Length() + 1
		// the one before it. For ST00 at level 2, plain health gives STFST02 and health2 gives
		// STFST20. With healthspecial only the second graphic has its level in the last place.
		const size_t at =
		    (health2 || (healthSpecial && index != 1)) ? graphic.Length() + 1 : graphic.Length() + 2;
		if (at < strlen(name)) name[at] = char(name[at] + level);
	}
	const int id =
	    TexMan.CheckForTexture(name, ETextureUse::Any, TEXMAN_TryAnyType | TEXMAN_AllowSkinGraphics);
	return id > 0 ? TexMan.GetGameTexture(id) : nullptr;
}

int FindFaceStateIndex(FName name)
{
	for (unsigned i = 0; i < FaceStates.Size(); i++)
		if (FaceStates[i].Name == name) return int(i);
	return -1;
}

// The pointer leads into the list itself, so it must not be kept across parsing or
// ClearFaceStates.
FFaceState *FindFaceState(FName name)
{
	const int i = FindFaceStateIndex(name);
	return i < 0 ? nullptr : &FaceStates[i];
}

void ClearFaceStates()
{
	FaceStates.Clear();
}

// Reads entries such as "{ ST00, ST01 } 17;" or "ST00 17;": one graphic or a braced choice, then
// the duration, which may be negative.
void ParseFaceFrames(FScriptScanner &sc, TDynArray<FFaceFrame> &frames)
{
	sc.MustGetToken('{');
	while (!sc.CheckToken('}'))
	{
		FFaceFrame frame;
		auto graphic = [&]
		{
			sc.MustGetToken(TK_Identifier);
			// Five characters and the three of the prefix make a texture name of at most eight.
			if (strlen(sc.TokenText) > 5) sc.ScriptError("MugShot frames cannot exceed 5 characters.");
			frame.Graphics.Push(FString(sc.TokenText));
		};
		if (sc.CheckToken('{'))
		{
			graphic();
			while (sc.CheckToken(','))
				graphic();
			sc.MustGetToken('}');
		}
		else
		{
			graphic();
		}
		frame.Duration = sc.MustGetSignedIntConst();
		sc.MustGetToken(';');
		frames.Push(std::move(frame));
	}
}

void ParseMugShotBlock(FScriptScanner &sc)
{
	sc.MustGetToken(TK_StringConst);
	FFaceState state{FName(sc.TokenText)};
	if (sc.CheckToken(','))
	{
		do
		{
			// health2 and healthspecial bring FULLSTATE along because Texture changes a digit only
			// when that flag is set.
			sc.MustGetToken(TK_Identifier);
			if (sc.CurrentEquals("health"))
				state.Flags |= FFaceState::FULLSTATE;
			else if (sc.CurrentEquals("health2"))
				state.Flags |= FFaceState::FULLSTATE | FFaceState::HEALTH2;
			else if (sc.CurrentEquals("healthspecial"))
				state.Flags |= FFaceState::FULLSTATE | FFaceState::HEALTHSPECIAL;
			else if (sc.CurrentEquals("directional"))
				state.Flags |= FFaceState::DIRECTIONAL;
			else
				sc.ScriptError("Unknown MugShot state flag '%s'.", sc.TokenText);
		} while (sc.CheckToken(',') || sc.CheckToken('|'));
	}
	ParseFaceFrames(sc, state.Frames);
	// A later block replaces the state of the same name; left in place, the older one would be
	// found first. Deleting it moves the states behind it down by one, so indexes taken earlier no
	// longer fit.
	const int old = FindFaceStateIndex(state.Name);
	if (old >= 0) FaceStates.Delete(unsigned(old));
	FaceStates.Push(std::move(state));
}

namespace MugShot
{
	// Looks for the full name, then for the part before the first dot: "pain.Fire" falls back to
	// "pain", and so does a bare "pain.". Returns false when neither is listed or when the running
	// state has to finish first. Asking for the state already running succeeds and restarts it
	// only with `reset`.
	bool SetState(FMugShot &shot, const char *name, bool waitTillDone, bool reset)
	{
		FName fname(name, true);
		int index = fname == NAME_None ? -1 : FindFaceStateIndex(fname);
		if (index < 0)
		{
			if (const char *dot = strchr(name, '.'))
			{
				FName base(FString(name, size_t(dot - name)).GetText(), true);
				if (base != NAME_None) index = FindFaceStateIndex(base);
			}
		}
		if (index < 0) return false;
		// Both are cleared even if the wait below refuses the change, so callers that need them
		// set them again after the call.
		shot.NormalPending = false;
		shot.OuchActive = false;
		if (index != shot.CurrentState)
		{
			if (waitTillDone && shot.CurrentState >= 0 && shot.CurrentState < int(FaceStates.Size()) &&
			    !(FaceStates[shot.CurrentState].Flags & FFaceState::FINISHED))
				return false;
			shot.CurrentState = index;
			FaceStates[index].Restart();
			return true;
		}
		if (reset) FaceStates[index].Restart();
		return true;
	}

	static FFaceState *Current(FMugShot &shot)
	{
		if (shot.CurrentState < 0 || shot.CurrentState >= int(FaceStates.Size())) return nullptr;
		return &FaceStates[shot.CurrentState];
	}

	void Tick(FMugShot &shot, player_t *player)
	{
		if (FFaceState *state = Current(shot))
		{
			state->Advance();
			if (state->Flags & FFaceState::FINISHED)
			{
				// With no state left, NormalPending lets ChooseState bring back the normal or god
				// face.
				shot.CurrentState = -1;
				shot.NormalPending = true;
			}
		}
		if (player == nullptr) return;
		// Counts the calls with fire held and stops at 70, the value ChooseState tests for;
		// letting go of fire, being frozen or having no weapon starts it over.
		if (!player->attackdown || (player->cheats & (CheatFrozen | CheatTotallyFrozen)) ||
		    player->ReadyWeapon == nullptr)
			shot.RampageCounter = 0;
		else if (shot.RampageCounter < 70)
			shot.RampageCounter++;
		// ChooseState compares these two, so a big hit is one that falls between two calls of
		// Tick.
		shot.HealthBefore = shot.HealthNow;
		shot.HealthNow = player->health;
		// A weapon newly carried asks for the grin, as ReceivedWeapon does; the face only looks at
		// the inventory, so the count is taken here rather than by the pick-up.
		int weapons = 0;
		if (player->mo != nullptr)
		{
			// The cap on steps ends the walk even if the item chain runs in a circle.
			int walked = 0;
			for (AActor *item = player->mo->Inv; item != nullptr && walked < 65536;
			     item = item->Inv, walked++)
				weapons += item->IsKindOf(NAME_Weapon);
		}
		// A negative count means none was taken yet, so the weapons found by the first count bring
		// no grin.
		if (shot.WeaponsOwned >= 0 && weapons > shot.WeaponsOwned) shot.EvilGrin = true;
		shot.WeaponsOwned = weapons;
	}

	static FString WithDamageType(const char *base, player_t *player)
	{
		FString name = base;
		if (player->LastDamageType != NAME_None) name += player->LastDamageType.GetChars();
		return name;
	}

	// 1 also without an attacker or body.
	static int DamageDirection(player_t *player)
	{
		AActor *attacker = AActor::Checked(player->attacker);
		AActor *body = player->mo;
		if (attacker == nullptr || body == nullptr || attacker == body) return 1;
		double dx = attacker->pos.X - body->pos.X, dy = attacker->pos.Y - body->pos.Y;
		// An attacker beyond a linked portal is looked at where the portal shows him.
		const int from = attacker->CurSector != nullptr ? attacker->CurSector->PortalGroup : 0;
		const int to = body->CurSector != nullptr ? body->CurSector->PortalGroup : 0;
		if (from != to && body->Level != nullptr)
		{
			const DVector2 shift = body->Level->GroupDisplacementTable(from, to);
			dx += shift.X;
			dy += shift.Y;
		}
		return DirectionOf(std::atan2(dy, dx) * (180 / M_PI), body->angle);
	}

	int DirectionOf(double toAttacker, double facing)
	{
		// Wrapped through a 32-bit binary angle, as the play code wraps its angles.
		const int64_t bam = int64_t(std::llround((toAttacker - facing) * (4294967296.0 / 360)));
		// The cast to 32 bits wraps the difference: 350 toward a facing of 10 is 340, which
		// becomes -20 and counts as in front. Exactly behind becomes -180 and so gives 0.
		const double diff = int32_t(uint32_t(uint64_t(bam))) * (360 / 4294967296.0);
		if (diff > 45) return 2;
		if (diff < -45) return 0;
		return 1;
	}

	// Tests in order of rank: death, grin, fresh damage, a damage face still running, rampage,
	// then normal or god. The result is the direction for directional frames, 0 outside the damage
	// cases.
	int ChooseState(FMugShot &shot, player_t *player, int stateFlags)
	{
		if (shot.HealthNow < 1)
		{
			const bool x = (stateFlags & MUGSHOT_XDEATHFACE) && (player->cheats & CheatExtremeDeath);
			SetState(shot, WithDamageType(x ? "xdeath." : "death.", player).GetText(), false, false);
			// Set after SetState, which clears it, so that a player who lives again gets the
			// normal face back.
			shot.NormalPending = true;
			return 0;
		}
		// The grin outranks pain for as long as bonuscount runs; once that is 0 the request is
		// dropped below.
		if (shot.EvilGrin && !(stateFlags & MUGSHOT_DISABLEGRIN) && player->bonuscount != 0)
		{
			SetState(shot, "grin", false, false);
			return 0;
		}
		shot.EvilGrin = false;
		// By the usual rule a fall from 100 to 79 is a big hit and one to 80 is not.
		const bool bigHit =
		    *st_oldouch ? shot.HealthNow - shot.HealthBefore > 20 : shot.HealthBefore - shot.HealthNow > 20;
		const bool ouchCondition = (shot.HealthBefore != -1 && bigHit) || shot.OuchActive;
		// MUGSHOT_DISABLEPAIN alone still lets an ouch through; it takes MUGSHOT_DISABLEOUCH as
		// well to shut out this whole case.
		if (player->damagecount != 0 && !((stateFlags & MUGSHOT_DISABLEPAIN) &&
		                                  ((stateFlags & MUGSHOT_DISABLEOUCH) ||
		                                   !(shot.OuchActive || (shot.HealthBefore != -1 && bigHit)))))
		{
			const int direction = DamageDirection(player);
			const bool ouch = ouchCondition && !(stateFlags & MUGSHOT_DISABLEOUCH);
			// The reset restarts the face on each call while damagecount lasts, so its frames only
			// run out after the count has reached 0.
			if (SetState(shot, WithDamageType(ouch ? "ouch." : "pain.", player).GetText(), false, true))
			{
				shot.LastDamageDirection = direction;
				shot.OuchActive = ouch;
				shot.DamageFaceActive = Current(shot) != nullptr;
			}
			return direction;
		}
		if (shot.DamageFaceActive)
		{
			// After damagecount ends, the face plays on without a reset and keeps the direction of
			// the last hit, until Tick has dropped the finished state.
			if (Current(shot) != nullptr)
			{
				const bool ouch = ouchCondition && !(stateFlags & MUGSHOT_DISABLEOUCH);
				if (SetState(shot, WithDamageType(ouch ? "ouch." : "pain.", player).GetText(), false, false))
					shot.OuchActive = ouch;
				return shot.LastDamageDirection;
			}
			shot.DamageFaceActive = false;
		}
		if (shot.RampageCounter == 70 && !(stateFlags & MUGSHOT_DISABLERAMPAGE))
		{
			// Waits for the running state to finish, unless that is only the normal or god face,
			// which NormalPending marks.
			SetState(shot, "rampage", !shot.NormalPending, false);
			return 0;
		}
		if (shot.NormalPending)
		{
			const bool god = (player->cheats & (CheatGod | CheatGod2)) ||
			                 (player->mo != nullptr && (player->mo->flags2 & AF2_INVULNERABLE));
			const char *name =
			    god ? ((stateFlags & MUGSHOT_ANIMATEDGODMODE) ? "godanimated" : "god") : "normal";
			// Kept pending so that the next call asks again and a change of god mode shows at
			// once.
			if (SetState(shot, name, false, false)) shot.NormalPending = true;
		}
		return 0;
	}

	// Counts the steps by which health falls short of the top one. With 100 and an accuracy of 5 a
	// step is 20: health 100 gives 0, 50 gives 2 (below 80 and 60, not 40), and 0 gives 4.
	int HealthLevel(int health, int maxHealth, int accuracy)
	{
		if (accuracy < 1) accuracy = 1;
		if (accuracy > 9) accuracy = 9;
		const int step = maxHealth / accuracy;
		// Bounded: a level past accuracy - 1 comes only from a health below 0, and a step of 0
		// (a face health below the accuracy) would never end the search.
		int level = 0;
		while (level < accuracy - 1 + 64 && int64_t(health) < int64_t(accuracy - 1 - level) * step)
		{
			level++;
			if (step == 0) break;
		}
		return level;
	}

	FGameTexture *GetFace(FMugShot &shot, player_t *player, const char *defaultFace, int accuracy,
	                      int stateFlags)
	{
		if (player == nullptr) return nullptr;
		// Has to come before Current, as it may switch the state.
		const int direction = ChooseState(shot, player, stateFlags);
		int maxHealth = 100;
		if (player->mo != nullptr)
		{
			const int value = ScriptInt(player->mo->GetClass(), reinterpret_cast<uint8_t *>(player->mo),
			                            "MugShotMaxHealth");
			// A positive MugShotMaxHealth is used as it is, a negative one asks the body for its
			// maximum, and 0 or a missing field means 100.
			maxHealth = value > 0 ? value : value < 0 ? player->mo->GetMaxHealth(false) : 100;
		}
		const int level = HealthLevel(player->health, maxHealth, accuracy);
		FFaceState *state = Current(shot);
		if (state == nullptr || state->Position >= int(state->Frames.Size())) return nullptr;
		FString skinFace;
		// A morphed player takes the face from the defaults of the morphed class. The skin is
		// looked up only for a player inside the players array, since its index there selects the
		// setting. Without a usable face from either, Texture turns to defaultFace.
		if (!(stateFlags & MUGSHOT_CUSTOM) && player->mo != nullptr)
		{
			AActor *alt = AActor::Checked(player->mo->alternative);
			PClassInfo *morphed = player->MorphedPlayerClass;
			if (alt != nullptr && morphed != nullptr && morphed->Defaults != nullptr)
			{
				PField *field = ScriptField(morphed, "Face");
				if (field != nullptr)
					skinFace = reinterpret_cast<FName *>(morphed->Defaults + field->Offset)->GetChars();
			}
			else if (alt == nullptr && player >= players && player < players + MAXPLAYERS)
			{
				// The skin the player wears may bring a face of its own.
				const FBaseCVar *setting = GetCVar(int(player - players), "Skin");
				const int skin = setting != nullptr ? setting->GetValueAs(CVAR_Int).Int : 0;
				if (skin >= 0 && unsigned(skin) < PlayerSkins.Size())
					skinFace = PlayerSkins[unsigned(skin)].FacePrefix;
			}
		}
		return state->Frames[state->Position].Texture(
		    defaultFace, skinFace.GetText(), state->Random, level, direction,
		    state->Flags & FFaceState::FULLSTATE, state->Flags & FFaceState::HEALTH2,
		    state->Flags & FFaceState::HEALTHSPECIAL, state->Flags & FFaceState::DIRECTIONAL);
	}
} // namespace MugShot
