// The statistics screen's background: which definition a level change shows, the readers of
// interlevel JSON lumps and classic intermission scripts, the animations' clock and the drawing.
#include "presentation/menus/interbackground.h"

#include <rapidjson/document.h>

#include <cmath>
#include <cstring>
#include <strings.h>

#include "framework/drawing2d/drawlist2d.h"
#include "framework/drawing2d/drawparams.h"
#include "framework/console/cvars.h"
#include "framework/filesystem/filesystem.h"
#include "framework/filesystem/textlumps.h"
#include "framework/scriptruntime/objects/jsonnumbers.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/texturemanager.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/random.h"
#include "framework/utility/printf.h"
#include "framework/utility/scanner.h"
#include "framework/utility/services/gamedefinitionservice.h"
#include "framework/utility/services/soundservice.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "simulation/records/levelendstats.h"
#include "simulation/records/levelflags.h"
#include "framework/music/musicplayer.h"

EXTERN_CVAR(Bool, inter_classic_scaling);

IMPLEMENT_CLASS(DInterBackground, false, false)

namespace
{
	constexpr uint32_t MapNamesAreMAPxx = 1;
	// An interlevel lump larger than this is refused: no real one comes near it.
	constexpr size_t MaxInterlevelSize = 1 << 20;

	int MiscPatch(const char *name)
	{
		return TexMan.CheckForTexture(name, ETextureUse::Patch, TEXMAN_TryAnyType);
	}

	// Turns the ids that mean no picture, 0 and below, into null, which the drawing code tests
	// for.
	FGameTexture *Texture(int id)
	{
		return id > 0 ? TexMan.GetGameTexture(id) : nullptr;
	}

	// Only the first eight characters count and case does not: "map01" matches "MAP01", and
	// "LONGNAME1" matches "LONGNAME2".
	bool SameMap(const FString &a, const FString &b)
	{
		return strncasecmp(a.GetText(), b.GetText(), 8) == 0;
	}

	// "E", a digit 1 to 3 and "M": the digit, else 0.
	int ClassicEpisode(const FString &name)
	{
		const char *n = name.GetText();
		// The length is tested before the characters are read. "E2M4" gives 2, while "E4M1" and
		// "MAP01" give 0.
		if (name.Length() < 3 || (n[0] != 'E' && n[0] != 'e') || n[1] < '1' || n[1] > '3' ||
		    (n[2] != 'M' && n[2] != 'm'))
			return 0;
		return n[1] - '0';
	}

	int SecondsToTics(double seconds)
	{
		// There are 35 tics to a second, so 0.5 seconds is 17.5 and rounds to 18. A positive time
		// too short to round up, such as 0.01, still becomes one tic; zero stays zero.
		const int tics = int(std::round(seconds * 35));
		return (tics == 0 && seconds > 0) ? 1 : tics;
	}
} // namespace

DInterBackground *DInterBackground::Create(const char *current, const char *next)
{
	auto *bg = new DInterBackground;
	bg->current = current != nullptr ? current : "";
	bg->next = next != nullptr ? next : "";
	return bg;
}

// Drops what a definition adds piece by piece, so that the next one does not mix with it. The
// background, music and screen size are left alone.
void DInterBackground::ClearContents()
{
	lnodes.Clear();
	layers.Clear();
	yah.Clear();
	splat = -1;
}

// Chooses the definition in steps: the left level's exit animation or picture, then for the
// entering state the next level's own, then the game's default. The result is true only when a
// classic script contains NoAutostartMap. The early returns of false leave the contents already
// loaded in place, so the finished-level background stays up.
bool DInterBackground::LoadBackground(bool isEnterState)
{
	// Another pass is needed only after an interlevel lump fails: its name has been cleared by
	// then, so the next pass falls to the picture or the default.
	for (int attempt = 0; attempt < 3; attempt++)
	{
		// Restarts the animation clock; the next updateAnimatedBack call sees zero and starts the
		// music.
		bcnt = 0;
		if (!isEnterState) tileBackground = false;
		FString candidate, prev;
		bool json = false;
		LevelInfo *from = FindLevelInfo(current.GetText(), true);
		if (from != nullptr)
		{
			if (!from->ExitAnim.IsEmpty())
			{
				candidate = from->ExitAnim;
				json = true;
				tileBackground = false;
			}
			else
			{
				candidate = from->ExitPic;
				if (!candidate.IsEmpty()) tileBackground = false;
			}
		}
		LevelInfo *to = isEnterState ? FindLevelInfo(next.GetText(), true) : nullptr;
		// Keeps the left level's choice, because a known next level overwrites the candidate below
		// even when it names nothing itself.
		prev = candidate;
		if (to != nullptr)
		{
			json = !to->EnterAnim.IsEmpty();
			candidate = json ? to->EnterAnim : to->EnterPic;
			if (!candidate.IsEmpty()) tileBackground = false;
		}

		if (candidate.IsEmpty())
		{
			const FString &relevant = isEnterState ? next : current;
			const int episode = ClassicEpisode(relevant);
			const int type = gameinfo.gametype;
			// A default is tiled only when it is a flat: the entering state does not reset the flag,
			// so a picture after a tiled finished-level screen must clear it (a kept background
			// keeps it).
			bool tiled = false;
			// For "E2M3" the default is the script "$IN_EPI2", unless the game flags say maps are
			// named MAPxx. Otherwise an entering screen keeps the background if the left level
			// named one of its own, and INTERPIC is the last resort.
			if (type == GAMETYPE_DOOM || type == GAMETYPE_CHEX)
			{
				if (!(gameinfo.flags & MapNamesAreMAPxx) && episode > 0)
					candidate.Format("$IN_EPI%d", episode);
				else if (isEnterState && !prev.IsEmpty())
					return false;
				else
					candidate = "INTERPIC";
			}
			else if (type == GAMETYPE_HERETIC)
			{
				if (isEnterState)
				{
					const int nextEpisode = ClassicEpisode(next);
					if (nextEpisode == 0) return false;
					candidate.Format("$IN_HTC%d", nextEpisode);
				}
				else
				{
					candidate = "FLOOR16";
					tiled = true;
				}
			}
			else if (isEnterState)
			{
				return false;
			}
			else if (type == GAMETYPE_HEXEN)
			{
				candidate = "INTERPIC";
			}
			else
			{
				candidate = gameinfo.borderFlat;
				tiled = true;
			}
			tileBackground = tiled;
			json = false;
		}

		// Must come after the early returns above, which rely on the old contents surviving.
		ClearContents();
		bool noAutostart = false;
		if (json)
		{
			try
			{
				LoadInterlevel(candidate.GetText());
			}
			catch (CRecoverableError &error)
			{
				Printf("\x1cGFailed to parse intermission anim definition %s: %s.\nFalling back to non-anim "
				       "definitions.\n",
				       candidate.GetText(), error.what());
				// The name is cleared in the level record itself, so later calls do not try the
				// broken lump again. The entering level's name goes first, as it was the one
				// loaded if it was set. The retry clears whatever the failed load had added.
				if (to != nullptr && !to->EnterAnim.IsEmpty())
					to->EnterAnim = "";
				else if (from != nullptr)
					from->ExitAnim = "";
				continue;
			}
		}
		else
		{
			// Scripts and plain pictures use a single layer without conditions. It has to exist
			// before LoadClassicScript, which writes to layers[0].
			layers.Reserve(1);
			// A leading '$' marks the name of a classic script and is skipped for the lookup;
			// other names are pictures.
			if (candidate[0] == '$')
			{
				noAutostart = LoadClassicScript(candidate.GetText() + 1);
			}
			else
			{
				background = MiscPatch(candidate.GetText());
			}
		}
		FGameTexture *tex = Texture(background);
		// Both sides must be below 128 for this: a 64 by 64 picture is tiled, a 64 by 128 one is
		// not on this account.
		if (tex != nullptr && tex->DisplayWidth < 128 && tex->DisplayHeight < 128) tileBackground = true;
		return noAutostart;
	}
	return false;
}

// Reads the lump in order: type, music, background image, then layers with their animations and
// frames. Bad content is reported through I_Error, and LoadBackground falls back when that arrives
// as a CRecoverableError. A lump that does not parse to an object, or has no data object, instead
// just leaves no background.
void DInterBackground::LoadInterlevel(const char *name)
{
	const int lump = fileSystem.CheckNumForFullName(name, true);
	if (lump < 0) I_Error("Intermission animation lump %s not found!", name);
	auto data = fileSystem.ReadFile(lump);
	if (data.size() > MaxInterlevelSize) I_Error("Interlevel lump %s is not interlevel!", name);
	// The serializer's reader: iterative, so a lump nested a million deep cannot exhaust the
	// stack as the recursive parse did, and exact in its numbers.
	rapidjson::Document doc;
	if (!JSON_ParseDocument(doc, static_cast<const char *>(data.data()), data.size()) || !doc.IsObject())
	{
		background = -1;
		return;
	}
	auto type = doc.FindMember("type");
	if (type == doc.MemberEnd() || !type->value.IsString() ||
	    strcmp(type->value.GetString(), "interlevel") != 0)
		I_Error("Interlevel lump %s is not interlevel!", name);
	auto dataMember = doc.FindMember("data");
	if (dataMember == doc.MemberEnd() || !dataMember->value.IsObject())
	{
		background = -1;
		return;
	}
	const auto &root = dataMember->value;
	// An absent member and one of the wrong type both read as an empty string, so callers need
	// only test the first character; the number reader below gives 0 in the same cases.
	auto str = [](const rapidjson::Value &obj, const char *key) -> const char *
	{
		auto m = obj.FindMember(key);
		return m != obj.MemberEnd() && m->value.IsString() ? m->value.GetString() : "";
	};
	auto num = [](const rapidjson::Value &obj, const char *key) -> double
	{
		auto m = obj.FindMember(key);
		return m != obj.MemberEnd() && m->value.IsNumber() ? m->value.GetDouble() : 0.0;
	};
	const char *song = str(root, "music");
	if (*song == 0) I_Error("No music lump specified for intermission animation %s!", name);
	if (!S_MusicExists(song)) I_Error("Music lump %s not found!", song);
	music = song;
	const char *image = str(root, "backgroundimage");
	const int bgtex = *image ? MiscPatch(image) : -1;
	if (bgtex > 0)
		background = bgtex;
	else if (*image)
		I_Error("Texture %s not found!", image);
	else
		I_Error("No background image specified for intermission animation %s!", name);

	// Missing or null conditions mean the item is shown without a test, whereas an empty array is
	// an error. An anim number of 0 stands for the layer itself and only selects the message.
	auto readConditions =
	    [&](const rapidjson::Value &obj, TDynArray<InterBackgroundCondition> &out, int anim, int layer)
	{
		auto m = obj.FindMember("conditions");
		if (m == obj.MemberEnd() || m->value.IsNull() || !m->value.IsArray()) return;
		if (m->value.Size() == 0)
		{
			if (anim > 0)
				I_Error("Condition array empty and not null for anim %d, layer %d in lump %s", anim, layer,
				        name);
			I_Error("Condition array empty and not null for layer %d in lump %s", layer, name);
		}
		for (const auto &c : m->value.GetArray())
		{
			if (!c.IsObject()) continue;
			InterBackgroundCondition cond;
			// A missing number becomes condition 0, which CheckConditions passes over.
			cond.condition = int(num(c, "condition"));
			cond.param = int(num(c, "param"));
			out.Push(cond);
		}
	};

	auto layersMember = root.FindMember("layers");
	if (layersMember == root.MemberEnd() || layersMember->value.IsNull() || !layersMember->value.IsArray())
		return;
	if (layersMember->value.Size() == 0) I_Error("Zero-length 'layers' array in %s", name);
	unsigned animations = 0;
	int layerNumber = 0;
	for (const auto &l : layersMember->value.GetArray())
	{
		if (!l.IsObject()) continue;
		layerNumber++;
		// The reference is good only until layers grows again, so it is taken afresh for each
		// layer.
		InterBackgroundLayer &layer = layers[layers.Reserve(1)];
		readConditions(l, layer.conditions, 0, layerNumber);
		auto anims = l.FindMember("anims");
		if (anims == l.MemberEnd() || !anims->value.IsArray()) continue;
		if (anims->value.Size() == 0)
			I_Error("No animations defined for layer %d in lump %s", layerNumber, name);
		int animNumber = 0;
		for (const auto &a : anims->value.GetArray())
		{
			if (!a.IsObject()) continue;
			animNumber++;
			// The count runs across all layers of the lump, not per layer.
			if (++animations > MaxAnimations) I_Error("Interlevel lump %s is not interlevel!", name);
			InterBackgroundAnim &anim = layer.anims[layer.anims.Reserve(1)];
			// Kind 2 takes its timing from the frames; updateAnimatedBack reads it there.
			anim.type = 2;
			anim.frameIndex = 0;
			anim.nextTic = 0;
			anim.x = int(num(a, "x"));
			anim.y = int(num(a, "y"));
			readConditions(a, anim.conditions, animNumber, layerNumber);
			auto frames = a.FindMember("frames");
			if (frames == a.MemberEnd() || !frames->value.IsArray()) continue;
			if (frames->value.Size() == 0)
				I_Error("No frames defined for anim %d, layer %d in lump %s", animNumber, layerNumber, name);
			int frameNumber = 0;
			for (const auto &f : frames->value.GetArray())
			{
				if (!f.IsObject()) continue;
				frameNumber++;
				InterBackgroundFrame frame;
				frame.duration = SecondsToTics(num(f, "duration"));
				frame.maxDuration = SecondsToTics(num(f, "maxduration"));
				frame.type = int(uint32_t(num(f, "type")));
				const char *pic = str(f, "image");
				if (*pic == 0)
					I_Error("No image defined for frame %d, anim %d, layer %d in lump %s", frameNumber,
					        animNumber, layerNumber, name);
				frame.texture = MiscPatch(pic);
				if (frame.texture <= 0) I_Error("Texture '%s' not found!", pic);
				anim.frames.Push(frame);
				// Only the first frame sets the starting time. The later ones are timed by
				// updateAnimatedBack when they come up.
				if (anim.frames.Size() != 1) continue;
				InterBackgroundFrame &first = anim.frames[0];
				// A start delay or a duration of no length counts as one tic.
				const int duration = first.duration > 0 ? first.duration : 1;
				// This bit asks for a random start: with a duration of 8 the first change falls on
				// tic 1 to 8. The bit is removed once used, leaving the plain frame type.
				if (first.type & 0x1000)
				{
					first.type &= ~0x1000;
					anim.nextTic = int((M_Random.GenRand32() & 255) % uint32_t(duration)) + 1;
				}
				else if (first.type == 2)
					anim.nextTic = first.duration + 1;
				else if (first.type == 4)
				{
					// With a duration of 10 and a maximum of 20 the range is 11, so the change
					// falls on tic 11 to 21. The added one is there because the clock already
					// reads 1 at the first update; a duration of 10 thus shows the frame for ten
					// updates. A maximum below the duration leaves the duration alone.
					const int range = first.maxDuration - first.duration + 1;
					anim.nextTic =
					    first.duration + 1 + (range > 0 ? int(M_Random.GenRand32() % uint32_t(range)) : 0);
				}
				else if (first.type == 1)
					anim.type = 3;
			}
		}
	}
}

// Reads a classic script into the one layer LoadBackground has reserved. The result tells whether
// NoAutostartMap was found; a missing script falls back to INTERPIC.
bool DInterBackground::LoadClassicScript(const char *name)
{
	const int lump = fileSystem.CheckNumForFullName(name, true);
	if (lump < 0)
	{
		Printf("Intermission script %s not found!\n", name);
		background = TexMan.GetTextureID("INTERPIC", ETextureUse::Patch);
		return false;
	}
	FScriptScanner sc;
	OpenScannerLumpNum(sc, lump);
	bool noAutostart = false;
	// The positions are the case numbers used below, so an entry cannot be moved or inserted
	// without changing those too.
	static const char *const keywords[] = {"Background",
	                                       "Splat",
	                                       "Pointer",
	                                       "Spots",
	                                       "NoAutostartMap",
	                                       "Screensize",
	                                       "TileBackground",
	                                       "IfEntering",
	                                       "IfNotEntering",
	                                       "IfVisited",
	                                       "IfNotVisited",
	                                       "IfLeaving",
	                                       "IfNotLeaving",
	                                       "IfTravelling",
	                                       "IfNotTravelling",
	                                       "Animation",
	                                       "Pic",
	                                       nullptr};
	// Runs parallel to keywords 7 to 14: IfVisited is keyword 9 and so takes entry 2.
	static const int conditionBits[] = {ANIM_IfEntering,   ANIM_IfNotEntering,  ANIM_IfVisited,
	                                    ANIM_IfNotVisited, ANIM_IfLeaving,      ANIM_IfNotLeaving,
	                                    ANIM_IfTravelling, ANIM_IfNotTravelling};
	InterBackgroundLayer &layer = layers[0];
	while (sc.GetString())
	{
		InterBackgroundAnim anim;
		int keyword = sc.MustFindInTable(keywords);
		switch (keyword)
		{
		case 0:
			sc.MustGetString();
			background = MiscPatch(sc.TokenText);
			continue;
		case 1:
			sc.MustGetString();
			splat = MiscPatch(sc.TokenText);
			continue;
		case 2:
		{
			// The pointer images run to the end of the line. A token found on a later line belongs
			// to the next keyword and is handed back.
			const int line = sc.Line;
			while (sc.GetString())
			{
				if (sc.Line != line)
				{
					sc.UnGet();
					break;
				}
				if (yah.Size() >= MaxSpots) sc.ScriptError("Too many pointer images in intermission script");
				yah.Push(MiscPatch(sc.TokenText));
			}
			continue;
		}
		case 3:
			sc.MustGetStringName("{");
			while (!sc.CheckString("}"))
			{
				InterBackgroundSpot spot;
				sc.MustGetString();
				spot.levelName = sc.TokenText;
				sc.MustGetNumber();
				spot.x = sc.Number;
				sc.MustGetNumber();
				spot.y = sc.Number;
				if (lnodes.Size() >= MaxSpots) sc.ScriptError("Too many spots in intermission script");
				lnodes.Push(spot);
			}
			continue;
		case 4:
			noAutostart = true;
			continue;
		case 5:
			sc.MustGetNumber();
			screenSize[0] = sc.Number;
			sc.MustGetNumber();
			screenSize[1] = sc.Number;
			continue;
		case 6:
			tileBackground = true;
			continue;
		default:
			break;
		}
		// The settings above have gone on to the next keyword by now; only conditions, Animation
		// and Pic get here, and they share the reading of position and frames below.
		if (keyword >= 7 && keyword <= 14)
		{
			anim.type = conditionBits[keyword - 7];
			// The travelling forms name two levels, the one left first and the one entered second;
			// the second goes into levelName as with the other conditions.
			if (keyword >= 13)
			{
				sc.MustGetString();
				anim.levelName2 = sc.TokenText;
			}
			sc.MustGetString();
			anim.levelName = sc.TokenText;
			// The word after the condition replaces the keyword, so a conditional animation is
			// read by the same code as a plain one.
			sc.MustGetString();
			if (sc.CurrentEquals("Animation"))
				keyword = 15;
			else if (sc.CurrentEquals("Pic"))
				keyword = 16;
			else
				sc.ScriptError("Unknown token %s in intermission script", sc.TokenText);
		}
		if (layer.anims.Size() >= MaxAnimations) sc.ScriptError("Too many animations in intermission script");
		sc.MustGetNumber();
		anim.x = sc.Number;
		sc.MustGetNumber();
		anim.y = sc.Number;
		if (keyword == 15)
		{
			sc.MustGetNumber();
			// A period of no length advances every tic.
			anim.period = sc.Number > 0 ? sc.Number : 1;
			// A period of 10 starts the animation on tic 1 to 10, which keeps animations of equal
			// period from moving in step. The index of -1 hides it until then, as drawBackground
			// skips negative indices.
			anim.nextTic = int((M_Random.GenRand32() & 255) % uint32_t(anim.period)) + 1;
			anim.frameIndex = -1;
			if (sc.CheckString("ONCE")) anim.once = 1;
			// Frames come either as a list in braces or as a single name.
			if (sc.CheckString("{"))
			{
				while (!sc.CheckString("}"))
				{
					sc.MustGetString();
					if (anim.frames.Size() >= MaxAnimations)
						sc.ScriptError("Too many frames in intermission script");
					InterBackgroundFrame frame;
					frame.texture = MiscPatch(sc.TokenText);
					anim.frames.Push(frame);
				}
			}
			else
			{
				sc.MustGetString();
				InterBackgroundFrame frame;
				frame.texture = MiscPatch(sc.TokenText);
				anim.frames.Push(frame);
			}
		}
		else
		{
			// Adds kind 1, a still picture, beside the condition bits already stored. Its index
			// starts at 0, so it can be drawn before the first update.
			anim.type |= 1;
			anim.frameIndex = 0;
			sc.MustGetString();
			InterBackgroundFrame frame;
			frame.texture = MiscPatch(sc.TokenText);
			anim.frames.Push(frame);
		}
		layer.anims.Push(anim);
	}
	return noAutostart;
}

void DInterBackground::updateAnimatedBack()
{
	// The clock is advanced before the animations are tested, so the first update after a load
	// runs them at 1. That same update starts the music.
	if (bcnt++ == 0 && !music.IsEmpty()) S_ChangeMusic(music.GetText(), 0, true, false);
	for (unsigned l = 0; l < layers.Size(); l++)
	{
		for (unsigned i = 0; i < layers[l].anims.Size(); i++)
		{
			InterBackgroundAnim &a = layers[l].anims[i];
			if (a.frames.Size() == 0) continue;
			const int count = int(a.frames.Size());
			switch (a.type & ANIM_Kind)
			{
			case 1:
				a.frameIndex = 0;
				break;
			case 2:
				if (bcnt >= a.nextTic)
				{
					// Moves to the next frame, or back to the first after the last, and then lets
					// the frame just reached decide how long it stays.
					if (++a.frameIndex >= count) a.frameIndex = 0;
					const InterBackgroundFrame &f = a.frames[unsigned(a.frameIndex)];
					switch (f.type & 7)
					{
					case 2:
						a.nextTic = bcnt + f.duration;
						break;
					case 4:
					{
						const int range = f.maxDuration - f.duration + 1;
						a.nextTic =
						    bcnt + f.duration + (range > 0 ? int(M_Random.GenRand32() % uint32_t(range)) : 0);
						break;
					}
					case 1:
						// A type 1 frame stays for good: no case here advances kind 3. The
						// condition bits must survive the change, since drawing still tests them.
						a.type = (a.type & ~ANIM_Kind) | 3;
						break;
					// The due time is not moved for other types, so such a frame gives way at the
					// next update.
					default:
						break;
					}
				}
				break;
			case 0:
				if (bcnt >= a.nextTic)
				{
					// With three frames a ONCE animation stops at index 2, while the others wrap
					// to 0.
					if (++a.frameIndex >= count) a.frameIndex = a.once ? count - 1 : 0;
					a.nextTic = bcnt + (a.period > 0 ? a.period : 1);
				}
				break;
			default:
				break;
			}
		}
	}
}

// All conditions must hold, so an empty list passes. The level tested is the next one on the
// entering screen and the current one otherwise.
bool DInterBackground::CheckConditions(bool entering, const TDynArray<InterBackgroundCondition> &list) const
{
	LevelInfo *level = FindLevelInfo((entering ? next : current).GetText(), true);
	for (unsigned i = 0; i < list.Size(); i++)
	{
		const InterBackgroundCondition &c = list[i];
		switch (c.condition)
		{
		case 1:
		case 2:
		{
			// The number the map readers gave the level for these comparisons: its number within
			// its UMAPINFO episode, or its MAPINFO level number.
			if (level == nullptr) return false;
			const int mapnumber = level->interlevelnum;
			// Condition 1 wants a number above the parameter, condition 2 the exact number: with
			// 5, the first passes from 6 on and the second for 5 alone.
			if (c.condition == 1 ? !(mapnumber > c.param) : mapnumber != c.param) return false;
			break;
		}
		case 3:
		{
			// Looks at the level whose number is the parameter, not at the screen's own level; an
			// unknown number fails.
			LevelInfo *byNumber = FindLevelByNum(c.param);
			if (byNumber == nullptr || !(byNumber->flags & LEVEL_VISITED)) return false;
			break;
		}
		case 4:
			// Fails for a secret level and also when the level is unknown.
			if (level == nullptr || (level->flags3 & LEVEL3_SECRET)) return false;
			break;
		case 5:
			if (!AnyVisitedSecretLevel()) return false;
			break;
		case 6:
			if (entering) return false;
			break;
		case 7:
			if (!entering) return false;
			break;
		// Numbers without a case do not stop the item from showing.
		default:
			break;
		}
	}
	return true;
}

// Tests the condition bits of a classic script's entry with the kind masked off. Entries from
// interlevel lumps set none and pass through the default; their conditions are kept in lists for
// CheckConditions.
bool DInterBackground::ClassicConditionHolds(const InterBackgroundAnim &a, bool entering) const
{
	// A level that cannot be found counts as not visited, so IfNotVisited holds for it.
	auto visited = [](const FString &name)
	{
		LevelInfo *info = FindLevelInfo(name.GetText(), true);
		return info != nullptr && (info->flags & LEVEL_VISITED);
	};
	switch (a.type & ~ANIM_Kind)
	{
	case ANIM_IfVisited:
		return visited(a.levelName);
	case ANIM_IfNotVisited:
		return !visited(a.levelName);
	case ANIM_IfEntering:
		return entering && SameMap(a.levelName, next);
	// This is the negation of the whole test, so it holds on every finished-level screen;
	// IfNotLeaving likewise holds on every entering screen.
	case ANIM_IfNotEntering:
		return !(entering && SameMap(a.levelName, next));
	case ANIM_IfLeaving:
		return !entering && SameMap(a.levelName, current);
	case ANIM_IfNotLeaving:
		return !(!entering && SameMap(a.levelName, current));
	case ANIM_IfTravelling:
		// The screen's state is not asked, so a travelling condition can hold on both screens of
		// the same level change.
		return SameMap(a.levelName2, current) && SameMap(a.levelName, next);
	case ANIM_IfNotTravelling:
		return !(SameMap(a.levelName2, current) && SameMap(a.levelName, next));
	default:
		return true;
	}
}

// Gives the size of the space in which animation positions are meant. A script's Screensize comes
// first, then the background's own size.
void DInterBackground::AnimationSpace(double *w, double *h) const
{
	*w = screenSize[0];
	*h = screenSize[1];
	FGameTexture *bg = Texture(background);
	if (bg != nullptr && !tileBackground && (*w < 0 || *h < 0))
	{
		// A picture 200 high is placed as 320 by 200 whatever its width, so positions made for the
		// classic screen still apply to a wider one.
		if (bg->DisplayHeight == 200)
			*w = 320, *h = 200;
		else
			*w = bg->DisplayWidth, *h = bg->DisplayHeight;
	}
	// A tiled background without a screen size places its animations in the classic screen.
	if (*w <= 0 || *h <= 0) *w = 320, *h = 200;
}

// Draws from back to front: background, animations, splats, then the pointer, so the order decides
// what covers what. It changes no animation state; updateAnimatedBack does that.
void DInterBackground::drawBackground(int state, bool drawSplat, bool pointerOn)
{
	FDrawList2D &list = *Screen2D;
	const bool entering = state != 0;
	FGameTexture *bg = Texture(background);
	if (bg == nullptr)
		list.ClearScreen(0xFF000000);
	else if (tileBackground)
		list.AddFlatFill(0, 0, list.Width, list.Height, bg, *inter_classic_scaling ? -1 : 0, 1.0, 0xFFFFFFFF,
		                 1);
	else
		DrawTexture(&list, bg, 0, 0, DTAG_FullscreenEx, 3, TAG_DONE);
	double w, h;
	AnimationSpace(&w, &h);
	// Positions are given in the space from AnimationSpace and scaled along with the background,
	// so both stay aligned at other screen sizes.
	auto drawAt = [&](FGameTexture *tex, double x, double y)
	{
		DrawTexture(&list, tex, x, y, DTAG_VirtualWidthF, w, DTAG_VirtualHeightF, h, DTAG_FullscreenScale, 3,
		            TAG_DONE);
	};
	for (unsigned l = 0; l < layers.Size(); l++)
	{
		const InterBackgroundLayer &layer = layers[l];
		if (layer.anims.Size() == 0 || !CheckConditions(entering, layer.conditions)) continue;
		for (unsigned i = 0; i < layer.anims.Size(); i++)
		{
			const InterBackgroundAnim &a = layer.anims[i];
			if (!ClassicConditionHolds(a, entering) || a.frameIndex < 0 || a.frames.Size() == 0 ||
			    !CheckConditions(entering, a.conditions))
				continue;
			FGameTexture *tex = Texture(a.frames[unsigned(a.frameIndex) % a.frames.Size()].texture);
			if (tex != nullptr) drawAt(tex, a.x, a.y);
		}
	}
	// Tests the picture's edges after its scaled offsets, against 320 by 200 whatever
	// AnimationSpace gave. The far edges must stay below the limit: a picture 16 wide fits with
	// its left edge at 303, not at 304.
	auto fits = [](FGameTexture *tex, int x, int y)
	{
		const double left = x - tex->LeftOffset[0] / double(tex->ScaleX);
		const double top = y - tex->TopOffset[0] / double(tex->ScaleY);
		return left >= 0 && left + tex->DisplayWidth < 320 && top >= 0 && top + tex->DisplayHeight < 200;
	};
	FGameTexture *splatTex = Texture(splat);
	if (drawSplat && splatTex != nullptr)
	{
		for (unsigned i = 0; i < lnodes.Size(); i++)
		{
			LevelInfo *info = FindLevelInfo(lnodes[i].levelName.GetText(), true);
			if (info != nullptr && (info->flags & LEVEL_VISITED) && fits(splatTex, lnodes[i].x, lnodes[i].y))
				drawAt(splatTex, lnodes[i].x, lnodes[i].y);
		}
	}
	if (pointerOn && yah.Size() > 0)
	{
		for (unsigned i = 0; i < lnodes.Size(); i++)
		{
			if (lnodes[i].levelName.CompareNoCase(next.GetText()) != 0) continue;
			// The pointer images are alternatives: the first that fits on the screen at this spot
			// is drawn and the rest are ignored. If none fits, there is no pointer.
			for (unsigned p = 0; p < yah.Size(); p++)
			{
				FGameTexture *tex = Texture(yah[p]);
				if (tex != nullptr && fits(tex, lnodes[i].x, lnodes[i].y))
				{
					drawAt(tex, lnodes[i].x, lnodes[i].y);
					break;
				}
			}
			// Only the first spot naming the next level is used, even if the script lists it
			// again.
			break;
		}
	}
}

// ---- the natives the statistics screen's scripts call ----

namespace
{
	DInterBackground *InterBackground_Create(const WBStartStruct *wbs)
	{
		// Without level data the object is still made, with empty level names.
		if (wbs == nullptr) return DInterBackground::Create("", "");
		return DInterBackground::Create(wbs->current.GetText(), wbs->next.GetText());
	}

	bool InterBackground_LoadBackground(DInterBackground *self, bool isEnterState)
	{
		return self->LoadBackground(isEnterState);
	}

	void InterBackground_updateAnimatedBack(DInterBackground *self)
	{
		self->updateAnimatedBack();
	}

	void InterBackground_drawBackground(DInterBackground *self, int state, bool drawSplat, bool pointerOn)
	{
		self->drawBackground(state, drawSplat, pointerOn);
	}

	bool InterBackground_IsUsingMusic(DInterBackground *self)
	{
		return self->IsUsingMusic();
	}
} // namespace

// Binds the wrappers above to the class under the names given here, which have to match the
// script's declarations.
DEFINE_NATIVE_STATIC(DInterBackground, Create, InterBackground_Create);
DEFINE_NATIVE_METHOD(DInterBackground, LoadBackground, InterBackground_LoadBackground);
DEFINE_NATIVE_METHOD(DInterBackground, updateAnimatedBack, InterBackground_updateAnimatedBack);
DEFINE_NATIVE_METHOD(DInterBackground, drawBackground, InterBackground_drawBackground);
DEFINE_NATIVE_METHOD(DInterBackground, IsUsingMusic, InterBackground_IsUsingMusic);
