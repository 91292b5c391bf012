// Lightning: the flash, its fade, the thunder and the saved form.

#include "simulation/world/lightning.h"
#include "framework/utility/services/eventhandlerservice.h"

#include <algorithm>

#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/records/levelscriptservice.h"
#include "framework/utility/random.h"
#include "framework/utility/services/gamesessionservice.h"
#include "framework/utility/services/soundservice.h"
#include "framework/utility/services/textureservice.h"
#include "simulation/records/levelflags.h"
#include "simulation/records/levelmeshservice.h"

// Runs a level's lightning as a thinker that counts down to a flash, brightens the chosen sectors,
// then dims them over the next tics. While a flash is fading the countdown stands still, so each
// tic belongs either to the wait or to the flash. The light each sector had before the flash is
// kept by sector index, and a derived list of lit sectors must agree with it. The free functions
// find or create the thinker and pass requests to it; their effect shows at its next tick.
IMPLEMENT_CLASS(DLightningThinker, false, false)

namespace
{
	FNamedRNG pr_lightning("Lightning");

	constexpr int GAME_Hexen = 4;

	constexpr int SPECIAL_OutdoorLightning = 197;
	constexpr int SPECIAL_IndoorLightning1 = 198; // at most 64 brighter
	constexpr int SPECIAL_IndoorLightning2 = 199; // at most 32 brighter

	bool HasSkyCeiling(const Sector &sector, int skyflat)
	{
		return skyflat > 0 && sector.GetTexture(SECTOR_CEILING).GetIndex() == skyflat;
	}

	// The mask drops the top bit, so the result is non-negative. Every draw advances the same
	// generator, so adding, dropping or reordering calls changes all later flashes.
	int32_t Draw()
	{
		return int32_t(pr_lightning.GenRand32() & 0x7fffffff);
	}
} // namespace

void DLightningThinker::InitLightning(FSoundIndex tempSound)
{
	Stopped = false;
	LightningFlashCount = 0;
	TempLightningSound = tempSound;
	// Gives 175 to 700 tics: a draw of 0 waits 175, a draw of 15 waits 15 * 35 + 175 = 700.
	NextLightningFlash = (Draw() & 15) * 35 + 175;
	LightningLightLevels.Resize(Level->sectors.Size());
	for (int16_t &saved : LightningLightLevels)
		saved = NotLit;
}

void DLightningThinker::Serialize(FSerializer &arc)
{
	Super::Serialize(arc);
	arc("stopped", Stopped)("next", NextLightningFlash)("count", LightningFlashCount);
	if (arc.isReading())
	{
		// Emptied first, so a save without the array fails the size check below and ends with
		// every sector NotLit.
		LightningLightLevels.Clear();
		if (arc.BeginArray("levels"))
		{
			const unsigned count = arc.ArraySize();
			LightningLightLevels.Resize(count);
			for (unsigned i = 0; i < count; i++)
				arc(nullptr, LightningLightLevels[i]);
			arc.EndArray();
		}
		// Levels saved for another set of sectors cannot be given back: this flash lights
		// nothing it would have to restore.
		if (LightningLightLevels.Size() != Level->sectors.Size())
		{
			LightningLightLevels.Resize(Level->sectors.Size());
			for (int16_t &saved : LightningLightLevels)
				saved = NotLit;
		}
		// Must follow the size repair, since the list is built from the levels as they finally
		// stand.
		FindLitSectors();
	}
	else if (LightningLightLevels.Size() > 0 && arc.BeginArray("levels"))
	{
		for (int16_t &saved : LightningLightLevels)
			arc(nullptr, saved);
		arc.EndArray();
	}
	arc("tempsound", TempLightningSound);
}

void DLightningThinker::FindLitSectors()
{
	LitSectors.Clear();
	for (unsigned i = 0; i < LightningLightLevels.Size(); i++)
		if (LightningLightLevels[i] != NotLit) LitSectors.Push(int32_t(i));
}

void DLightningThinker::Tick()
{
	// A flash in progress comes first, so even a stopped thinker gives the sectors their light
	// back before it is destroyed.
	if (NextLightningFlash == 0 || LightningFlashCount != 0)
	{
		LightningFlash();
		return;
	}
	// A loaded countdown may be negative; it still ends the thinker's wait in time.
	NextLightningFlash = NextLightningFlash > 0 ? NextLightningFlash - 1 : 0;
	if (Stopped) Destroy();
}

// Does one of two jobs: with a count left it advances the fade by a tic, with none it starts a new
// flash and picks the next wait.
void DLightningThinker::LightningFlash()
{
	TDynArray<Sector> &sectors = Level->sectors;
	// The smaller size keeps every index valid in both arrays.
	const unsigned count = std::min(sectors.Size(), LightningLightLevels.Size());
	if (LightningFlashCount != 0)
	{
		LightningFlashCount--;
		// Only the sectors the flash lit hold a saved level; they are listed in sector order, so
		// walking the list does what a walk over every sector would.
		if (LightningFlashCount == 0)
		{
			for (const int32_t i : LitSectors)
				if (unsigned(i) < count && LightningLightLevels[unsigned(i)] != NotLit)
				{
					// Writes the saved level back whatever the light is now, so a change made to
					// the sector during the flash is lost here.
					sectors[unsigned(i)].SetLightLevel(LightningLightLevels[unsigned(i)]);
					LevelMeshUpdates->NotifySectorLightChanged(&sectors[unsigned(i)]);
					LightningLightLevels[unsigned(i)] = NotLit;
				}
			LitSectors.Clear();
			Level->flags &= ~LEVEL_SWAPSKIES;
		}
		else
		{
			// Dims by 4 a tic without passing the saved level: with 100 saved, 105 becomes 101 and
			// then stays until the last tic restores 100.
			for (const int32_t i : LitSectors)
				if (unsigned(i) < count &&
				    LightningLightLevels[unsigned(i)] < sectors[unsigned(i)].lightlevel - 4)
				{
					sectors[unsigned(i)].SetLightLevel(sectors[unsigned(i)].lightlevel - 4);
					LevelMeshUpdates->NotifySectorLightChanged(&sectors[unsigned(i)]);
				}
		}
		return;
	}

	// Gives 8 to 15 tics. With 10, a sector at 100 lit to 220 fades for nine tics to 184, and the
	// tenth puts it back to 100.
	LightningFlashCount = (Draw() & 7) | 8;
	const int flash = (Draw() & 31) + 200;
	const int skyflat = TextureService->SkyFlat();
	LitSectors.Clear();
	for (unsigned i = 0; i < count; i++)
	{
		Sector &sector = sectors[i];
		const int light = sector.lightlevel;
		int lit;
		// The indoor specials are tested before the ceiling, so such a sector under the sky still
		// gets the limited rise: with a flash of 210, light 100 becomes 164 and light 180 becomes
		// 210.
		if (sector.special == SPECIAL_IndoorLightning1)
			lit = std::min(flash, light + 64);
		else if (sector.special == SPECIAL_IndoorLightning2)
			lit = std::min(flash, light + 32);
		else if (HasSkyCeiling(sector, skyflat) || sector.special == SPECIAL_OutdoorLightning)
			lit = flash;
		else
			continue;
		LightningLightLevels[i] = int16_t(light);
		sector.SetLightLevel(lit);
		// A sector brighter than the flash keeps its own light.
		if (sector.lightlevel < light)
		{
			sector.SetLightLevel(light);
			LightningLightLevels[i] = NotLit;
		}
		else
		{
			LitSectors.Push(int32_t(i));
			LevelMeshUpdates->NotifySectorLightChanged(&sector);
		}
	}
	Level->flags |= LEVEL_SWAPSKIES;

	// A sound given by a request serves one flash; it is cleared even if it has no name, and later
	// flashes use the map's own sound.
	if (TempLightningSound.isvalid())
	{
		if (const char *name = SoundService->SoundName(TempLightningSound.index()))
			SoundService->StartUnattachedSound(name, 0, 0, 1, 0);
		TempLightningSound = FSoundIndex();
	}
	else if (Level->info != nullptr && !Level->info->LightningSound.IsEmpty())
		SoundService->StartUnattachedSound(Level->info->LightningSound.GetText(), 0, 0, 1, 0);
	EventHandlerService->WorldLightning(Level);
	LevelScriptService->StartTypedScripts(Level, LevelScript_Lightning, nullptr, false, 0, false);

	if (NextLightningFlash == 0)
	{
		// 50 draws in 256 give a wait of 16 to 31 tics, which begins to run down once the fade is
		// over.
		if ((Draw() & 255) < 50)
			NextLightningFlash = (Draw() & 15) | 16; // a quick second flash
		else if ((Draw() & 0x80) || (Level->time & 0x20))
			NextLightningFlash = (Draw() & 15) * 35 + 175;
		else
			NextLightningFlash = (Draw() & 7) * 35 + 70;
	}
}

void DLightningThinker::ForceLightning(int mode, FSoundIndex tempSound)
{
	switch (mode)
	{
	default:
		NextLightningFlash = 0;
		TempLightningSound = tempSound;
		break;
	case 1:
		NextLightningFlash = 0;
		TempLightningSound = tempSound;
		// The flash still comes, because Tick looks at the countdown before it looks at Stopped.
		Stopped = true;
		break;
	case 2:
		Stopped = true;
		break;
	}
}

namespace
{
	DLightningThinker *FindLightning(FLevelLocals *level)
	{
		TThinkerIterator<DLightningThinker> it(level, STAT_LIGHTNING);
		return it.Next();
	}

	DLightningThinker *CreateLightning(FLevelLocals *level)
	{
		return static_cast<DLightningThinker *>(
		    level->NewThinker(RUNTIME_CLASS(DLightningThinker), STAT_LIGHTNING,
		                      [](DThinker *thinker)
		                      { static_cast<DLightningThinker *>(thinker)->InitLightning(FSoundIndex()); }));
	}
} // namespace

void StartLevelLightning(FLevelLocals *level)
{
	if (GameSessionService->GameType() == GAME_Hexen && (level->flags2 & LEVEL2_HEXENHACK))
	{
		const int skyflat = TextureService->SkyFlat();
		const bool any = std::any_of(level->sectors.begin(), level->sectors.end(),
		                             [&](const Sector &s)
		                             {
			                             return HasSkyCeiling(s, skyflat) ||
			                                    s.special == SPECIAL_IndoorLightning1 ||
			                                    s.special == SPECIAL_IndoorLightning2;
		                             });
		if (!any)
		{
			level->flags &= ~LEVEL_STARTLIGHTNING;
			return;
		}
	}
	if (FindLightning(level) == nullptr) CreateLightning(level);
}

// A request to stop also creates a missing thinker; that one destroys itself at its first tick.
void ForceLightning(FLevelLocals *level, int mode, FSoundIndex tempSound)
{
	DLightningThinker *lightning = FindLightning(level);
	if (lightning == nullptr) lightning = CreateLightning(level);
	lightning->ForceLightning(mode, tempSound);
}
