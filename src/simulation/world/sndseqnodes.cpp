// The sound sequence nodes: starting and stopping them on actors, polyobjects and sector
// channels, the per-tic interpreter of the compiled scripts, the mode comparison of choice
// blocks, the precache walk and the saved form.
#include "simulation/world/sndseqnodes.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "framework/scriptruntime/objects/collector.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/random.h"
#include "framework/utility/printf.h"
#include "framework/utility/services/soundservice.h"
#include "simulation/records/actor.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/mapgeometry.h"
#include "simulation/records/polyobj.h"
#include "simulation/world/levelpointers.h"
#include "simulation/world/sndseqdefs.h"

// Plays the compiled scripts, with one node for each running script on an actor, a polyobject or a
// sector channel. The start functions resolve a number or name to a table index, stop what the
// source already plays unless told not to, and link a new node at the head of the level's list.
// S_UpdateActiveSequences walks that list, counts down waits and calls RunScript, which moves
// Cursor until a command has to wait. Nodes hold the index of their script, not a pointer. The
// three kinds differ in how they reach the sound service and spawn children, and a destroyed node
// unlinks itself and lets its parent go on.
IMPLEMENT_CLASS(DSeqNode, false, true)
IMPLEMENT_POINTERS_START(DSeqNode)
IMPLEMENT_POINTER(Child)
IMPLEMENT_POINTER(Parent)
IMPLEMENT_POINTER(Next)
IMPLEMENT_POINTER(Prev)
IMPLEMENT_POINTERS_END

IMPLEMENT_CLASS(DSeqActorNode, false, true)
IMPLEMENT_POINTERS_START(DSeqActorNode)
IMPLEMENT_POINTER(Actor)
IMPLEMENT_POINTERS_END

IMPLEMENT_CLASS(DSeqPolyNode, false, false)
IMPLEMENT_CLASS(DSeqSectorNode, false, false)

namespace
{
	// Shared by actor and polyobject nodes, parents and children alike, so a new sound of one is
	// started on the channel of the other.
	constexpr int ActorChannel = 4;
	// RunScript passes this for the repeating play alone; S_IsSectorSequenceLooping looks for the
	// same bit in a sector node's Channel.
	constexpr int LoopFlag = 0x100;
	constexpr int AreaFlag = 0x80;

	// Gives a reference, so that linking and unlinking can assign the level's head through it.
	DSeqNode *&ListHead(FLevelLocals *level)
	{
		return reinterpret_cast<DSeqNode *&>(level->SequenceListHead);
	}

	// The levels whose lists the collector walks from: each joins with its first node and leaves
	// as its nodes are cleared with it, so a list is kept alive in every program that makes one.
	std::vector<FLevelLocals *> LevelsWithNodes;

	void MarkSequenceLists()
	{
		// Marking the head is enough: the other nodes are reached through the Next pointers
		// declared to the collector above.
		for (FLevelLocals *level : LevelsWithNodes)
			GC::Mark(level->SequenceListHead);
	}

	void KeepListOf(FLevelLocals *level)
	{
		if (std::find(LevelsWithNodes.begin(), LevelsWithNodes.end(), level) != LevelsWithNodes.end()) return;
		LevelsWithNodes.push_back(level);
		GC::AddMarkerFunc(MarkSequenceLists);
	}

	// A pointer to a node being destroyed is forgotten rather than followed.
	DSeqNode *Live(DSeqNode *&node)
	{
		if (node != nullptr && node->IsDestroyed()) node = nullptr;
		return node;
	}

	float Clamp01(float v)
	{
		return v < 0.f ? 0.f : v > 1.f ? 1.f : v;
	}

	// Where a choice block leads for `mode` from `sequence`, followed until it leads nowhere new.
	// Each step either keeps the index (the end) or moves to a sequence whose first command is
	// another choice; the walk is bounded by the table's size, so a ring of choices ends too.
	int FollowChoices(int sequence, int mode)
	{
		for (unsigned steps = 0; steps <= S_NumSequences(); steps++)
		{
			FSoundSequence *seq = S_GetSequence(sequence);
			// A missing sequence, an empty script or one that starts with another command ends the
			// walk.
			if (sequence <= 0 || seq == nullptr || seq->Script.Size() == 0 ||
			    SndSeqOpcode(seq->Script[0]) != SS_CMD_SELECT)
			{
				return sequence;
			}
			int next = sequence;
			int pairs = SndSeqArgument(seq->Script[0]);
			for (int i = 0; i < pairs && unsigned(2 + i * 2) < seq->Script.Size(); i++)
			{
				// Mode and name alternate after the header: with two pairs, the modes are words 1
				// and 3 and the names words 2 and 4.
				if (int32_t(seq->Script[1 + i * 2]) == mode)
				{
					// A name without a definition gives -1, which the next pass returns as the
					// result.
					next = S_FindSequence(FName(ENamedName(int32_t(seq->Script[2 + i * 2]))));
					break;
				}
			}
			if (next == sequence) return sequence;
			sequence = next;
		}
		return sequence;
	}

	bool ModesSame(int sequence, int a, int b)
	{
		// A sequence that does not exist plays nothing in either mode, so the modes count as the
		// same.
		if (a == b || sequence < 0) return true;
		return FollowChoices(sequence, a) == FollowChoices(sequence, b);
	}

	// The caller sets the source after this returns. That works because linking starts no sound;
	// the first command runs when S_UpdateActiveSequences reaches the node.
	template <class T> T *NewNode(FLevelLocals *level, int sequence, int mode)
	{
		auto *node = new T;
		node->Link(level, sequence, mode);
		return node;
	}

	DSeqSectorNode *FirstSectorNode(Sector *sector, int channel, bool anyChannel)
	{
		if (sector == nullptr || sector->Level == nullptr) return nullptr;
		for (DSeqNode *node = ListHead(sector->Level); node != nullptr; node = node->Next)
		{
			if (node->IsDestroyed() || node->Source() != sector) continue;
			auto *snode = static_cast<DSeqSectorNode *>(node);
			// The low three bits name the channel and the rest are sound flags, so a Channel of
			// 0x102 matches channel 2.
			if (anyChannel || (snode->Channel & 7) == (channel & 7)) return snode;
		}
		return nullptr;
	}

	DSeqSectorNode *StartSector(Sector *sector, int channel, int index, int mode, bool nostop)
	{
		if (sector == nullptr || sector->Level == nullptr) return nullptr;
		if (!nostop)
		{
			// Comes before the check of the new index, so a start with an unknown sequence still
			// stops the old one.
			if (DSeqSectorNode *old = FirstSectorNode(sector, channel, false)) old->StopAndDestroy();
		}
		if (S_GetSequence(index) == nullptr) return nullptr;
		auto *node = NewNode<DSeqSectorNode>(sector->Level, index, mode);
		node->SectorSource = sector;
		node->Channel = channel;
		return node;
	}

	DSeqNode *StartActor(AActor *actor, int index, int mode, bool nostop)
	{
		if (actor == nullptr || actor->Level == nullptr) return nullptr;
		// Ends the actor's nodes through the list walk, before the new node joins and could be
		// caught by it.
		if (!nostop) S_StopSequence(actor->Level, actor);
		if (S_GetSequence(index) == nullptr) return nullptr;
		auto *node = NewNode<DSeqActorNode>(actor->Level, index, mode);
		node->Actor = actor;
		// The collector has to hear of a reference stored in an object it may already have
		// visited. The polyobject and sector sources are plain pointers and need no such call.
		GC::WriteBarrier(node, actor);
		return node;
	}

	DSeqNode *StartPoly(Polyobj *poly, int index, int mode, bool nostop)
	{
		if (poly == nullptr || poly->Level == nullptr) return nullptr;
		if (!nostop) S_StopSequence(poly->Level, poly);
		if (S_GetSequence(index) == nullptr) return nullptr;
		auto *node = NewNode<DSeqPolyNode>(poly->Level, index, mode);
		node->Poly = poly;
		return node;
	}

	// A name text that is not a name yet names no sequence, and is not added to the names.
	int IndexOfText(const char *name)
	{
		if (name == nullptr) return -1;
		FName fname(name, true);
		return fname == NAME_None ? -1 : S_FindSequence(fname);
	}
} // namespace

// ---- the node ----

void DSeqNode::Link(FLevelLocals *level, int sequence, int mode)
{
	Level = level;
	Mode = mode;
	ActivateSequence(sequence);
	// Registers the level before its list gets the node, since the collector finds nodes through
	// the registered levels.
	KeepListOf(level);
	DSeqNode *&head = ListHead(level);
	Next = head;
	if (head != nullptr)
	{
		head->Prev = this;
		GC::WriteBarrier(head, this);
	}
	head = this;
	// The list head now leads to this node, so it is reported to the collector as well.
	GC::WriteBarrier(this);
}

// Also used when a choice block switches scripts, so the target begins at word 0 with full volume
// and the default attenuation, whatever was set before. Mode and Choices stay.
void DSeqNode::ActivateSequence(int sequence)
{
	FSoundSequence *seq = S_GetSequence(sequence);
	Sequence = sequence;
	Cursor = 0;
	StopSound = seq != nullptr ? seq->StopSound : 0;
	CurrentSound = 0;
	WaitTics = 0;
	Volume = 1.f;
	Atten = 1.001f;
}

FName DSeqNode::GetSequenceName() const
{
	FSoundSequence *seq = S_GetSequence(Sequence);
	return seq != nullptr ? seq->SeqName : FName(NAME_None);
}

void DSeqNode::AddChoice(int number, int type)
{
	int index = S_SequenceIndex(number, type);
	// Numbers that name no sequence are dropped here, so they take no share in the random pick.
	if (index >= 0) Choices.Push(index);
}

void DSeqNode::StopAndDestroy()
{
	// The deepest child first; the walk ends with the chain, which only holds live nodes.
	TDynArray<DSeqNode *> chain;
	for (DSeqNode *node = this; node != nullptr; node = Live(node->Child))
	{
		chain.Push(node);
		// Bounds the walk, so a ring of children cannot keep it going.
		if (chain.Size() > 65536) break;
	}
	// Parent and child share a channel, so destroying the parent last lets its stop sound, or its
	// silence, decide what remains there.
	for (unsigned i = chain.Size(); i-- > 0;)
	{
		if (!chain[i]->IsDestroyed()) chain[i]->Destroy();
	}
}

void DSeqNode::OnDestroy()
{
	if (DSeqNode *parent = Live(Parent))
	{
		// Cursor moves just for the child the parent is waiting on. Any other node that names it
		// as parent leaves it alone.
		if (parent->Child == this)
		{
			// The parent goes on past its random-sequence command.
			parent->Cursor++;
			parent->Child = nullptr;
		}
	}
	Parent = nullptr;
	if (Level != nullptr)
	{
		DSeqNode *&head = ListHead(Level);
		if (Prev != nullptr)
		{
			Prev->Next = Next;
			GC::WriteBarrier(Prev, Next);
		}
		else if (head == this)
		{
			// A node with neither a Prev nor the head's place is in no list, and the head stays as
			// it is.
			head = Next;
		}
		if (Next != nullptr)
		{
			Next->Prev = Prev;
			GC::WriteBarrier(Next, Prev);
		}
	}
	// A walk over the list therefore has to read Next before it calls anything that may destroy
	// the node.
	Next = Prev = nullptr;
	Super::OnDestroy();
}

// Runs commands until one returns: `break` goes on within the tic, `return` waits for a later
// call. For "playuntildone, delay 35, restart", the first run starts the sound and stops at word
// 1; once the sound ends, the wait is set with Cursor on word 3, and 35 updates later the branch
// goes back 3 words to 0.
void DSeqNode::RunScript()
{
	FSoundSequence *seq = S_GetSequence(Sequence);
	for (int count = 0;; count++)
	{
		// The count ends scripts that loop without a waiting command, such as a restart with only
		// volume changes before it, which would otherwise never leave this loop.
		if (seq == nullptr || Cursor >= seq->Script.Size() || count >= MaxSequenceCommandsPerTic)
		{
			Printf("Corrupted sound sequence: %s\n", seq != nullptr ? seq->SeqName.GetChars() : "");
			Destroy();
			return;
		}
		TDynArray<uint32_t> &script = seq->Script;
		uint32_t word = script[Cursor];
		int arg = SndSeqArgument(word);
		// The extra word of a two-word command, none past the script's end.
		auto extra = [&]() -> uint32_t { return Cursor + 1 < script.Size() ? script[Cursor + 1] : 0u; };
		switch (SndSeqOpcode(word))
		{
		case SS_CMD_NONE:
			Cursor++;
			break;
		case SS_CMD_PLAY:
			// A sound of this node that still plays is not cut: the command is passed over and
			// CurrentSound keeps the old sound, so a following wait is for that one.
			if (!IsPlaying())
			{
				CurrentSound = arg;
				MakeSound(0, arg);
			}
			Cursor++;
			break;
		case SS_CMD_WAITUNTILDONE:
			if (IsPlaying()) return;
			CurrentSound = 0;
			Cursor++;
			break;
		case SS_CMD_PLAYREPEAT:
			if (!IsPlaying())
			{
				CurrentSound = arg;
				MakeSound(LoopFlag, arg);
			}
			// Cursor stays, so each later run checks again and restarts the sound if it has
			// stopped. Nothing after this command runs.
			return;
		case SS_CMD_PLAYLOOP:
			CurrentSound = arg;
			MakeSound(0, arg);
			// Cursor stays here as well, so with 20 in the second word the sound starts anew every
			// 20 tics.
			WaitTics = int32_t(extra());
			return;
		case SS_CMD_DELAY:
			// Forgetting the sound makes IsPlaying false, so the next play command starts its
			// sound even if the channel is still busy.
			CurrentSound = 0;
			WaitTics = arg;
			Cursor++;
			return;
		case SS_CMD_DELAYRAND:
		{
			uint32_t range = extra();
			WaitTics = arg;
			// Added in 32 unsigned bits: a range near 2^32 from the ends of the int range would
			// overflow a signed sum, and the wrapped sum is the signed one wherever that is defined.
			if (range != 0) WaitTics = int32_t(uint32_t(WaitTics) + pr_sndseq.GenRand32() % range);
			CurrentSound = 0;
			// Steps over the range word, which would otherwise be run as a command.
			Cursor += 2;
			return;
		}
		case SS_CMD_VOLUME:
			Volume = float(arg / 65536.0);
			Cursor++;
			break;
		case SS_CMD_VOLUMEREL:
			// The sum is not limited here but in MakeSound, so a volume may pass 1 and come back
			// down by later changes. It reaches the sound service with the next sound started.
			Volume += float(arg / 65536.0);
			Cursor++;
			break;
		case SS_CMD_VOLUMERAND:
		{
			// A range of nothing adds nothing, and draws nothing.
			uint32_t range = extra();
			Volume = float(arg / 65536.0);
			if (range != 0) Volume += float(double((pr_sndseq.GenRand32() & 255) % range) / 255.0);
			Cursor += 2;
			break;
		}
		case SS_CMD_STOPSOUND:
			// The node stays alive and idle on this word; its OnDestroy does the stopping.
			return;
		case SS_CMD_ATTENUATION:
			Atten = float(arg / 65536.0);
			Cursor++;
			break;
		case SS_CMD_RANDOMSEQUENCE:
		{
			if (Choices.Size() == 0)
			{
				Cursor++;
				break;
			}
			// While the child lives the parent waits on this word. The child's OnDestroy clears
			// Child and moves Cursor on.
			if (Live(Child) != nullptr) return;
			int pick = Choices[(pr_sndseq.GenRand32() & 255) % Choices.Size()];
			DSeqNode *child = SpawnChild(pick);
			if (child == nullptr || child->IsDestroyed())
			{
				// No child will end and move Cursor, so it is moved here; otherwise the same pick
				// would be tried without a wait.
				Child = nullptr;
				Cursor++;
				break;
			}
			Child = child;
			GC::WriteBarrier(this, child);
			child->Parent = this;
			GC::WriteBarrier(child, this);
			// The child begins with the parent's present volume and attenuation instead of the
			// defaults from ActivateSequence.
			child->Volume = Volume;
			child->Atten = Atten;
			return;
		}
		case SS_CMD_BRANCH:
			// A distance greater than Cursor would wrap the unsigned subtraction.
			if (arg < 0 || uint32_t(arg) > Cursor)
			{
				Cursor = uint32_t(script.Size()); // reported as corrupt on the next pass
				break;
			}
			Cursor -= uint32_t(arg);
			break;
		case SS_CMD_LAST2NOP:
			// The wait before this runs once for every node, until the definitions are read again.
			if (Cursor > 0) script[Cursor - 1] = 0;
			// Both words now read as SS_CMD_NONE, in the definition that all nodes of this
			// sequence share.
			script[Cursor] = 0;
			Cursor++;
			break;
		case SS_CMD_SELECT:
		{
			int pairs = arg;
			int found = -1;
			for (int i = 0; i < pairs && Cursor + 2 + i * 2 < script.Size(); i++)
			{
				if (int32_t(script[Cursor + 1 + i * 2]) == Mode)
				{
					found = S_FindSequence(FName(ENamedName(int32_t(script[Cursor + 2 + i * 2]))));
					// A pair whose name has no sequence is passed over, and a later pair with the
					// same mode can still match.
					if (found >= 0) break;
				}
			}
			if (found >= 0)
			{
				ActivateSequence(found);
				// The loop's local pointer must follow the switch, or word 0 would be read from
				// the old script.
				seq = S_GetSequence(Sequence);
				break;
			}
			// Without a match the header and its pairs are stepped over: three pairs from word 0
			// lead to word 7.
			Cursor += 1 + uint32_t(std::max(pairs, 0)) * 2;
			break;
		}
		case SS_CMD_END:
			// Reaching the end counts as a stop like any other: unless StopSound is -1, OnDestroy
			// silences the channel even if the last sound has not finished.
			Destroy();
			return;
		default:
			Printf("Corrupted sound sequence: %s\n", seq->SeqName.GetChars());
			Destroy();
			return;
		}
	}
}

// Scripts and choices are saved by name, since an index depends on the order in which definitions
// were read. StopSound is not saved but taken from the definition found on loading.
void DSeqNode::Serialize(FSerializer &arc)
{
	Super::Serialize(arc);
	int32_t offset = int32_t(Cursor);
	arc("seqoffset", offset)("delaytics", WaitTics)("volume", Volume)("atten", Atten)("modelnum", Mode);
	arc("next", Next)("prev", Prev)("childseqnode", Child)("parentseqnode", Parent);
	FSoundIndex id(CurrentSound);
	arc("id", id);
	FName seqname = GetSequenceName();
	arc("seqname", seqname);
	int32_t numchoices = int32_t(Choices.Size());
	arc("numchoices", numchoices);
	arc.SerializeLevel("level", Level);
	if (arc.isWriting())
	{
		if (Choices.Size() > 0 && arc.BeginArray("choices"))
		{
			for (int32_t choice : Choices)
			{
				FName name = NAME_None;
				if (FSoundSequence *seq = S_GetSequence(choice)) name = seq->SeqName;
				arc(nullptr, name);
			}
			arc.EndArray();
		}
		return;
	}
	int index = S_FindSequence(seqname);
	if (index < 0) ThrowRecoverableError("Unknown sound sequence '%s'\n", seqname.GetChars());
	FSoundSequence *seq = S_GetSequence(index);
	// A cursor outside its script would run on whatever the words past it are.
	if (offset < 0 || uint32_t(offset) >= seq->Script.Size())
		ThrowRecoverableError("Sound sequence '%s' has no word %d\n", seqname.GetChars(), offset);
	// Checked before Resize, so that a damaged count cannot ask for a huge array.
	if (numchoices < 0 || numchoices > 65536)
		ThrowRecoverableError("Sound sequence '%s' has %d choices\n", seqname.GetChars(), numchoices);
	Sequence = index;
	StopSound = seq->StopSound;
	Cursor = uint32_t(offset);
	CurrentSound = id.index();
	Choices.Resize(unsigned(numchoices));
	// Entries the saved array does not cover stay -1. Like a name no longer defined, such a choice
	// spawns no child when picked.
	for (unsigned i = 0; i < Choices.Size(); i++)
		Choices[i] = -1;
	if (Choices.Size() > 0 && arc.BeginArray("choices"))
	{
		unsigned n = std::min(arc.ArraySize(), Choices.Size());
		for (unsigned i = 0; i < n; i++)
		{
			FName name = NAME_None;
			arc(nullptr, name);
			Choices[i] = S_FindSequence(name);
		}
		arc.EndArray();
	}
}

// ---- the three kinds ----

void *DSeqActorNode::Source()
{
	// An actor that is being destroyed is forgotten, so the node no longer matches it as a source
	// or plays on it.
	if (Actor != nullptr && Actor->IsDestroyed()) Actor = nullptr;
	return Actor;
}

void DSeqActorNode::MakeSound(int flags, int soundid)
{
	if (Actor != nullptr && Actor->IsDestroyed()) Actor = nullptr;
	SoundService->StartActorSound(Actor, ActorChannel, flags, soundid, Clamp01(Volume), Atten, 0, 0);
}

bool DSeqActorNode::IsPlaying()
{
	// After a delay the node waits for no sound: what the channel still plays is not its own to
	// wait for (the actor query takes no sound as any sound).
	return CurrentSound > 0 && Source() != nullptr &&
	       SoundService->IsActorPlayingSound(Actor, ActorChannel, CurrentSound);
}

DSeqNode *DSeqActorNode::SpawnChild(int sequence)
{
	if (S_GetSequence(sequence) == nullptr || Source() == nullptr) return nullptr;
	// The last argument keeps StartActor from stopping the actor's nodes, which would destroy the
	// parent that is asking.
	return StartActor(Actor, sequence, Mode, true);
}

void DSeqActorNode::OnDestroy()
{
	// -1 leaves the channel playing, 0 silences it, and a positive StopSound is played in place of
	// what was cut. This needs the source, so it precedes the base class's part.
	if (StopSound != -1 && Source() != nullptr)
	{
		SoundService->StopActorSound(Actor, ActorChannel);
		if (StopSound > 0) MakeSound(0, StopSound);
	}
	Super::OnDestroy();
}

void DSeqActorNode::Serialize(FSerializer &arc)
{
	Super::Serialize(arc);
	arc("actor", Actor);
	if (arc.isReading() && Level == nullptr && Actor != nullptr) Level = Actor->Level;
	// A loaded node gets its list pointers from the save and does not go through Link, so its
	// level is registered here.
	if (arc.isReading() && Level != nullptr) KeepListOf(Level);
}

void DSeqPolyNode::MakeSound(int flags, int soundid)
{
	SoundService->StartPolyobjSound(Poly, ActorChannel, flags, soundid, Clamp01(Volume), Atten);
}

bool DSeqPolyNode::IsPlaying()
{
	return CurrentSound > 0 && Poly != nullptr && SoundService->IsPolyobjPlayingSomething(Poly, CurrentSound);
}

DSeqNode *DSeqPolyNode::SpawnChild(int sequence)
{
	if (S_GetSequence(sequence) == nullptr) return nullptr;
	// As with actors, starting without a stop keeps the parent alive.
	return StartPoly(Poly, sequence, Mode, true);
}

void DSeqPolyNode::OnDestroy()
{
	if (StopSound != -1 && Poly != nullptr)
	{
		SoundService->StopPolyobjSound(Poly, ActorChannel);
		if (StopSound > 0) MakeSound(0, StopSound);
	}
	Super::OnDestroy();
}

void DSeqPolyNode::Serialize(FSerializer &arc)
{
	Super::Serialize(arc);
	SerializePointer(arc, "poly", ELevelPointerKind::Polyobj, Poly);
	// Has to come before the Level fallback, which reads through Poly.
	if (arc.isReading() && Poly == nullptr) ThrowRecoverableError("A sound sequence lost its polyobject\n");
	if (arc.isReading() && Level == nullptr) Level = Poly->Level;
	if (arc.isReading() && Level != nullptr) KeepListOf(Level);
}

void DSeqSectorNode::MakeSound(int flags, int soundid)
{
	// Channel is split into its number and its flags: 0x102 plays on channel 2 with 0x100 and
	// AreaFlag added to the caller's flags.
	SoundService->StartSectorSound(SectorSource, Channel & 7, (Channel & ~7) | flags | AreaFlag, soundid,
	                               Clamp01(Volume), Atten);
}

bool DSeqSectorNode::IsPlaying()
{
	return CurrentSound > 0 && SectorSource != nullptr &&
	       SoundService->IsSectorPlayingSomething(SectorSource, CurrentSound);
}

DSeqNode *DSeqSectorNode::SpawnChild(int sequence)
{
	if (S_GetSequence(sequence) == nullptr) return nullptr;
	// Passes the whole Channel on, flags included, so the child sounds on the parent's channel.
	return StartSector(SectorSource, Channel, sequence, Mode, true);
}

void DSeqSectorNode::OnDestroy()
{
	if (StopSound != -1 && SectorSource != nullptr)
	{
		SoundService->StopSectorSound(SectorSource, Channel & 7);
		if (StopSound > 0) MakeSound(0, StopSound);
	}
	Super::OnDestroy();
}

void DSeqSectorNode::Serialize(FSerializer &arc)
{
	Super::Serialize(arc);
	SerializePointer(arc, "sector", ELevelPointerKind::Sector, SectorSource);
	arc("channel", Channel);
	if (arc.isReading() && SectorSource == nullptr)
		ThrowRecoverableError("A sound sequence lost its sector\n");
	if (arc.isReading() && Level == nullptr) Level = SectorSource->Level;
	if (arc.isReading() && Level != nullptr) KeepListOf(Level);
}

// ---- starting and stopping ----

DSeqSectorNode *S_StartSectorSequence(Sector *sector, int channel, int number, int type, int mode,
                                      bool nostop)
{
	return StartSector(sector, channel, S_SequenceIndex(number, type), mode, nostop);
}

DSeqSectorNode *S_StartSectorSequenceByName(Sector *sector, int channel, const char *name, int mode)
{
	return StartSector(sector, channel, IndexOfText(name), mode, false);
}

DSeqSectorNode *S_StartSectorSequenceByFName(Sector *sector, int channel, FName name, int mode)
{
	return StartSector(sector, channel, S_FindSequence(name), mode, false);
}

DSeqNode *S_GetSectorSequence(Sector *sector, int channel)
{
	return FirstSectorNode(sector, channel, false);
}

void S_StopSectorSequence(Sector *sector, int channel)
{
	if (DSeqSectorNode *node = FirstSectorNode(sector, channel, false)) node->StopAndDestroy();
}

bool S_IsSectorSequenceLooping(Sector *sector)
{
	// Looks at one node alone: the sector's newest, on whatever channel it is.
	DSeqSectorNode *node = FirstSectorNode(sector, 0, true);
	return node != nullptr && (node->Channel & LoopFlag);
}

DSeqNode *S_StartActorSequence(AActor *actor, int number, int type, int mode, bool nostop)
{
	return StartActor(actor, S_SequenceIndex(number, type), mode, nostop);
}

DSeqNode *S_StartActorSequenceByName(AActor *actor, const char *name, int mode)
{
	return StartActor(actor, IndexOfText(name), mode, false);
}

DSeqNode *S_StartActorSequenceByFName(AActor *actor, FName name, int mode)
{
	return StartActor(actor, S_FindSequence(name), mode, false);
}

void S_StopActorSequence(AActor *actor)
{
	if (actor != nullptr) S_StopSequence(actor->Level, actor);
}

DSeqNode *S_StartPolyobjectSequence(Polyobj *poly, int number, int type, int mode, bool nostop)
{
	return StartPoly(poly, S_SequenceIndex(number, type), mode, nostop);
}

DSeqNode *S_StartPolyobjectSequenceByName(Polyobj *poly, const char *name, int mode)
{
	return StartPoly(poly, IndexOfText(name), mode, false);
}

void S_StopPolyobjectSequence(Polyobj *poly)
{
	if (poly != nullptr) S_StopSequence(poly->Level, poly);
}

void S_StartMoverSequence(Sector *sector, int channel, const char *fallback)
{
	if (sector == nullptr || (sector->Flags & SECF_SILENTMOVE)) return;
	// The sector's number comes first, then its name, then the mover's fallback. A number that
	// names no sequence starts nothing and does not fall through to the name.
	if (sector->seqType >= 0)
		S_StartSectorSequence(sector, channel, sector->seqType, SEQ_PLATFORM, 0);
	else if (sector->SeqName != NAME_None)
		S_StartSectorSequenceByFName(sector, channel, sector->SeqName, 0);
	else
		S_StartSectorSequenceByName(sector, channel, fallback, 0);
}

void S_StopSequence(FLevelLocals *level, const void *source)
{
	if (level == nullptr || source == nullptr) return;
	for (DSeqNode *node = ListHead(level); node != nullptr;)
	{
		// Read first, because stopping the node clears its Next.
		DSeqNode *next = node->Next;
		if (!node->IsDestroyed() && node->Source() == source) node->StopAndDestroy();
		node = next;
	}
}

// ---- the level's nodes ----

DSeqNode *S_FirstSequenceNode(FLevelLocals *level)
{
	return level != nullptr ? ListHead(level) : nullptr;
}

void S_UpdateActiveSequences(FLevelLocals *level)
{
	if (level == nullptr) return;
	// A node spawned this tic joins at the head and waits for the next tic; a destroyed node
	// keeps its memory until the collector's next pass, so its `Next` may still be followed.
	for (DSeqNode *node = ListHead(level); node != nullptr;)
	{
		DSeqNode *next = node->Next;
		if (!node->IsDestroyed())
		{
			// A wait of 0 and a wait of 1 both end at the next update, since the count drops
			// before it is tested.
			if (node->WaitTics > 0) --node->WaitTics;
			if (node->WaitTics <= 0) node->RunScript();
		}
		node = next;
	}
}

void S_ClearLevelSequences(FLevelLocals *level)
{
	if (level == nullptr) return;
	while (DSeqNode *node = ListHead(level))
	{
		// Keeps OnDestroy from starting a stop sound on a level that is going away, and overrides
		// -1 so that the channel is silenced.
		node->StopSound = 0;
		node->Destroy();
		// Destroy unlinks the head; a head that did not move is taken off by hand.
		if (ListHead(level) == node) ListHead(level) = node->Next;
	}
	// The collector's marker must not read the head of a level that no longer exists.
	std::erase(LevelsWithNodes, level);
}

// ---- questions about definitions ----

bool S_AreModesSame(FName name, int a, int b)
{
	return ModesSame(S_FindSequence(name), a, b);
}

bool S_AreModesSameID(int number, int type, int a, int b)
{
	return ModesSame(S_SequenceIndex(number, type), a, b);
}

void S_MarkPrecacheSequenceSounds(int number, int type)
{
	FSoundSequence *seq = S_GetSequence(S_SequenceIndex(number, type));
	if (seq == nullptr) return;
	if (seq->StopSound > 0) SoundService->MarkSoundUsed(seq->StopSound);
	for (unsigned i = 0; i < seq->Script.Size(); i++)
	{
		uint32_t word = seq->Script[i];
		switch (SndSeqOpcode(word))
		{
		case SS_CMD_PLAY:
		case SS_CMD_PLAYREPEAT:
			SoundService->MarkSoundUsed(SndSeqArgument(word));
			break;
		case SS_CMD_PLAYLOOP:
			SoundService->MarkSoundUsed(SndSeqArgument(word));
			// The second word is data. A count of 257 has low byte 1 and would be taken for a play
			// command of sound 1.
			i++;
			break;
		case SS_CMD_DELAYRAND:
		case SS_CMD_VOLUMERAND:
			i++;
			break;
		case SS_CMD_SELECT:
			// Steps over the pairs, whose modes and name indexes could pass for commands too.
			i += unsigned(std::max(SndSeqArgument(word), 0)) * 2;
			break;
		case SS_CMD_END:
			return;
		default:
			break;
		}
	}
}

// Freeing a level ends its nodes with it.
static const bool ClearSequencesHookInstalled = []
{
	// The initialiser of a static sets the hook, so no start-up code has to call for it.
	ClearLevelSequencesHook = S_ClearLevelSequences;
	return true;
}();
