// The sound engine's table, the loading of sound data into the back end and the start of a
// sound: aliases and random choices resolved, limits and priority applied, the rolloff chosen
// and a voice asked of the back end. What happens to channels afterwards is soundchannels.cpp.
#include "framework/sound/soundengine.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "framework/sound/soundrenderer.h"
#include "framework/console/cvars.h"
#include "framework/utility/random.h"
#include "framework/utility/printf.h"

// Keeps a table of sound entries addressed by index, with 0 standing for no sound, and turns a
// start request into a playing channel. An entry's Link either aliases another entry or, when
// IsChoiceHeader is set, indexes ChoiceLists. StartSound follows links down to an entry without
// one, whose data LoadSound fetches on demand. Channel records sit in a playing or a free list,
// both intrusive. HashSounds has to run after the table is filled, because the fast lookups read
// the maps it builds.
SoundEngine *TheSoundEngine;

CVAR(Bool, snd_enabled, true, CVF_Archive | CVF_GlobalConfig, "enables/disables sound effects");
// Matters just for sounds with a PitchMask and no PitchMin; a requested pitch or a
// PitchMin/PitchMax range applies regardless.
CVAR(Bool, snd_pitched, false, CVF_Archive, "enables random pitch variation");
static FNamedRNG pr_soundpitch("SoundPitch");

bool S_SoundEnabled()
{
	return *snd_enabled && !nosound && !nosfx;
}

SoundEngine::~SoundEngine()
{
	StopAllChannels();
	while (PlayingChannels != nullptr)
	{
		FSoundChannel *chan = PlayingChannels;
		// For the first record PrevLink is the address of PlayingChannels itself, so unlinking
		// moves the list head on and the loop ends.
		UnlinkChannel(chan);
		delete chan;
	}
	while (FreeChannels != nullptr)
	{
		FSoundChannel *chan = FreeChannels;
		FreeChannels = chan->Next;
		delete chan;
	}
}

// ---- table ----

int SoundEngine::AddSoundLump(const char *logicalname, int lump, int pitchmask, int resid, int nearlimit)
{
	// The reference is taken after the push, since growing the array can move it. For the same
	// reason, pointers to entries should not be kept across an add.
	FSoundInfo &sfx = SoundTable[SoundTable.Push(FSoundInfo())];
	sfx.Name = FName(logicalname);
	sfx.LumpNum = lump;
	sfx.PitchMask = uint8_t(pitchmask);
	sfx.ResourceId = resid;
	sfx.NearLimit = int16_t(nearlimit);
	sfx.Tentative = false;
	return int(SoundTable.Size() - 1);
}

// Sees the table as of the last HashSounds; entries added since then are found by FindSoundNoHash.
int SoundEngine::FindSound(const char *name) const
{
	if (name == nullptr) return 0;
	FName fn(name, true);
	if (fn.GetIndex() == 0) return 0;
	auto it = NameIndex.find(fn.GetIndex());
	return it == NameIndex.end() ? 0 : it->second;
}

int SoundEngine::FindSoundNoHash(const char *name) const
{
	if (name == nullptr) return 0;
	FName fn(name, true);
	if (fn.GetIndex() == 0) return 0;
	for (unsigned i = 1; i < SoundTable.Size(); i++)
	{
		if (SoundTable[i].Name == fn) return int(i);
	}
	return 0;
}

int SoundEngine::FindSoundByResID(int resid) const
{
	auto it = ResIdIndex.find(resid);
	return it == ResIdIndex.end() ? 0 : it->second;
}

int SoundEngine::FindSoundByResIDNoHash(int resid) const
{
	for (unsigned i = 1; i < SoundTable.Size(); i++)
	{
		if (SoundTable[i].ResourceId == resid) return int(i);
	}
	return 0;
}

int SoundEngine::FindSoundByLump(int lump) const
{
	// Entries without a lump hold -1, so searching for it would match the first placeholder.
	if (lump == -1) return 0;
	for (unsigned i = 1; i < SoundTable.Size(); i++)
	{
		if (SoundTable[i].LumpNum == lump) return int(i);
	}
	return 0;
}

// Hands out an index for a name that has no sound yet. The scan without the map matters: two calls
// in a row for a new name must give the same index, and the first call's entry is not hashed yet.
// StartSound refuses the entry while Tentative is set.
int SoundEngine::FindSoundTentative(const char *name, int nearlimit)
{
	int id = FindSoundNoHash(name);
	if (id == 0)
	{
		id = AddSoundLump(name, -1, 0, -1, nearlimit);
		SoundTable[id].Tentative = true;
	}
	return id;
}

void SoundEngine::HashSounds()
{
	SoundTable.ShrinkToFit();
	NameIndex.clear();
	ResIdIndex.clear();
	for (unsigned i = 1; i < SoundTable.Size(); i++)
	{
		// On a duplicate name the later entry overwrites the earlier one, so FindSound gives the
		// highest index while FindSoundNoHash gives the lowest.
		NameIndex[SoundTable[i].Name.GetIndex()] = int(i);
		if (SoundTable[i].ResourceId != -1) ResIdIndex[SoundTable[i].ResourceId] = int(i);
	}
}

// From here on the owner's Link is an index into ChoiceLists, not SoundTable, so code must test
// IsChoiceHeader before using Link. The negative NearLimit tells StartSound to take limit and
// pitch range from the member that gets picked.
void SoundEngine::AddChoiceList(int owner, TDynArray<int32_t> &&choices)
{
	FSoundChoiceList list;
	list.Choices = std::move(choices);
	list.Owner = owner;
	SoundTable[owner].Link = int32_t(ChoiceLists.Push(std::move(list)));
	SoundTable[owner].IsChoiceHeader = true;
	SoundTable[owner].NearLimit = -1;
}

void SoundEngine::UnloadAllSounds()
{
	// Channels stop first, because their voices play from the data released below and their ids
	// refer to the table being cleared.
	StopAllChannels();
	for (auto &sfx : SoundTable)
		UnloadSound(&sfx);
	SoundTable.Clear();
	ChoiceLists.Clear();
	NameIndex.clear();
	ResIdIndex.clear();
}

// ---- loading ----

static bool IsDoomSoundFormat(const uint8_t *data, size_t size)
{
	if (size < 8 || data[0] != 3 || data[1] != 0) return false;
	uint32_t count = data[4] | (data[5] << 8) | (data[6] << 16) | (uint32_t(data[7]) << 24);
	// The 8 header bytes and the samples must fit in the lump: with size 108 a count of 100 passes
	// (100 < 101) and 101 does not. The size test above keeps the subtraction from wrapping.
	return count < size - 7;
}

// Formats are tried from the most specific: a recognised signature wins over LoadRaw, and LoadRaw
// over the header guess, so raw bytes that happen to look like a header still play as raw.
// Whatever matches nothing goes to the back end to identify.
FSoundInfo *SoundEngine::LoadSoundFromData(FSoundInfo *sfx, TDynArray<uint8_t> &data)
{
	uint8_t *bytes = data.Data();
	size_t size = data.Size();
	if (size > 8)
	{
		if (size > 19 && memcmp(bytes, "Creative Voice File", 19) == 0)
		{
			sfx->Data = SoundBackEnd->LoadSoundVoc(bytes, int(size));
		}
		else if (sfx->LoadRaw)
		{
			sfx->Data = SoundBackEnd->LoadSoundRaw(bytes, int(size), sfx->RawRate, 1, 8, sfx->LoopStart, -1);
		}
		else if (IsDoomSoundFormat(bytes, size))
		{
			// Little-endian rate: bytes 17 and 43 give 17 + 43 * 256 = 11025.
			int rate = bytes[2] | (bytes[3] << 8);
			if (rate == 0) rate = 11025;
			int count = int(bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | (uint32_t(bytes[7]) << 24));
			// Playback starts behind the header and covers count bytes, so padding at the end of
			// the lump is not heard.
			sfx->Data = SoundBackEnd->LoadSoundRaw(bytes + 8, count, rate, 1, 8, sfx->LoopStart, -1);
		}
		else
		{
			sfx->Data = SoundBackEnd->LoadSound(bytes, int(size), sfx->LoopStart, sfx->LoopEnd);
		}
	}
	// Dropping the lump number marks the failure: LoadSound then returns at once instead of
	// reading the lump again, and StartSound refuses the sound.
	if (sfx->Data == nullptr) sfx->LumpNum = -1;
	return sfx;
}

// Returns the entry that holds the data, which may differ from the one passed in, so callers must
// use the result. Without a usable back end the entry comes back unchanged.
FSoundInfo *SoundEngine::LoadSound(FSoundInfo *sfx)
{
	if (SoundBackEnd == nullptr || SoundBackEnd->IsNull()) return sfx;
	while (sfx->Data == nullptr)
	{
		if (sfx->LumpNum == -1) return sfx;
		ptrdiff_t id = sfx - SoundTable.Data();
		for (unsigned i = 1; i < SoundTable.Size(); i++)
		{
			FSoundInfo &other = SoundTable[i];
			// Sharing needs an entry that owns loaded data from the same lump. Entries with a Link
			// are passed over, so a new link points straight at the owner.
			if (&other == sfx || other.Data == nullptr || other.Link != -1 || other.LumpNum != sfx->LumpNum)
			{
				continue;
			}
			// The rate is given at load time for raw data, so the same bytes at another rate need
			// their own buffer.
			if (sfx->LoadRaw && other.RawRate != sfx->RawRate) continue;
			DebugPrintf(3, "Linked %s to %s (%d)\n", sfx->Name.GetChars(), other.Name.GetChars(), int(i));
			sfx->Link = int32_t(i);
			// Later starts follow the new link and take the first rolloff that is set; fixing the
			// default here keeps this sound from picking up the other one's rolloff.
			if (!sfx->Rolloff.IsSet()) sfx->Rolloff = DefaultRolloff;
			return &other;
		}
		DebugPrintf(3, "Loading sound \"%s\" (%td)\n", sfx->Name.GetChars(), id);
		TDynArray<uint8_t> data = ReadSound(sfx->LumpNum);
		LoadSoundFromData(sfx, data);
		return sfx;
	}
	return sfx;
}

void SoundEngine::CacheSound(FSoundInfo *sfx)
{
	if (SoundBackEnd == nullptr || sfx->Tentative) return;
	// Follows the links iteratively; a walk longer than the table is a loop and stops.
	for (unsigned steps = 0; steps <= SoundTable.Size(); steps++)
	{
		if (sfx->IsChoiceHeader)
		{
			if (unsigned(sfx->Link) >= ChoiceLists.Size()) return;
			// A list may hold other lists; lists that hold each other would never end.
			if (ChoicesBeingCached > MaxNestedChoices) return;
			// The destructor lowers the depth on every way out of this block, so the counter
			// returns to its earlier value.
			struct FNesting
			{
				unsigned &Depth;
				~FNesting() { Depth--; }
			} nesting{++ChoicesBeingCached};
			for (int32_t member : ChoiceLists[sfx->Link].Choices)
			{
				if (unsigned(member) >= SoundTable.Size()) continue;
				FSoundInfo *m = &SoundTable[member];
				m->Used = true;
				CacheSound(m);
			}
			return;
		}
		if (sfx->Link == -1 || !IsValidSoundId(sfx->Link)) break;
		FSoundInfo *next = &SoundTable[sfx->Link];
		if (next->Tentative || !next->CanPlay()) break;
		sfx = next;
	}
	LoadSound(sfx);
	sfx->Used = true;
}

void SoundEngine::MarkUsed(int id)
{
	if (IsValidSoundId(id) && !SoundTable[id].Tentative && SoundTable[id].CanPlay())
		SoundTable[id].Used = true;
}

// Works as mark and sweep. Caching has to finish before the sweep, because CacheSound marks
// further entries, such as choice members and alias targets, that the sweep would otherwise
// unload.
void SoundEngine::CacheMarkedSounds()
{
	// What is playing counts as used, so its data is not released under a running voice.
	for (FSoundChannel *chan = PlayingChannels; chan != nullptr; chan = chan->Next)
		MarkUsed(chan->SoundId);
	for (unsigned i = 1; i < SoundTable.Size(); i++)
	{
		if (SoundTable[i].Used) CacheSound(&SoundTable[i]);
	}
	for (unsigned i = 1; i < SoundTable.Size(); i++)
	{
		if (!SoundTable[i].Used && SoundTable[i].Link == -1) UnloadSound(&SoundTable[i]);
	}
}

void SoundEngine::UnloadSound(FSoundInfo *sfx)
{
	if (sfx->Data != nullptr)
	{
		if (SoundBackEnd != nullptr) SoundBackEnd->UnloadSound(sfx->Data);
		DebugPrintf(3, "Unloaded sound \"%s\" (%td)\n", sfx->Name.GetChars(), sfx - SoundTable.Data());
	}
	// LumpNum stays, so LoadSound can read the data again when the sound is next needed.
	sfx->Data = nullptr;
}

void SoundEngine::UnloadAllSoundData()
{
	for (auto &sfx : SoundTable)
		UnloadSound(&sfx);
}

// Length in milliseconds, loading data where needed. A choice list reports its longest member, as
// the pick is made only at the start: members of 400, 900 and 650 give 900.
unsigned SoundEngine::GetSoundLength(int id)
{
	// Walks choice lists without recursion: a list reaching itself cannot hang.
	if (!IsValidSoundId(id) || SoundBackEnd == nullptr) return 0;
	FSoundInfo *sfx = &SoundTable[id];
	if (sfx->Tentative || !sfx->CanPlay()) return 0;
	if (sfx->IsChoiceHeader)
	{
		unsigned longest = 0;
		TDynArray<int32_t> pending;
		TDynArray<bool> seen;
		seen.Resize(SoundTable.Size());
		for (auto &b : seen)
			b = false;
		pending.Push(id);
		seen[id] = true;
		while (!pending.IsEmpty())
		{
			int32_t cur;
			pending.Pop(cur);
			FSoundInfo *c = &SoundTable[cur];
			if (c->IsChoiceHeader)
			{
				if (unsigned(c->Link) >= ChoiceLists.Size()) continue;
				for (int32_t m : ChoiceLists[c->Link].Choices)
				{
					if (!IsValidSoundId(m) || seen[m]) continue;
					seen[m] = true;
					pending.Push(m);
				}
				continue;
			}
			FSoundInfo *t = c;
			// Reached only for entries that are not headers, so Link is a table index here.
			if (c->Link != -1 && IsValidSoundId(c->Link)) t = &SoundTable[c->Link];
			FSoundInfo *data = LoadSound(t);
			unsigned len = data->Data ? SoundBackEnd->GetMSLength(data->Data) : 0;
			if (len > longest) longest = len;
		}
		return longest;
	}
	if (sfx->Link != -1 && IsValidSoundId(sfx->Link)) sfx = &SoundTable[sfx->Link];
	FSoundInfo *data = LoadSound(sfx);
	return SoundBackEnd->GetMSLength(data->Data);
}

// ---- resolving and rolloff ----

int SoundEngine::PickReplacement(int refid)
{
	// A header whose members are headers is walked again; the table size bounds the walk.
	for (unsigned steps = 0; steps <= SoundTable.Size(); steps++)
	{
		FSoundInfo &sfx = SoundTable[refid];
		if (!sfx.IsChoiceHeader) return refid;
		if (unsigned(sfx.Link) >= ChoiceLists.Size()) return 0;
		auto &list = ChoiceLists[sfx.Link].Choices;
		if (list.IsEmpty()) return 0;
		// The cast keeps the index non-negative: a draw of 17 on a list of 5 picks member 2.
		int pick = list[unsigned(rand()) % list.Size()];
		if (!IsValidSoundId(pick)) return 0;
		refid = pick;
	}
	return 0;
}

// Gives the next entry to try, or an invalid id to refuse the start. A header scales the caller's
// attenuation, and StartSound later multiplies in the final entry's own: 0.5 and 0.8 make 0.4.
int SoundEngine::ResolveSound(const void *, int, int soundid, float &attenuation)
{
	FSoundInfo &sfx = SoundTable[soundid];
	if (sfx.IsChoiceHeader)
	{
		attenuation *= sfx.Attenuation;
		return PickReplacement(soundid);
	}
	return sfx.Link;
}

float SoundEngine::GetRolloff(const FRolloffSettings *rolloff, float distance)
{
	if (rolloff == nullptr) return 0;
	if (distance <= rolloff->MinDistance) return 1;
	// This curve ignores MaxDistance and does not reach zero: with MinDistance 200 and factor 1, a
	// distance of 600 gives 200 / (200 + 400), a third.
	if (rolloff->RolloffType == ROLLOFF_Log)
	{
		return rolloff->MinDistance /
		       (rolloff->MinDistance + rolloff->RolloffFactor * (distance - rolloff->MinDistance));
	}
	if (distance >= rolloff->MaxDistance) return 0;
	// Distance now lies strictly between the two limits, so the divisor is positive and the result
	// is between 0 and 1. From 200 to 1200, a distance of 700 gives 0.5.
	float volume = (rolloff->MaxDistance - distance) / (rolloff->MaxDistance - rolloff->MinDistance);
	if (rolloff->RolloffType == ROLLOFF_Linear) return volume;
	if (rolloff->RolloffType == ROLLOFF_Custom && !RolloffCurve.IsEmpty())
	{
		unsigned n = RolloffCurve.Size();
		unsigned index = unsigned(n * (1 - volume));
		// The index is clamped: a volume just above 0 would reach one past the curve.
		if (index >= n) index = n - 1;
		return RolloffCurve[index] / 127.f;
	}
	// Also the fallback for a custom type without a curve. It bends the linear value downwards,
	// with 0 and 1 kept: 0.5 becomes (3.162 - 1) / 9, about 0.24.
	return (powf(10.f, volume) - 1.f) / 9.f;
}

bool SoundEngine::CheckSoundLimit(FSoundInfo *sfx, const FSoundVector &pos, int nearLimit, float limitRange,
                                  int sourcetype, const void *actor, int channel, float attenuation)
{
	int count = 0;
	int id = int(sfx - SoundTable.Data());
	for (FSoundChannel *chan = PlayingChannels; chan != nullptr && count < nearLimit; chan = chan->Next)
	{
		if (chan->ChanFlags & (CHF_EVICTED | CHF_FORGET)) continue;
		if (chan->SoundId != id) continue;
		if (actor != nullptr && chan->EntChannel == channel && chan->SourceType == sourcetype &&
		    chan->Source == actor)
		{
			return false; // that sound is about to be replaced
		}
		FSoundVector chanorigin, chanvel;
		CalcPosVel(chan->SourceType, chan->Source, &chan->Point, chan->EntChannel, chan->ChanFlags,
		           chan->SoundId, &chanorigin, &chanvel, chan);
		float a = std::min(attenuation, chan->DistanceScale);
		// The range is compared with a squared distance and widens as attenuation falls: 65536
		// means 256 units at 1 and 512 units at 0.25. With no attenuation on either side distance
		// has no meaning, so the channel counts anywhere.
		if (a <= 0 || chanorigin.DistanceSquared(pos) <= limitRange / a) count++;
	}
	return count >= nearLimit;
}

// ---- starting ----

FSoundChannel *SoundEngine::StartSound(int type, const void *source, const FSoundVector *pt, int channel,
                                       uint32_t flags, int soundid, float volume, float attenuation,
                                       const FRolloffSettings *forcedrolloff, float spitch, float startTime)
{
	if (!IsValidSoundId(soundid) || volume <= 0 || nosfx || nosound || !*snd_enabled || StartsBlocked)
	{
		return nullptr;
	}
	FSoundInfo *sfx = &SoundTable[soundid];
	if (sfx->Tentative || !sfx->CanPlay()) return nullptr;

	// Past this line an unattached sound is sure to have a point, which the copy into the channel
	// at the end relies on.
	if (type == SOURCE_Unattached && pt == nullptr) type = SOURCE_None;

	FSoundVector pos, vel;
	CalcPosVel(type, source, pt, channel, int(flags), soundid, &pos, &vel, nullptr);
	if (HasValidatePosVel() && !ValidatePosVel(type, source, pos, vel)) return nullptr;

	// Capped at full volume: a request of 0.9 on a sound of volume 1.5 gives 1.35 and plays at 1.
	volume = std::min(volume * sfx->Volume, 1.f);
	if (volume <= 0) return nullptr;

	int nearLimit = sfx->NearLimit;
	float limitRange = sfx->LimitRange;
	float pitchMin = sfx->PitchMin, pitchMax = sfx->PitchMax;
	const FRolloffSettings *rolloff = &sfx->Rolloff;
	int orgid = soundid;

	// The table size bounds the walk: a loop the definitions missed ends as a refusal.
	unsigned steps = 0;
	// Walks aliases and choice lists to the entry that holds the sound. The requested entry's
	// limit and pitch range win unless its NearLimit is negative, and the first rolloff set along
	// the way is kept.
	while (sfx->Link != -1)
	{
		if (++steps > SoundTable.Size()) return nullptr;
		int newid = ResolveSound(source, type, soundid, attenuation);
		if (!IsValidSoundId(newid) || newid == soundid) return nullptr;
		FSoundInfo *newsfx = &SoundTable[newid];
		if (newsfx->Tentative || !newsfx->CanPlay()) return nullptr;
		if (nearLimit < 0)
		{
			nearLimit = newsfx->NearLimit;
			limitRange = newsfx->LimitRange;
			pitchMin = newsfx->PitchMin;
			pitchMax = newsfx->PitchMax;
		}
		if (!rolloff->IsSet()) rolloff = &newsfx->Rolloff;
		sfx = newsfx;
		soundid = newid;
	}

	attenuation *= sfx->Attenuation;

	if (forcedrolloff != nullptr && forcedrolloff->IsSet())
		rolloff = forcedrolloff;
	else if (!rolloff->IsSet())
		rolloff = &DefaultRolloff;

	if ((sfx->Singular || (flags & CHF_SINGULAR)) && CheckSingular(soundid)) flags |= CHF_EVICTED;

	// Zero turns the limit off for sounds without a source and for the listener's own.
	if (type == SOURCE_None || (source != nullptr && source == Listener.ListenerObject)) nearLimit = 0;
	if (nearLimit > 0 && CheckSoundLimit(sfx, pos, nearLimit, limitRange, type, source, channel, attenuation))
	{
		flags |= CHF_EVICTED;
	}

	// A one-shot over its limit is dropped. A loop goes on as an evicted channel without a voice,
	// so it can be heard later.
	if ((flags & (CHF_EVICTED | CHF_LOOP)) == CHF_EVICTED) return nullptr;

	// Loading waits until the limits have passed, so a refused one-shot costs no read.
	FSoundInfo *datasfx = LoadSound(sfx);
	if (datasfx->LumpNum == -1) return nullptr;

	int basepriority;
	if (type == SOURCE_None)
	{
		basepriority = 80;
		if (source != nullptr && channel == 0) flags |= CHF_OVERLAP;
	}
	else
	{
		basepriority = (source != nullptr && source == Listener.ListenerObject) ? 80 : 0;
		// Channel 0 of a source does not replace: its sounds overlap, whereas on other channels a
		// new sound stops the previous one from the same source.
		if (source != nullptr && channel == 0) flags |= CHF_OVERLAP;
		if (!(flags & CHF_OVERLAP) && !(source == nullptr && channel == 0))
		{
			for (FSoundChannel *chan = PlayingChannels, *next; chan != nullptr; chan = next)
			{
				// Read before the stop, which may take the record out of this list.
				next = chan->Next;
				if (chan->SourceType != type || chan->EntChannel != channel) continue;
				bool same = type == SOURCE_Unattached ? (pt != nullptr && chan->Point == *pt)
				                                      : chan->Source == source;
				if (same) StopChannel(chan);
			}
		}
	}

	// A one-shot begun during a pause would be heard late, so it is refused unless its flags let
	// it run then.
	if (!(flags & (CHF_LOOP | CHF_UI | CHF_NOPAUSE | CHF_WHILE_PAUSED)) && SoundPaused) return nullptr;

	float pitch;
	if (spitch > 0)
		pitch = spitch;
	else if (pitchMin > 0)
	{
		if (pitchMax <= 0 || pitchMax == pitchMin)
			pitch = pitchMin;
		else
			pitch = float(pitchMin + (pitchMax - pitchMin) * (pr_soundpitch.GenRand32() / 4294967296.0));
	}
	else
	{
		pitch = 1;
		if (datasfx->PitchMask != 0 && *snd_pitched)
		{
			int mask = datasfx->PitchMask;
			// Two separate statements fix the order of the draws. Their difference centres the
			// pitch on 1: a mask of 15 spans 113/128 to 143/128.
			int r1 = int(pr_soundpitch.GenRand32() & mask);
			int r2 = int(pr_soundpitch.GenRand32() & mask);
			pitch = (128 + r2 - r1) / 128.f;
		}
	}

	int startflags = 0;
	if (flags & CHF_LOOP) startflags |= SSF_LOOP;
	if (flags & CHF_AREA) startflags |= SSF_AREA;
	if (flags & (CHF_UI | CHF_NOPAUSE)) startflags |= SSF_NOPAUSE;
	if (flags & CHF_UI) startflags |= SSF_NOREVERB;

	// Without attenuation a sound has no falloff and plays unpositioned, even if it has a source.
	bool positioned = type != SOURCE_None && attenuation > 0;
	FSoundChannel *chan = nullptr;
	if (!(flags & CHF_EVICTED))
	{
		float length = SoundBackEnd->GetMSLength(datasfx->Data) / 1000.f;
		float offset;
		// A loop wraps its start time, so 5 seconds into a 2-second sound starts at 1; the length
		// test avoids a division by zero. A one-shot is clamped to its length.
		if (flags & CHF_LOOP)
			offset = length > 0 ? fmodf(startTime, length) : 0;
		else
			offset = startTime < 0 ? 0 : std::min(startTime, length);
		if (positioned)
		{
			chan = SoundBackEnd->StartSound3D(datasfx->Data, &Listener, volume, rolloff, attenuation, pitch,
			                                  basepriority, pos, vel, channel, startflags, nullptr, offset);
		}
		else
		{
			chan = SoundBackEnd->StartSound(datasfx->Data, volume, pitch, startflags, nullptr, offset);
		}
		if (chan == nullptr)
		{
			// With no voice to be had, a loop is kept as an evicted channel and a one-shot is
			// given up.
			if (!(flags & CHF_LOOP)) return nullptr;
			flags |= CHF_EVICTED;
		}
		else
		{
			chan->ChanFlags |= positioned ? (CHF_3D | CHF_NEW) : (CHF_LISTENER_HEIGHT | CHF_NEW);
		}
	}
	if (chan == nullptr)
	{
		chan = GetChannel(nullptr);
		SoundBackEnd->MarkStartTime(chan, 0);
		chan->ChanFlags |=
		    positioned ? (CHF_EVICTED | CHF_3D | CHF_NEW) : (CHF_EVICTED | CHF_LISTENER_HEIGHT | CHF_NEW);
		// The back end writes the rolloff only when it starts a voice; a loop that waits for one
		// keeps the start's rolloff so that it does not come back silent.
		chan->Rolloff = *rolloff;
	}

	chan->NearLimit = int16_t(nearLimit);
	chan->SourceType = uint8_t(type);
	chan->EntChannel = channel;
	chan->ChanFlags |= flags;
	chan->Priority = int8_t(basepriority);
	// The resolved sound is stored beside the requested one; CheckSoundLimit compares the resolved
	// id.
	chan->SoundId = soundid;
	chan->OrgId = orgid;
	chan->Volume = volume;
	chan->LimitRange = limitRange;
	chan->Pitch = pitch;
	chan->DistanceScale = attenuation;
	if (type == SOURCE_Unattached)
		chan->Point = *pt;
	else if (type != SOURCE_None)
		chan->Source = source;
	return chan;
}

FSoundChannel *SoundEngine::GetChannel(void *syschan)
{
	FSoundChannel *chan;
	if (FreeChannels != nullptr)
	{
		chan = FreeChannels;
		// Unlinking needs the record's old links, so it must come before the reset that wipes
		// them; linking to the playing list comes after it.
		UnlinkChannel(chan);
	}
	else
	{
		chan = new FSoundChannel{};
	}
	*chan = FSoundChannel{};
	LinkChannel(chan, &PlayingChannels);
	chan->SysChannel = syschan;
	return chan;
}

// PrevLink holds the address of whichever pointer leads to this record, the head or the previous
// record's Next, so removal needs neither the list nor a special case for the first record.
void SoundEngine::LinkChannel(FSoundChannel *chan, FSoundChannel **head)
{
	chan->Next = *head;
	if (chan->Next != nullptr) chan->Next->PrevLink = &chan->Next;
	*head = chan;
	chan->PrevLink = head;
}

// The record must be in a list. Its own links are left stale, so the caller has to relink, reset
// or delete it.
void SoundEngine::UnlinkChannel(FSoundChannel *chan)
{
	*(chan->PrevLink) = chan->Next;
	if (chan->Next != nullptr) chan->Next->PrevLink = chan->PrevLink;
}

// Can run again on a live engine: leftover channel records are cleared and moved to the free list
// for GetChannel to reuse, and the curve replaces the previous one.
void SoundEngine::Init(TDynArray<uint8_t> &&curve)
{
	StopAllChannels();
	while (PlayingChannels != nullptr)
	{
		FSoundChannel *chan = PlayingChannels;
		UnlinkChannel(chan);
		*chan = FSoundChannel{};
		LinkChannel(chan, &FreeChannels);
	}
	RolloffCurve = std::move(curve);
}
