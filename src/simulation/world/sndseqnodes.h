// The sound sequence nodes: one running sequence (sndseqdefs.h) on one source, an actor, a
// polyobject or one channel of a sector. Movers start and stop them; every game tic the level's
// nodes count their delays down and run their scripts, which play through the sound service.
// Nodes change nothing the simulation reads: with no sound they run alike, only unheard.
#pragma once

#include <cstdint>

#include "framework/scriptruntime/objects/dobject.h"
#include "framework/utility/name.h"
#include "framework/utility/dynarray.h"

class AActor;
struct FLevelLocals;
struct Polyobj;
struct Sector;

class DSeqNode : public DObject
{
	DECLARE_CLASS(DSeqNode, DObject)
	DECLARE_POINTERS
public:
	DSeqNode() = default;
	void Serialize(FSerializer &arc) override;
	void OnDestroy() override;

	// Starts `soundid` on the source with the node's volume and attenuation; `flags` are the
	// channel flags (0x100 a loop).
	virtual void MakeSound(int /*flags*/, int /*soundid*/) {}
	virtual void *Source() { return nullptr; }
	virtual bool IsPlaying() { return false; }
	// A node of the same kind on the same source running `sequence`; null when there is none.
	virtual DSeqNode *SpawnChild(int /*sequence*/) { return nullptr; }

	// One tic's run of the script, after the delay.
	void RunScript();
	// The node's children first, then the node.
	void StopAndDestroy();
	void AddChoice(int number, int type);
	FName GetSequenceName() const;
	// The node's sequence given the start values (the start operations and a choice block).
	void ActivateSequence(int sequence);
	// Links a new node at the head of the level's list with its sequence and mode.
	void Link(FLevelLocals *level, int sequence, int mode);

	uint32_t Cursor = 0; // word offset into the sequence's script
	int32_t Sequence = -1;
	int32_t CurrentSound = 0;
	int32_t StopSound = 0; // -1 leaves the running sound alone
	int32_t WaitTics = 0;
	float Volume = 1.f;
	float Atten = 1.001f;
	int32_t Mode = 0;
	FLevelLocals *Level = nullptr;
	TDynArray<int32_t> Choices;
	DSeqNode *Child = nullptr;
	DSeqNode *Parent = nullptr;
	DSeqNode *Next = nullptr;
	DSeqNode *Prev = nullptr;
};

class DSeqActorNode : public DSeqNode
{
	DECLARE_CLASS(DSeqActorNode, DSeqNode)
	DECLARE_POINTERS
public:
	void Serialize(FSerializer &arc) override;
	void OnDestroy() override;
	void MakeSound(int flags, int soundid) override;
	void *Source() override;
	bool IsPlaying() override;
	DSeqNode *SpawnChild(int sequence) override;

	AActor *Actor = nullptr;
};

class DSeqPolyNode : public DSeqNode
{
	DECLARE_CLASS(DSeqPolyNode, DSeqNode)
public:
	void Serialize(FSerializer &arc) override;
	void OnDestroy() override;
	void MakeSound(int flags, int soundid) override;
	void *Source() override { return Poly; }
	bool IsPlaying() override;
	DSeqNode *SpawnChild(int sequence) override;

	Polyobj *Poly = nullptr;
};

class DSeqSectorNode : public DSeqNode
{
	DECLARE_CLASS(DSeqSectorNode, DSeqNode)
public:
	void Serialize(FSerializer &arc) override;
	void OnDestroy() override;
	void MakeSound(int flags, int soundid) override;
	void *Source() override { return SectorSource; }
	bool IsPlaying() override;
	DSeqNode *SpawnChild(int sequence) override;

	// The channel number in the low 3 bits, channel flags above (0x100 a loop).
	int32_t Channel = 0;
	Sector *SectorSource = nullptr;
};

// The commands one node may run in one tic before its script counts as corrupt: a "restart"
// without a wait, or a choice that leads to itself, would otherwise loop for ever.
inline constexpr int MaxSequenceCommandsPerTic = 4096;

// ---- starting and stopping ----
// `type` is a slot kind (0 platform, 1 door, 2 environment) or 4, `number` then an index.
DSeqSectorNode *S_StartSectorSequence(Sector *sector, int channel, int number, int type, int mode,
                                      bool nostop = false);
DSeqSectorNode *S_StartSectorSequenceByName(Sector *sector, int channel, const char *name, int mode);
DSeqSectorNode *S_StartSectorSequenceByFName(Sector *sector, int channel, FName name, int mode);
DSeqNode *S_GetSectorSequence(Sector *sector, int channel);
void S_StopSectorSequence(Sector *sector, int channel);
bool S_IsSectorSequenceLooping(Sector *sector);

DSeqNode *S_StartActorSequence(AActor *actor, int number, int type, int mode, bool nostop = false);
DSeqNode *S_StartActorSequenceByName(AActor *actor, const char *name, int mode);
DSeqNode *S_StartActorSequenceByFName(AActor *actor, FName name, int mode);
void S_StopActorSequence(AActor *actor);

DSeqNode *S_StartPolyobjectSequence(Polyobj *poly, int number, int type, int mode, bool nostop = false);
DSeqNode *S_StartPolyobjectSequenceByName(Polyobj *poly, const char *name, int mode);
void S_StopPolyobjectSequence(Polyobj *poly);

// A mover's sequence on `channel` in mode 0: none for a sector that moves silently; else the
// sector's own sequence number (from the platform numbers) or name, else `fallback`.
void S_StartMoverSequence(Sector *sector, int channel, const char *fallback);

// Every node of `level` whose source is `source`.
void S_StopSequence(FLevelLocals *level, const void *source);

// ---- the level's nodes ----
void S_UpdateActiveSequences(FLevelLocals *level);
// Every node destroyed with its stop sound dropped: the running sounds are only cut off.
void S_ClearLevelSequences(FLevelLocals *level);
// The level's list, newest first.
DSeqNode *S_FirstSequenceNode(FLevelLocals *level);

// ---- questions about definitions ----
// Whether modes `a` and `b` of a sequence end at the same sequence through its choice blocks
// (also when the reference names no sequence).
bool S_AreModesSame(FName name, int a, int b);
bool S_AreModesSameID(int number, int type, int a, int b);
void S_MarkPrecacheSequenceSounds(int number, int type);
