// The SNDSEQ reader: ':' sequences of keywords compiled into command words, '[' choice blocks of
// mode and sequence pairs, the sequence numbers movers name, and the Hexen game's built-in
// numbers.
#include "simulation/world/sndseqdefs.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <strings.h>
#include <vector>

#include "framework/filesystem/filesystem.h"
#include "framework/filesystem/textlumps.h"
#include "framework/utility/random.h"
#include "framework/utility/narrowing.h"
#include "framework/utility/scanner.h"
#include "framework/utility/services/gamesessionservice.h"
#include "framework/utility/services/soundservice.h"

// Drawn by the sequence nodes (random delays, volumes and sequences); saved with the game.
FNamedRNG pr_sndseq("SndSeq");

namespace
{
	// An entry keeps its index while the table lives, because SequenceNumberMap and the running
	// nodes refer to sequences by index. A null entry is one whose definition is still open or
	// never got finished.
	std::vector<std::unique_ptr<FSoundSequence>> SequenceTable;
	// Indexes into SequenceTable by kind and number, -1 for none. Zero is a valid index, so
	// ClearMap has to run before the map is first used; MapCleared records that it has.
	int32_t SequenceNumberMap[SEQ_NUMSEQTYPES][4096];
	bool MapCleared = false;

	void ClearMap()
	{
		for (auto &row : SequenceNumberMap)
		{
			for (int32_t &e : row)
				e = -1;
		}
		MapCleared = true;
	}

	uint32_t Word(int opcode, int argument)
	{
		// The argument has to fit in 24 signed bits, as the shift drops its top 8.
		// Word(SS_CMD_DELAY, 35) is 35 * 256 + 6 = 8966, and SndSeqArgument shifts that back to
		// 35.
		return uint32_t(argument) << 8 | uint32_t(opcode & 255);
	}

	int Sound(const char *name)
	{
		return SoundService->FindSound(name);
	}

	// The numbers on the rest of the line map to `index`; the first token of the next line is
	// handed back for the next keyword.
	void ReadSequenceNumbers(FScriptScanner &sc, int type, int index)
	{
		while (sc.GetString())
		{
			if (sc.Crossed)
			{
				sc.UnGet();
				return;
			}
			const char *t = sc.TokenText;
			bool number = *t != 0;
			for (const char *p = t; *p; p++)
			{
				if (!((*p >= '0' && *p <= '9') || *p == '-')) number = false;
			}
			// The mask keeps the number inside the row: 4100 lands on 4 and -1 on 4095. Tokens
			// that are not numbers are passed over. The sequence at `index` may still be open,
			// since only its position is recorded.
			if (number) SequenceNumberMap[type][strtol(t, nullptr, 10) & 4095] = index;
		}
	}

	void ParseOne(FScriptScanner &sc)
	{
		// The order must match the enum below, because the position FindInTable returns is used as
		// the K_ value in the switch.
		static const char *const keywords[] = {
		    "play",      "playuntildone", "playtime",     "playrepeat", "playloop",       "delay",
		    "delayonce", "delayrand",     "volume",       "volumerel",  "volumerand",     "end",
		    "stopsound", "attenuation",   "nostopcutoff", "slot",       "randomsequence", "restart",
		    "platform",  "door",          "environment",  nullptr};
		enum
		{
			K_Play,
			K_PlayUntilDone,
			K_PlayTime,
			K_PlayRepeat,
			K_PlayLoop,
			K_Delay,
			K_DelayOnce,
			K_DelayRand,
			K_Volume,
			K_VolumeRel,
			K_VolumeRand,
			K_End,
			K_StopSound,
			K_Attenuation,
			K_NoStopCutoff,
			K_Slot,
			K_RandomSequence,
			K_Restart,
			K_Platform,
			K_Door,
			K_Environment,
		};
		static const char *const attenuations[] = {"none", "normal", "idle", "static", "surround", nullptr};
		// Parallel to `attenuations`, entry by entry; "surround" gives 0 just as "none" does.
		static const double attenuationValues[] = {0, 1, 1.001, 3, 0};
		// The positions equal SEQ_PLATFORM, SEQ_DOOR and SEQ_ENVIRONMENT, so a match can be passed
		// on as the row of the number map.
		static const char *const seqtypes[] = {"platform", "door", "environment", nullptr};

		int current = -1; // index being defined
		bool bracket = false;
		FSoundSequence building;
		// Closes the open sequence: ends its script, moves it into the entry reserved at its
		// header and sets `current` to -1, so that the loop looks for a header again.
		auto store = [&]()
		{
			building.Script.Push(Word(SS_CMD_END, 0));
			SequenceTable[size_t(current)] = std::make_unique<FSoundSequence>(std::move(building));
			building = FSoundSequence();
			current = -1;
		};
		while (sc.GetString())
		{
			if (current < 0)
			{
				// Between sequences, anything that does not start with ':' or '[' is skipped.
				if (sc.TokenText[0] != ':' && sc.TokenText[0] != '[') continue;
				bracket = sc.TokenText[0] == '[';
				FName name(sc.TokenText + 1);
				current = -1;
				for (size_t i = 0; i < SequenceTable.size(); i++)
				{
					if (SequenceTable[i] != nullptr && SequenceTable[i]->SeqName == name)
					{
						// A redefinition takes over the old entry, so numbers already mapped to it
						// lead to the new script and no name stands in the table twice.
						SequenceTable[i].reset();
						current = int(i);
						break;
					}
				}
				if (current < 0)
				{
					current = int(SequenceTable.size());
					SequenceTable.emplace_back();
				}
				building = FSoundSequence();
				building.SeqName = name;
				building.Slot = NAME_None;
				if (bracket)
				{
					// The header was read as one token with its bracket; C mode covers just the
					// body of the block and goes off again at "]".
					sc.SetCMode(true);
					building.Script.Push(0); // the choice header, filled at "]"
				}
				continue;
			}
			if (sc.TokenText[0] == ':' || sc.TokenText[0] == '[')
				sc.ScriptError("S_ParseSndSeq: Nested Script Error");
			if (bracket)
			{
				if (sc.CurrentEquals("]"))
				{
					// Each pair takes two words after the header: three pairs make 7 words, and (7
					// - 1) / 2 = 3. The end command that store() adds lands at word 7, where a
					// node goes when no pair has its mode.
					building.Script[0] = Word(SS_CMD_SELECT, int(building.Script.Size() - 1) / 2);
					store();
					sc.SetCMode(false);
					continue;
				}
				char *end = nullptr;
				long mode = strtol(sc.TokenText, &end, 10);
				if (end != sc.TokenText && *end == 0)
				{
					building.Script.Push(uint32_t(mode));
					sc.MustGetString();
					// The target is kept as a name index and looked up when the choice runs, so it
					// may be defined later than this block.
					building.Script.Push(uint32_t(FName(sc.TokenText).GetIndex()));
					continue;
				}
				int type = sc.FindInTable(seqtypes);
				if (type < 0) sc.ScriptError("Unknown keyword '%s'", sc.TokenText);
				ReadSequenceNumbers(sc, type, current);
				continue;
			}
			int keyword = sc.FindInTable(keywords);
			switch (keyword)
			{
			case K_Play:
				sc.MustGetString();
				building.Script.Push(Word(SS_CMD_PLAY, Sound(sc.TokenText)));
				break;
			case K_PlayUntilDone:
				sc.MustGetString();
				building.Script.Push(Word(SS_CMD_PLAY, Sound(sc.TokenText)));
				building.Script.Push(Word(SS_CMD_WAITUNTILDONE, 0));
				break;
			case K_PlayTime:
				sc.MustGetString();
				building.Script.Push(Word(SS_CMD_PLAY, Sound(sc.TokenText)));
				sc.MustGetNumber();
				building.Script.Push(Word(SS_CMD_DELAY, sc.Number));
				break;
			case K_PlayRepeat:
				sc.MustGetString();
				building.Script.Push(Word(SS_CMD_PLAYREPEAT, Sound(sc.TokenText)));
				break;
			case K_PlayLoop:
				sc.MustGetString();
				building.Script.Push(Word(SS_CMD_PLAYLOOP, Sound(sc.TokenText)));
				sc.MustGetNumber();
				// This second word is a plain tic count without an opcode. Code that walks a
				// script has to step over it, as it does for the second words of the random delay
				// and volume.
				building.Script.Push(uint32_t(sc.Number));
				break;
			case K_Delay:
				sc.MustGetNumber();
				building.Script.Push(Word(SS_CMD_DELAY, sc.Number));
				break;
			case K_DelayOnce:
				sc.MustGetNumber();
				building.Script.Push(Word(SS_CMD_DELAY, sc.Number));
				// Blanks the word before it when run, so the delay has to stay a one-word command
				// placed directly in front.
				building.Script.Push(Word(SS_CMD_LAST2NOP, 0));
				break;
			case K_DelayRand:
			{
				sc.MustGetNumber();
				int lo = sc.Number;
				sc.MustGetNumber();
				int hi = sc.Number;
				// "delayrand 10 20" stores 10 and a range of 11, and the node adds 0 to 10 to the
				// 10. Reversed ends give a range of 1, which leaves the first number as the delay.
				building.Script.Push(Word(SS_CMD_DELAYRAND, lo));
				// Counted in 64 bits: the two ends of the int range are 2^32 tics apart, one more than
				// the word holds, so the widest range stops at its largest.
				const int64_t range = hi < lo ? 1 : int64_t(hi) - lo + 1;
				building.Script.Push(uint32_t(std::min<int64_t>(range, UINT32_MAX)));
				break;
			}
			case K_Volume:
				sc.MustGetFloat();
				// Percent becomes 16.16 fixed point: 100 is stored as 65536 and read back as 1.0,
				// 50 as 32768 and read back as 0.5.
				building.Script.Push(Word(SS_CMD_VOLUME, ClampToInt(sc.Float * 655.36)));
				break;
			case K_VolumeRel:
				sc.MustGetFloat();
				building.Script.Push(Word(SS_CMD_VOLUMEREL, ClampToInt(sc.Float * 655.36)));
				break;
			case K_VolumeRand:
			{
				sc.MustGetFloat();
				double lo = sc.Float;
				sc.MustGetFloat();
				building.Script.Push(Word(SS_CMD_VOLUMERAND, ClampToInt(lo * 655.36)));
				// The range is counted in steps of 1/255: "volumerand 0 100" stores 256, so a draw
				// of 0 to 255 spans 0.0 to 1.0, while "volumerand 40 90" stores 128 and adds at
				// most 127/255.
				building.Script.Push(uint32_t(ClampToInt((sc.Float - lo) * 2.56)));
				break;
			}
			case K_End:
				store();
				break;
			case K_StopSound:
				sc.MustGetString();
				building.StopSound = Sound(sc.TokenText);
				// A node stays on this word until something stops it; the sound itself is played
				// from StopSound when the node is destroyed.
				building.Script.Push(Word(SS_CMD_STOPSOUND, 0));
				break;
			case K_Attenuation:
			{
				sc.MustGetString();
				char *end = nullptr;
				double value = strtod(sc.TokenText, &end);
				// Text that is not wholly a number has to be one of the named attenuations.
				if (end == sc.TokenText || *end != 0)
				{
					int which = sc.MustFindInTable(attenuations);
					value = attenuationValues[which];
				}
				building.Script.Push(Word(SS_CMD_ATTENUATION, ClampToInt(value * 65536)));
				break;
			}
			case K_NoStopCutoff:
				// -1 tells the node's OnDestroy to leave the channel alone, so the last sound
				// plays out.
				building.StopSound = -1;
				building.Script.Push(Word(SS_CMD_STOPSOUND, 0));
				break;
			case K_Slot:
				sc.MustGetString();
				building.Slot = FName(sc.TokenText);
				break;
			case K_RandomSequence:
				building.Script.Push(Word(SS_CMD_RANDOMSEQUENCE, 0));
				break;
			case K_Restart:
				// The argument is a distance, not a target: the size before the push is this
				// word's own index, so a branch at word 5 stores 5 and takes the cursor back to 0.
				building.Script.Push(Word(SS_CMD_BRANCH, int(building.Script.Size())));
				break;
			case K_Platform:
				ReadSequenceNumbers(sc, SEQ_PLATFORM, current);
				break;
			case K_Door:
				ReadSequenceNumbers(sc, SEQ_DOOR, current);
				break;
			case K_Environment:
				ReadSequenceNumbers(sc, SEQ_ENVIRONMENT, current);
				break;
			default:
				sc.ScriptError("Unknown keyword '%s'", sc.TokenText);
			}
		}
		if (current >= 0) sc.ScriptError("End of file encountered before the final sequence ended.");
	}

	// Works on the finished table and overwrites numbers the lumps gave to the same kinds. A name
	// without a sequence leaves its number as it was.
	void AddHexenNumbers()
	{
		static const struct
		{
			const char *Name;
			int Type, Number;
		} numbers[] = {
		    {"Platform", SEQ_PLATFORM, 0},
		    {"Platform", SEQ_PLATFORM, 1},
		    {"Platform", SEQ_PLATFORM, 3},
		    {"PlatformMetal", SEQ_PLATFORM, 2},
		    {"Silence", SEQ_PLATFORM, 4},
		    {"Silence", SEQ_DOOR, 4},
		    {"Lava", SEQ_PLATFORM, 5},
		    {"Lava", SEQ_DOOR, 5},
		    {"Water", SEQ_PLATFORM, 6},
		    {"Water", SEQ_DOOR, 6},
		    {"Ice", SEQ_PLATFORM, 7},
		    {"Ice", SEQ_DOOR, 7},
		    {"Earth", SEQ_PLATFORM, 8},
		    {"Earth", SEQ_DOOR, 8},
		    {"PlatformMetal2", SEQ_PLATFORM, 9},
		    {"DoorNormal", SEQ_DOOR, 0},
		    {"DoorHeavy", SEQ_DOOR, 1},
		    {"DoorMetal", SEQ_DOOR, 2},
		    {"DoorCreak", SEQ_DOOR, 3},
		    {"DoorMetal2", SEQ_DOOR, 9},
		    {"Wind", SEQ_ENVIRONMENT, 10},
		};
		for (const auto &n : numbers)
		{
			FName name(n.Name, true);
			for (size_t i = 0; i < SequenceTable.size(); i++)
			{
				if (SequenceTable[i] != nullptr && SequenceTable[i]->SeqName == name)
				{
					SequenceNumberMap[n.Type][n.Number] = int32_t(i);
					break;
				}
			}
		}
	}
} // namespace

void S_ClearSndSeq()
{
	// Table and map go together, since the map's indexes mean nothing without the table. Pointers
	// from S_GetSequence end here too.
	SequenceTable.clear();
	ClearMap();
}

void S_ParseSndSeqText(const char *name, const char *text, size_t length)
{
	if (!MapCleared) ClearMap();
	FScriptScanner sc;
	sc.OpenMem(name, text, length);
	try
	{
		ParseOne(sc);
	}
	catch (...)
	{
		// A half-defined sequence leaves a null entry; the open one is dropped with its lump.
		sc.SetCMode(false);
		throw;
	}
}

void S_ParseSndSeq(int extralump)
{
	S_ClearSndSeq();
	int lastlump = 0, lump;
	// `lastlump` carries the search position from call to call, so each lump is read once; a later
	// lump redefines the names of an earlier one, and the extra lump comes last.
	while ((lump = fileSystem.FindLump("SNDSEQ", &lastlump)) != -1)
	{
		FScriptScanner sc;
		OpenScannerLumpNum(sc, lump);
		ParseOne(sc);
	}
	if (extralump >= 0)
	{
		FScriptScanner sc;
		OpenScannerLumpNum(sc, extralump);
		ParseOne(sc);
	}
	// Has to follow the lumps, because the built-in numbers are found by sequence name.
	if (GameSessionService->GameType() == 4) AddHexenNumbers();
}

unsigned S_NumSequences()
{
	return unsigned(SequenceTable.size());
}

FSoundSequence *S_GetSequence(int index)
{
	if (index < 0 || size_t(index) >= SequenceTable.size()) return nullptr;
	// The table keeps ownership; the pointer holds until that name is defined again or the table
	// is cleared.
	return SequenceTable[size_t(index)].get();
}

int S_FindSequence(FName name)
{
	for (size_t i = SequenceTable.size(); i-- > 0;)
	{
		if (SequenceTable[i] != nullptr && SequenceTable[i]->SeqName == name) return int(i);
	}
	return -1;
}

int S_SequenceIndex(int number, int type)
{
	if (!MapCleared) ClearMap();
	int index;
	// A script may ask with any type: one below the first is none.
	if (type < 0) return -1;
	if (type < SEQ_NUMSEQTYPES)
	{
		if (number < 0 || number > 4095) return -1;
		index = SequenceNumberMap[type][number];
	}
	else
	{
		index = number;
	}
	// The lookup turns both an unmapped number's -1 and an entry without a finished definition
	// into -1.
	return S_GetSequence(index) != nullptr ? index : -1;
}
