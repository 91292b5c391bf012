// The script side of sound sequences (on actors, sector channels and the nodes themselves) and
// of the sounds scripts start outside actors, through the sequence nodes and the game's sound
// engine.
#include "framework/scriptruntime/vm/nativebinder.h"
#include "framework/scriptruntime/vm/vmnatives.h"
#include "simulation/gamesound/soundstarts.h"
#include "framework/sound/soundengine.h"
#include "simulation/gamesound/sndinfo.h"
#include "simulation/records/actor.h"
#include "simulation/records/mapgeometry.h"
#include "simulation/world/sndseqdefs.h"
#include "simulation/world/sndseqnodes.h"

namespace
{
	// ---- actors ----

	void Actor_StartSoundSequenceID(AActor *self, int sequence, int slot, int mode, bool nostop)
	{
		// The result, if any, is dropped here, so a script that starts a sequence by number gets
		// no node back; the start by name below does return one.
		S_StartActorSequence(self, sequence, slot, mode, nostop);
	}

	DSeqNode *Actor_StartSoundSequence(AActor *self, FName sequence, int mode)
	{
		return S_StartActorSequenceByFName(self, sequence, mode);
	}

	void Actor_StopSoundSequence(AActor *self)
	{
		S_StopActorSequence(self);
	}

	// ---- sectors ----

	DSeqNode *Sector_StartSoundSequenceID(Sector *self, int chan, int sequence, int slot, int mode,
	                                      bool nostop)
	{
		// Unlike the actor form of this call, the node goes back to the script, which can then use
		// the node methods on it.
		return S_StartSectorSequence(self, chan, sequence, slot, mode, nostop);
	}

	DSeqNode *Sector_StartSoundSequence(Sector *self, int chan, FName sequence, int mode)
	{
		return S_StartSectorSequenceByFName(self, chan, sequence, mode);
	}

	DSeqNode *Sector_CheckSoundSequence(Sector *self, int chan)
	{
		return S_GetSectorSequence(self, chan);
	}

	void Sector_StopSoundSequence(Sector *self, int chan)
	{
		S_StopSectorSequence(self, chan);
	}

	bool Sector_IsMakingLoopingSound(Sector *self)
	{
		// No channel is passed, so the question is put for the sector as a whole, while starting,
		// checking and stopping each name one channel.
		return S_IsSectorSequenceLooping(self);
	}

	// ---- the nodes ----

	bool SeqNode_AreModesSame(DSeqNode *self, FName sequence, int mode)
	{
		// The node supplies only its current Mode. The sequence compared is the one the script
		// passes, not the one the node is playing.
		return S_AreModesSame(sequence, mode, self->Mode);
	}

	bool SeqNode_AreModesSameID(DSeqNode *self, int sequence, int slot, int mode)
	{
		return S_AreModesSameID(sequence, slot, mode, self->Mode);
	}

	void SeqNode_MarkPrecacheSounds(int sequence, int slot)
	{
		S_MarkPrecacheSequenceSounds(sequence, slot);
	}

	FName SeqNode_GetSequenceSlot(int sequence, int slot)
	{
		// The number and slot are first turned into an index, and the index into a sequence. A
		// pair that leads to no sequence ends as null here, so the test below must come before
		// Slot is read; the script then gets NAME_None.
		FSoundSequence *seq = S_GetSequence(S_SequenceIndex(sequence, slot));
		return seq != nullptr ? seq->Slot : FName(NAME_None);
	}

	FName SeqNode_GetSequenceName(DSeqNode *self)
	{
		return self->GetSequenceName();
	}

	void SeqNode_AddChoice(DSeqNode *self, int sequence, int slot)
	{
		self->AddChoice(sequence, slot);
	}

	// ---- sounds outside actors ----

	void Object_S_StartSound(int soundid, int channel, int flags, double volume, double attenuation,
	                         double pitch)
	{
		S_StartSoundByID(soundid, channel, flags, volume, attenuation, pitch);
	}

	void Object_S_Sound(int soundid, int channel, double volume, double attenuation, double pitch)
	{
		// One script argument carries both channel and flags: the low three bits are the channel,
		// 0 to 7, and all higher bits go on as flags. A value of 13 (8 + 5) starts on channel 5
		// with flags 8. S_StartSound takes the two apart and passes them unchanged.
		S_StartSoundByID(soundid, channel & 7, channel & ~7, volume, attenuation, pitch);
	}

	void Object_MarkSound(int soundid)
	{
		S_MarkSoundUsed(soundid);
	}

	double Object_S_GetLength(int soundid)
	{
		// The length is scaled down by a thousand, so 1500 becomes 1.5. The divisor is a double,
		// which keeps the fraction even if the length is a whole number.
		return S_GetSoundLength(soundid) / 1000.0;
	}

	void Object_S_PauseSound(bool notmusic, bool notsfx)
	{
		S_PauseSound(notmusic, notsfx);
	}

	void Object_S_ResumeSound(bool notsfx)
	{
		// Pausing takes a choice for music and one for effects, but resuming takes only the one
		// for effects.
		S_ResumeSound(notsfx);
	}
} // namespace

DEFINE_NATIVE_METHOD(AActor, StartSoundSequenceID, Actor_StartSoundSequenceID);
DEFINE_NATIVE_METHOD(AActor, StartSoundSequence, Actor_StartSoundSequence);
DEFINE_NATIVE_METHOD(AActor, StopSoundSequence, Actor_StopSoundSequence);
DEFINE_NATIVE_METHOD(_Sector, StartSoundSequenceID, Sector_StartSoundSequenceID);
DEFINE_NATIVE_METHOD(_Sector, StartSoundSequence, Sector_StartSoundSequence);
DEFINE_NATIVE_METHOD(_Sector, CheckSoundSequence, Sector_CheckSoundSequence);
DEFINE_NATIVE_METHOD(_Sector, StopSoundSequence, Sector_StopSoundSequence);
DEFINE_NATIVE_METHOD(_Sector, IsMakingLoopingSound, Sector_IsMakingLoopingSound);
DEFINE_NATIVE_METHOD(DSeqNode, AreModesSame, SeqNode_AreModesSame);
DEFINE_NATIVE_METHOD(DSeqNode, AreModesSameID, SeqNode_AreModesSameID);
// Bound as static because the function has no self parameter: scripts can call it without a node.
// The binding kind and the function's parameters have to change together.
DEFINE_NATIVE_STATIC(DSeqNode, MarkPrecacheSounds, SeqNode_MarkPrecacheSounds);
DEFINE_NATIVE_STATIC(DSeqNode, GetSequenceSlot, SeqNode_GetSequenceSlot);
DEFINE_NATIVE_METHOD(DSeqNode, GetSequenceName, SeqNode_GetSequenceName);
DEFINE_NATIVE_METHOD(DSeqNode, AddChoice, SeqNode_AddChoice);
DEFINE_NATIVE_STATIC(DObject, S_StartSound, Object_S_StartSound);
DEFINE_NATIVE_STATIC(DObject, S_Sound, Object_S_Sound);
DEFINE_NATIVE_STATIC(DObject, MarkSound, Object_MarkSound);
DEFINE_NATIVE_STATIC(DObject, S_GetLength, Object_S_GetLength);
DEFINE_NATIVE_STATIC(DObject, S_PauseSound, Object_S_PauseSound);
DEFINE_NATIVE_STATIC(DObject, S_ResumeSound, Object_S_ResumeSound);
