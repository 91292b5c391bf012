// libFuzzer harness for the SNDSEQ reader: the input is one lump's text; every compiled sequence
// is then walked as the precache and the mode comparison walk it, through every slot kind and
// number the reader may have mapped. Script errors may be raised; nothing may crash, hang or
// leak.
#include <cstddef>
#include <cstdint>

#include "framework/utility/engineerrors.h"
#include "simulation/world/sndseqdefs.h"
#include "simulation/world/sndseqnodes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	S_ClearSndSeq();
	try
	{
		S_ParseSndSeqText("fuzz:SNDSEQ", reinterpret_cast<const char *>(data), size);
	}
	catch (const CRecoverableError &)
	{
	}
	for (unsigned i = 0; i < S_NumSequences(); i++)
	{
		FSoundSequence *seq = S_GetSequence(int(i));
		if (seq == nullptr) continue;
		if (seq->Script.Size() == 0 || SndSeqOpcode(seq->Script.Last()) != SS_CMD_END) __builtin_trap();
		S_MarkPrecacheSequenceSounds(int(i), SEQ_NOTRANS);
		for (int mode = 0; mode < 4; mode++)
			S_AreModesSame(seq->SeqName, mode, mode + 1);
	}
	for (int type = 0; type < SEQ_NUMSEQTYPES; type++)
	{
		for (int number = 0; number < 4096; number += 97)
			S_AreModesSameID(number, type, 0, 1);
	}
	S_ClearSndSeq();
	return 0;
}
