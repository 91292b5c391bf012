// The sound console commands and the "sound" statistics page: the table listings, the live
// channels, playing a sound by name, the back end's status and device list, and the reset.
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <vector>

#include "framework/drawing2d/drawlist2d.h"
#include "framework/drawing2d/drawtext.h"
#include "framework/drawing2d/fonts/font.h"
#include "framework/drawing2d/fonts/textcolors.h"
#include "framework/sound/soundrenderer.h"
#include "framework/utility/services/drawer2dservice.h"
#include "framework/utility/services/fontservice.h"
#include "framework/console/dispatch.h"
#include "framework/utility/printf.h"
#include "framework/utility/stats.h"
#include "simulation/gamesound/doomsoundengine.h"
#include "simulation/gamesound/soundstarts.h"
#include "simulation/gamesound/sndinfo.h"
#include "simulation/gamedata/gamebaseclasses.h"
#include "simulation/records/actor.h"
#include "simulation/actors/actorspawn.h"
#include "simulation/records/gameglobals.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/player.h"
#include "simulation/world/sndseqnodes.h"
#include "framework/filesystem/filesystem.h"

CCMD(soundlist)
{
	// `Link` has a different meaning for each kind of entry: an index into the choice lists, a
	// player sound's reference number, or another sound's index. The kind must therefore be tested
	// before the link is followed.
	if (TheSoundEngine == nullptr) return;
	auto &table = TheSoundEngine->GetSounds();
	auto &lists = TheSoundEngine->GetChoiceLists();
	for (unsigned i = 0; i < table.Size(); i++)
	{
		const FSoundInfo &sfx = table[i];
		const char *name = sfx.Name.GetChars();
		// The unsigned cast turns a link of -1 into a huge number, so the one comparison also
		// rejects negative links.
		if (sfx.IsChoiceHeader && unsigned(sfx.Link) < lists.Size())
		{
			Printf("%3d. %s -> #%d {", int(i), name, sfx.Link);
			for (int m : lists[unsigned(sfx.Link)].Choices)
				Printf(" %s ", TheSoundEngine->GetSoundName(m));
			Printf("}\n");
		}
		else if (S_SoundFlags(int(i)) & SND_PlayerReserve)
		{
			Printf("%3d. %s <<player sound %d>>\n", int(i), name, sfx.Link);
		}
		else if (sfx.LumpNum == -1)
		{
			// An entry without a lump is either an alias, whose link names the target, or, with a
			// link of -1, a sound that is not there.
			if (sfx.Link == -1)
				Printf("%3d. %s **not present**\n", int(i), name);
			else
				Printf("%3d. %s -> %s\n", int(i), name, TheSoundEngine->GetSoundName(sfx.Link));
		}
		else
		{
			Printf("%3d. %s (%s)\n", int(i), name, fileSystem.GetLumpFullName(sfx.LumpNum));
		}
		Printf("    PitchMask = %d\n", sfx.PitchMask);
	}
}

CCMD(listsounds)
{
	if (TheSoundEngine == nullptr) return;
	auto &table = TheSoundEngine->GetSounds();
	// Starts at 1 because index 0 is the "no such sound" value that FindSound returns.
	for (unsigned i = 1; i < table.Size(); i++)
	{
		Printf("%4d: name = %s, resId = %d, lumpnum = %d\n", int(i), table[i].Name.GetChars(),
		       table[i].ResourceId, table[i].LumpNum);
	}
}

CCMD(soundlinks)
{
	if (TheSoundEngine == nullptr) return;
	auto &table = TheSoundEngine->GetSounds();
	for (unsigned i = 0; i < table.Size(); i++)
	{
		const FSoundInfo &sfx = table[i];
		// Leaves only the plain aliases; in the other two kinds the link is no sound index, and
		// GetSoundName would print an unrelated name.
		if (sfx.Link != -1 && !sfx.IsChoiceHeader && !(S_SoundFlags(int(i)) & SND_PlayerReserve))
		{
			Printf("%s -> %s\n", sfx.Name.GetChars(), TheSoundEngine->GetSoundName(sfx.Link));
		}
	}
}

CCMD(playersounds)
{
	if (TheSoundEngine == nullptr) return;
	static const char *const genders[] = {"male", "female", "neutral", "other"};
	// Reference numbers to their names; every reference entry carries its number in Link.
	TDynArray<const char *> refnames;
	// Sized by the reference count and first filled with empty text, so a number that no entry
	// carries prints a blank name, not an unset pointer.
	refnames.Resize(unsigned(S_PlayerSoundRefCount()));
	for (auto &n : refnames)
		n = "";
	auto &table = TheSoundEngine->GetSounds();
	for (unsigned i = 1; i < table.Size(); i++)
	{
		if ((S_SoundFlags(int(i)) & SND_PlayerReserve) && unsigned(table[i].Link) < refnames.Size())
		{
			refnames[unsigned(table[i].Link)] = table[i].Name.GetChars();
		}
	}
	for (unsigned cls = 0; cls < S_NumPlayerSoundClasses(); cls++)
	{
		for (int g = 0; g < 4; g++)
		{
			// A negative answer for reference 0 means this class has no sounds for the gender, so
			// no heading is printed.
			if (S_PlayerSoundOfClass(cls, g, 0) < 0) continue;
			Printf("\n%s, %s:\n", S_PlayerSoundClassName(cls), genders[g]);
			for (unsigned r = 0; r < refnames.Size(); r++)
			{
				int id = S_PlayerSoundOfClass(cls, g, int(r));
				// An id of zero or less falls back to the name of sound 0.
				Printf(" %-16s%s\n", refnames[r], TheSoundEngine->GetSoundName(id > 0 ? id : 0));
			}
		}
	}
}

CCMD(listsoundchannels)
{
	if (TheSoundEngine == nullptr) return;
	int count = 0;
	for (FSoundChannel *chan = TheSoundEngine->GetChannels(); chan != nullptr; chan = chan->Next)
	{
		// Evicted channels are left out of the listing and of the count.
		if (chan->ChanFlags & CHF_EVICTED) continue;
		FSoundVector pos, vel;
		TheSoundEngine->CalcPosVel(chan->SourceType, chan->Source, &chan->Point, chan->EntChannel,
		                           int(chan->ChanFlags), chan->SoundId, &pos, &vel, chan);
		Printf("%s at (%1.5f, %1.5f, %1.5f)\n", TheSoundEngine->GetSoundName(chan->SoundId), double(pos.X),
		       double(pos.Y), double(pos.Z));
		count++;
	}
	Printf("%d sounds playing\n", count);
}

CCMD(playsound)
{
	if (TheSoundEngine == nullptr || argv.argc() < 2) return;
	int id = TheSoundEngine->FindSound(argv[1]);
	if (id == 0)
	{
		Printf("'%s' is not a sound\n", argv[1]);
		return;
	}
	// Played without a source or position, as a user-interface sound at full volume and zero
	// attenuation, so distance does not weaken it.
	TheSoundEngine->StartSound(SOURCE_None, nullptr, nullptr, 0, CHF_UI, id, 1.f, 0.f);
}

CCMD(loopsound)
{
	// `consoleplayer` is tested before it indexes `players`. The command is refused in a net game,
	// since it spawns an actor in the level.
	if (TheSoundEngine == nullptr || consoleplayer < 0 || players[consoleplayer].mo == nullptr || netgame ||
	    argv.argc() < 2)
	{
		return;
	}
	int id = TheSoundEngine->FindSound(argv[1]);
	if (id == 0)
	{
		Printf("'%s' is not a sound\n", argv[1]);
		return;
	}
	AActor *body = players[consoleplayer].mo;
	if (CurrentLevel == nullptr) return;
	PClassInfo *icon = P_FindSpawnableClass(FName("SpeakerIcon"));
	// The icon appears 32 units above the player's position and is the source of the loop, so the
	// sound stays with it when the player walks away. If nothing was spawned, nothing plays.
	AActor *spawned = AActor::Spawn(CurrentLevel, icon, body->pos + DVector3(0, 0, 32), false);
	if (spawned != nullptr) S_SoundOnActorEx(spawned, 4, CHF_LOOP, id, 1.f, 1.001f, 0.f, 0.f);
}

CCMD(playsequence)
{
	if (argv.argc() < 2 || argv.argc() > 3)
	{
		Printf("Usage: playsequence <sound sequence name> [choice number]\n");
		return;
	}
	if (consoleplayer < 0 || players[consoleplayer].mo == nullptr) return;
	// Without a third argument the choice is 0; atoi also gives 0 for text that is no number.
	S_StartActorSequenceByName(players[consoleplayer].mo, argv[1], argv.argc() == 3 ? atoi(argv[2]) : 0);
}

CCMD(cachesound)
{
	if (TheSoundEngine == nullptr) return;
	if (argv.argc() < 2)
	{
		Printf("Usage: cachesound <sound> ...\n");
		return;
	}
	// Takes any number of names; unknown ones are passed over without a message.
	for (int i = 1; i < argv.argc(); i++)
	{
		int id = TheSoundEngine->FindSound(argv[i]);
		if (id != 0) TheSoundEngine->CacheSound(TheSoundEngine->GetSfx(id));
	}
}

CCMD(snd_status)
{
	if (SoundBackEnd != nullptr) SoundBackEnd->PrintStatus();
}

CCMD(snd_listdrivers)
{
	if (SoundBackEnd != nullptr) SoundBackEnd->PrintDriversList();
}

CCMD(snd_reset)
{
	S_SoundReset();
}

namespace
{
	class Stat_sound : public FStat
	{
	public:
		Stat_sound() : FStat("sound") {}
		FString GetText() override
		{
			return SoundBackEnd != nullptr ? SoundBackEnd->GatherStats()
			                               : FString("No stats for this sound renderer.");
		}
	};
	Stat_sound StatSound;

	// The flag letters of a channel, each lit or dimmed by whether its flag is set.
	FString ChannelFlagText(uint32_t flags)
	{
		// The letters appear in this order for every channel, so the text has the same nine
		// visible characters whatever is set.
		static const struct
		{
			uint32_t Flag;
			char Letter;
		} letters[] = {{CHF_3D, '3'},          {CHF_LISTENER_HEIGHT, 'Z'}, {CHF_UI, 'U'},
		               {CHF_MAYBE_LOCAL, 'M'}, {CHF_NOPAUSE, 'N'},         {CHF_AREA, 'A'},
		               {CHF_LOOP, 'L'},        {CHF_EVICTED, 'E'},         {CHF_VIRTUAL, 'V'}};
		FString text;
		// `\x1c` starts a colour escape and the next letter picks the colour: D for a set flag, M
		// for a clear one. The literals are split because D is a hex digit, and `"\x1cD"` would be
		// read as one longer escape.
		for (const auto &l : letters)
			text.AppendFormat("%s%c",
			                  (flags & l.Flag) ? "\x1c"
			                                     "D"
			                                   : "\x1c"
			                                     "M",
			                  l.Letter);
		return text;
	}

	// The live channels drawn over the view, one line each, oldest first.
	void DrawSoundDebugInfo()
	{
		FFont *font = NewConsoleFont;
		if (Screen2D == nullptr || font == nullptr) return;
		const int height = font->GetHeight();
		int y = 32 * CleanYfac;
		DrawText(Screen2D, font, CR_YELLOW, 0, y, "*** SOUND DEBUG INFO ***", TAG_DONE);
		y += height;
		static const struct
		{
			// A position across the screen. The drawing code below repeats 380, 460 and 520 as
			// plain numbers for the last three columns, so a change to those must be made in both
			// places.
			int X;
			const char *Title;
		} columns[] = {{0, "name"},   {70, "x"},    {120, "y"},     {170, "z"},   {220, "vol"}, {260, "dist"},
		               {300, "chan"}, {340, "pri"}, {380, "flags"}, {460, "aud"}, {520, "pos"}};
		for (const auto &c : columns)
			DrawText(Screen2D, font, CR_GOLD, c.X, y, c.Title, TAG_DONE);
		// The titles are already drawn at this point, so without a camera the page shows only its
		// header.
		AActor *listener = consoleplayer >= 0 ? players[consoleplayer].camera : nullptr;
		if (listener == nullptr || TheSoundEngine == nullptr) return;
		// The engine's list runs from newest to oldest, so it is gathered first and then walked
		// backwards.
		std::vector<FSoundChannel *> live;
		for (FSoundChannel *chan = TheSoundEngine->GetChannels(); chan != nullptr; chan = chan->Next)
			live.push_back(chan);
		// Sound space has height in Y, map space in Z, so the two are swapped to make the listener
		// comparable with CalcPosVel's result.
		const FSoundVector ear{float(listener->pos.X), float(listener->pos.Z), float(listener->pos.Y)};
		// Stops near the bottom of the screen; when there are too many channels, it is the newest
		// that are not shown.
		for (auto it = live.rbegin(); it != live.rend() && y < Screen2D->GetHeight() - 16; ++it)
		{
			FSoundChannel *chan = *it;
			y += height;
			const int color = (chan->ChanFlags & CHF_LOOP) ? CR_BROWN : CR_GRAY;
			FSoundInfo *sfx = TheSoundEngine->GetSfx(chan->SoundId);
			const char *lump =
			    sfx != nullptr && sfx->LumpNum >= 0 ? fileSystem.GetShortName(sfx->LumpNum) : "";
			DrawText(Screen2D, font, color, 0, y, lump, TAG_DONE);
			// The dashes stay for a channel without a 3D position; the distance also keeps them
			// when the channel's distance scale is not above zero.
			FString x = "---", py = "---", z = "---", dist = "---";
			if (chan->ChanFlags & CHF_3D)
			{
				FSoundVector pos, vel;
				TheSoundEngine->CalcPosVel(chan->SourceType, chan->Source, &chan->Point, chan->EntChannel,
				                           int(chan->ChanFlags), chan->OrgId, &pos, &vel, chan);
				// Swaps the axes back for display: sound position (64, 40, -128) prints as x 64, y
				// -128, z 40, as on the map.
				x.Format("%.0f", pos.X);
				py.Format("%.0f", pos.Z);
				z.Format("%.0f", pos.Y);
				if (chan->DistanceScale > 0)
				{
					const double dx = pos.X - ear.X, dy = pos.Y - ear.Y, dz = pos.Z - ear.Z;
					dist.Format("%.0f", std::sqrt(dx * dx + dy * dy + dz * dz));
				}
			}
			FString vol, ent, pri, aud, at;
			// Two significant digits: 0.456 prints as 0.46.
			vol.Format("%.2g", chan->Volume);
			ent.Format("%d", chan->EntChannel);
			pri.Format("%d", chan->Priority);
			aud.Format("%.4f", SoundBackEnd != nullptr ? SoundBackEnd->GetAudibility(chan) : 0.f);
			at.Format("%u", SoundBackEnd != nullptr ? SoundBackEnd->GetPosition(chan) : 0u);
			// The order must match titles 1 to 7, since cell i is drawn under column i + 1; column
			// 0 is the lump name drawn above.
			const FString *cells[] = {&x, &py, &z, &vol, &dist, &ent, &pri};
			for (int i = 0; i < 7; i++)
				DrawText(Screen2D, font, color, columns[i + 1].X, y, cells[i]->GetText(), TAG_DONE);
			DrawText(Screen2D, font, color, 380, y, ChannelFlagText(chan->ChanFlags).GetText(), TAG_DONE);
			DrawText(Screen2D, font, color, 460, y, aud.GetText(), TAG_DONE);
			DrawText(Screen2D, font, color, 520, y, at.GetText(), TAG_DONE);
		}
	}

	class Stat_sounddebug : public FStat
	{
	public:
		Stat_sounddebug() : FStat("sounddebug") {}
		FString GetText() override
		{
			// The page draws itself on the screen as a side effect of being asked for its text,
			// and returns an empty string because it has nothing more to show.
			DrawSoundDebugInfo();
			return "";
		}
	};
	Stat_sounddebug StatSoundDebug;
} // namespace
