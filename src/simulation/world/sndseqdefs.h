// The sound sequence definitions: the SNDSEQ lumps compiled into a table of word scripts (a
// start sound, a loop, a stop sound, delays and volume changes) and the map from a mover's
// sequence number to a script. They sit with the movers, whose sequence nodes run them.
#pragma once

#include <cstdint>

#include "framework/utility/name.h"
#include "framework/utility/dynarray.h"

class FNamedRNG;

// The opcodes of a compiled script word: opcode in the low 8 bits, a signed 24-bit argument above.
enum ESndSeqCommand
{
	SS_CMD_NONE = 0,
	SS_CMD_PLAY = 1,
	SS_CMD_WAITUNTILDONE = 2,
	SS_CMD_PLAYREPEAT = 4,
	SS_CMD_PLAYLOOP = 5,
	SS_CMD_DELAY = 6,
	SS_CMD_DELAYRAND = 7,
	SS_CMD_VOLUME = 8,
	SS_CMD_VOLUMEREL = 9,
	SS_CMD_VOLUMERAND = 10,
	SS_CMD_STOPSOUND = 11,
	SS_CMD_ATTENUATION = 12,
	SS_CMD_RANDOMSEQUENCE = 13,
	SS_CMD_BRANCH = 14,
	SS_CMD_LAST2NOP = 15,
	SS_CMD_SELECT = 16,
	SS_CMD_END = 17,
};

// Slot kinds of a sequence number.
enum ESndSeqType
{
	SEQ_PLATFORM = 0,
	SEQ_DOOR = 1,
	SEQ_ENVIRONMENT = 2,
	SEQ_NUMSEQTYPES = 3,
	SEQ_NOTRANS = 4,
};

// One compiled sequence: its name, its slot, its stop sound (0 none, -1 "nostopcutoff") and
// its script ending in SS_CMD_END.
struct FSoundSequence
{
	FName SeqName;
	FName Slot;
	int32_t StopSound = 0;
	TDynArray<uint32_t> Script;
};

constexpr int SndSeqArgument(uint32_t word)
{
	return int32_t(word) >> 8;
}
constexpr uint8_t SndSeqOpcode(uint32_t word)
{
	return uint8_t(word & 255);
}

// "SndSeq": random delays, volumes and sequences of the nodes; saved with the game.
extern FNamedRNG pr_sndseq;

// Rebuilds both tables from every "SNDSEQ" lump, then from `extralump` unless it is -1 or -2.
void S_ParseSndSeq(int extralump);
// Parses one lump's text on top of the tables (the reader the lumps go through; tests feed it).
void S_ParseSndSeqText(const char *name, const char *text, size_t length);
void S_ClearSndSeq();

unsigned S_NumSequences();
// Null for an index outside the table or on an entry being redefined.
FSoundSequence *S_GetSequence(int index);
// The index of a name, from the highest index down; -1 when none.
int S_FindSequence(FName name);
// A sequence number of a slot kind to an index (kinds above 2 take the number as the index);
// -1 when it names no sequence.
int S_SequenceIndex(int number, int type);
