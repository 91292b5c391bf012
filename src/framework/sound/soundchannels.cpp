// What happens to a channel after its start: stopping, moving and adjusting it, the questions
// about what plays, eviction and restoring (which also carry channels over a back-end reset and
// a savegame load), the frame update and the pause.
#include <algorithm>

#include "framework/sound/soundengine.h"
#include "framework/sound/soundrenderer.h"
#include "framework/console/cvars.h"

CVAR(Bool, i_pauseinbackground, true, CVF_Archive | CVF_GlobalConfig,
     "pauses the game while the window has no focus");
CVAR(Bool, i_soundinbackground, false, CVF_Archive | CVF_GlobalConfig,
     "keeps sound running while the window has no focus");
void (*S_PauseMusicHook)();
void (*S_ResumeMusicHook)();
void (*S_SoundResetHook)();

// Compares the pointer as well as the type, so sounds without a source match only when `source` is
// null too.
static bool SameSource(const FSoundChannel *chan, int sourcetype, const void *source)
{
	return chan->SourceType == sourcetype && chan->Source == source;
}

// The record may be back on the free list when this returns, so callers that walk PlayingChannels
// fetch Next beforehand.
void SoundEngine::StopChannel(FSoundChannel *chan)
{
	if (chan == nullptr) return;
	if (chan->SysChannel != nullptr)
	{
		// A real stop marks the record to be forgotten, which makes ChannelEnded treat it as
		// finished. EvictAllChannels sets CHF_EVICTED before it calls, and that keeps the mark off
		// so the record can be restored.
		if (!(chan->ChanFlags & CHF_EVICTED)) chan->ChanFlags |= CHF_FORGET;
		if (SoundBackEnd != nullptr) SoundBackEnd->StopChannel(chan);
	}
	else
	{
		// Nothing is playing behind this record, for example because it was evicted, so it can be
		// released right here.
		ReturnChannel(chan);
	}
}

// Decides whether a channel that lost its voice is finished or was cut off. A forgotten one is
// finished; a looping or evicted one was cut off, as a loop has no end of its own. For the rest
// the playing position decides. Only the flags and SysChannel change here; RestoreEvictedChannels
// later restarts or releases the record.
void SoundEngine::ChannelEnded(FSoundChannel *chan)
{
	if (chan == nullptr) return;
	bool evicted;
	if (chan->ChanFlags & CHF_FORGET)
		evicted = false;
	else if (chan->ChanFlags & (CHF_EVICTED | CHF_LOOP))
		evicted = true;
	else
	{
		unsigned pos = SoundBackEnd != nullptr ? SoundBackEnd->GetPosition(chan) : 0;
		unsigned len = 0;
		if (SoundBackEnd != nullptr && IsValidSoundId(chan->SoundId))
		{
			// A sound on another entry's lump holds no data of its own: it plays the owner's.
			const FSoundInfo *sfx = &SoundTable[chan->SoundId];
			if (sfx->Data == nullptr && IsValidSoundId(sfx->Link) &&
			    SoundTable[sfx->Link].LumpNum == sfx->LumpNum)
				sfx = &SoundTable[sfx->Link];
			len = SoundBackEnd->GetSampleLength(sfx->Data);
		}
		// Position 0 is ambiguous: it may mean not yet begun or already over. CHF_NEW, which
		// UpdateSounds clears, settles it. Otherwise a sound at 3000 of 8000 was cut off, and one
		// at 8000 of 8000 is finished.
		evicted = pos != 0 ? pos < len : (chan->ChanFlags & CHF_NEW) != 0;
	}
	if (evicted)
	{
		chan->SysChannel = nullptr;
		chan->ChanFlags |= CHF_EVICTED;
	}
	else
	{
		chan->ChanFlags &= ~CHF_EVICTED;
	}
}

void SoundEngine::ReturnChannel(FSoundChannel *chan)
{
	// Unlinking has to come first, because the assignment after it wipes the record's own Next
	// pointer.
	UnlinkChannel(chan);
	*chan = FSoundChannel{};
	LinkChannel(chan, &FreeChannels);
}

void SoundEngine::StopSound(int sourcetype, const void *source, int channel, int soundid)
{
	for (FSoundChannel *chan = PlayingChannels, *next; chan != nullptr; chan = next)
	{
		next = chan->Next;
		if (!SameSource(chan, sourcetype, source)) continue;
		// A sound id takes precedence and the channel is then ignored. Without one (-1), a
		// negative channel stands for all channels of the source.
		if (soundid == -1 ? (channel < 0 || chan->EntChannel == channel) : chan->OrgId == soundid)
			StopChannel(chan);
	}
}

void SoundEngine::StopSourceSounds(int sourcetype, const void *source, int chanmin, int chanmax)
{
	if (chanmin > chanmax) std::swap(chanmin, chanmax);
	// The pair 0 and 0 means every channel, not channel 0 alone. Other ranges include both ends
	// and may be given in either order.
	bool all = chanmin == 0 && chanmax == 0;
	for (FSoundChannel *chan = PlayingChannels, *next; chan != nullptr; chan = next)
	{
		next = chan->Next;
		if (!SameSource(chan, sourcetype, source)) continue;
		if (all || (chan->EntChannel >= chanmin && chan->EntChannel <= chanmax)) StopChannel(chan);
	}
}

void SoundEngine::StopUnattachedSound(int channel, int soundid)
{
	for (FSoundChannel *chan = PlayingChannels, *next; chan != nullptr; chan = next)
	{
		next = chan->Next;
		// Only SOURCE_None counts here. Sounds of type SOURCE_Unattached, such as those
		// RelinkSound leaves at a point, play on. Channel 0 and sound id -1 match anything.
		if (chan->SourceType != SOURCE_None) continue;
		if ((channel == 0 || chan->EntChannel == channel) && (soundid == -1 || chan->OrgId == soundid))
		{
			StopChannel(chan);
		}
	}
}

void SoundEngine::StopSoundID(int soundid)
{
	for (FSoundChannel *chan = PlayingChannels, *next; chan != nullptr; chan = next)
	{
		next = chan->Next;
		if (chan->OrgId == soundid) StopChannel(chan);
	}
}

void SoundEngine::StopAllChannels()
{
	for (FSoundChannel *chan = PlayingChannels, *next; chan != nullptr; chan = next)
	{
		next = chan->Next;
		StopChannel(chan);
	}
	// Gives the back end an update straight after the stops instead of leaving it to the next
	// frame.
	if (SoundBackEnd != nullptr) SoundBackEnd->UpdateSounds();
}

// Moves the sounds of `from` to `to`. With no new source, a sound that ends by itself may finish
// at `optpos`, but a loop is stopped, since it would have no source left to end it.
void SoundEngine::RelinkSound(int sourcetype, const void *from, const void *to, const FSoundVector *optpos)
{
	if (from == nullptr) return;
	for (FSoundChannel *chan = PlayingChannels, *next; chan != nullptr; chan = next)
	{
		next = chan->Next;
		if (!SameSource(chan, sourcetype, from)) continue;
		if (to != nullptr)
			chan->Source = to;
		else if ((chan->ChanFlags & CHF_LOOP) || optpos == nullptr)
			StopChannel(chan);
		else
		{
			chan->SourceType = SOURCE_Unattached;
			chan->Source = nullptr;
			chan->Point = *optpos;
		}
	}
}

void SoundEngine::ChangeSoundVolume(int sourcetype, const void *source, int channel, double dvolume)
{
	float volume = float(std::clamp(dvolume, 0.0, 1.0));
	for (FSoundChannel *chan = PlayingChannels; chan != nullptr; chan = chan->Next)
	{
		if (SameSource(chan, sourcetype, source) && (channel == -1 || chan->EntChannel == channel))
		{
			SetVolume(chan, volume);
		}
	}
}

void SoundEngine::ChangeSoundPitch(int sourcetype, const void *source, int channel, double pitch, int soundid)
{
	for (FSoundChannel *chan = PlayingChannels; chan != nullptr; chan = chan->Next)
	{
		if (!SameSource(chan, sourcetype, source)) continue;
		// Unlike in StopSound, a negative channel is no wildcard here: without a sound id the
		// channel number has to match.
		if (soundid == -1 ? chan->EntChannel == channel : chan->OrgId == soundid)
			SetPitch(chan, float(pitch));
	}
}

void SoundEngine::SetVolume(FSoundChannel *chan, float volume)
{
	if (SoundBackEnd != nullptr) SoundBackEnd->ChannelVolume(chan, volume);
	chan->Volume = volume;
}

void SoundEngine::SetPitch(FSoundChannel *chan, float pitch)
{
	// The back end never gets a pitch below 0.0001 from here, while the record keeps the value
	// that was asked for.
	if (SoundBackEnd != nullptr) SoundBackEnd->ChannelPitch(chan, std::max(0.0001f, pitch));
	chan->Pitch = pitch;
}

// Each filter can be switched off: channel and source type with -1, the sound id with 0 or less.
// Evicted records are counted too, as they stay in the list.
int SoundEngine::CountSoundsPlaying(int sourcetype, const void *source, int soundid, int channel) const
{
	int count = 0;
	for (FSoundChannel *chan = PlayingChannels; chan != nullptr; chan = chan->Next)
	{
		if (channel != -1 && chan->EntChannel != channel) continue;
		if (soundid > 0 && chan->OrgId != soundid) continue;
		if (sourcetype != -1 && !SameSource(chan, sourcetype, source)) continue;
		count++;
	}
	return count;
}

bool SoundEngine::IsSourcePlayingSomething(int sourcetype, const void *source, int channel, int soundid) const
{
	for (FSoundChannel *chan = PlayingChannels; chan != nullptr; chan = chan->Next)
	{
		if (chan->SourceType != sourcetype) continue;
		// Source types above SOURCE_None must match the pointer as well; for the others the type
		// is enough. Channel 0 means any channel here, whereas CountSoundsPlaying uses -1.
		if (sourcetype > SOURCE_None && chan->Source != source) continue;
		if ((channel == 0 || chan->EntChannel == channel) && (soundid == -1 || chan->OrgId == soundid))
			return true;
	}
	return false;
}

// `mask` collects the channels found in use, so repeated questions about the same source can be
// answered without a walk. The caller starts it at 0 and must not share it between sources.
bool SoundEngine::IsChannelUsed(int sourcetype, const void *source, int channel, int *mask) const
{
	// The unsigned remainder keeps the shift between 0 and 31, even for a negative channel number.
	if (*mask & (1u << (unsigned(channel) % 32))) return true;
	for (FSoundChannel *chan = PlayingChannels; chan != nullptr; chan = chan->Next)
	{
		if (!SameSource(chan, sourcetype, source)) continue;
		*mask |= int(1u << (unsigned(chan->EntChannel) % 32));
		if (chan->EntChannel == channel) return true;
	}
	return false;
}

bool SoundEngine::CheckSingular(int soundid, const FSoundChannel *except) const
{
	for (FSoundChannel *chan = PlayingChannels; chan != nullptr; chan = chan->Next)
	{
		if (chan != except && chan->OrgId == soundid) return true;
	}
	return false;
}

// ---- eviction and restoring ----

void SoundEngine::EvictAllChannels()
{
	for (FSoundChannel *chan = PlayingChannels, *next; chan != nullptr; chan = next)
	{
		next = chan->Next;
		if (chan->ChanFlags & CHF_EVICTED) continue;
		// Must be set before StopChannel, which would otherwise mark the record to be forgotten.
		chan->ChanFlags |= CHF_EVICTED;
		if (chan->SysChannel != nullptr)
		{
			if (!(chan->ChanFlags & CHF_SAMPLE_POS))
			{
				// The position has to be read while the voice still exists. A record that already
				// carries CHF_SAMPLE_POS keeps its StartTime.
				chan->StartTime = SoundBackEnd != nullptr ? SoundBackEnd->GetPosition(chan) : 0;
				chan->ChanFlags |= CHF_SAMPLE_POS;
			}
			StopChannel(chan);
		}
	}
}

// Starts the sound of an evicted record again in the same record. Returns null if it can't play,
// and the record is then still marked as evicted.
FSoundChannel *SoundEngine::RestartChannel(FSoundChannel *chan)
{
	if (SoundBackEnd == nullptr || !IsValidSoundId(chan->SoundId)) return nullptr;
	FSoundInfo *sfx = &SoundTable[chan->SoundId];
	// The channel's own record counts as none: a singular loop that was evicted (by a reset or a
	// savegame load) would otherwise never come back, and would keep its sound from starting anew.
	if (sfx->Singular && CheckSingular(chan->SoundId, chan)) return nullptr;
	FSoundInfo *datasfx = LoadSound(sfx);
	if (datasfx->LumpNum == -1) return nullptr;

	// The start flags are worked out before CHF_SAMPLE_POS is cleared below, so the sound resumes
	// at its stored position. The old flags are kept to undo the clearing if the back end refuses.
	uint32_t oldflags = chan->ChanFlags;
	int startflags = 0;
	if (chan->ChanFlags & CHF_LOOP) startflags |= SSF_LOOP;
	if (chan->ChanFlags & CHF_AREA) startflags |= SSF_AREA;
	if (chan->ChanFlags & (CHF_UI | CHF_NOPAUSE)) startflags |= SSF_NOPAUSE;
	if (chan->ChanFlags & CHF_SAMPLE_POS) startflags |= SSF_SAMPLE_POS;

	FSoundChannel *ochan;
	if (chan->ChanFlags & CHF_3D)
	{
		FSoundVector pos, vel;
		CalcPosVel(chan->SourceType, chan->Source, &chan->Point, chan->EntChannel, int(chan->ChanFlags),
		           chan->SoundId, &pos, &vel, chan);
		if (HasValidatePosVel() && !ValidatePosVel(chan->SourceType, chan->Source, pos, vel)) return nullptr;
		// A sound with a limit on nearby copies stays silent if too many already play around its
		// current position.
		if (chan->NearLimit > 0 && CheckSoundLimit(datasfx, pos, chan->NearLimit, chan->LimitRange, 0,
		                                           nullptr, 0, chan->DistanceScale))
		{
			return nullptr;
		}
		chan->ChanFlags &= ~(CHF_EVICTED | CHF_SAMPLE_POS);
		FRolloffSettings rolloff = chan->Rolloff;
		ochan = SoundBackEnd->StartSound3D(datasfx->Data, &Listener, chan->Volume, &rolloff,
		                                   chan->DistanceScale, chan->Pitch, chan->Priority, pos, vel,
		                                   chan->EntChannel, startflags, chan, 0);
	}
	else
	{
		chan->ChanFlags &= ~(CHF_EVICTED | CHF_SAMPLE_POS);
		ochan = SoundBackEnd->StartSound(datasfx->Data, chan->Volume, chan->Pitch, startflags, chan, 0);
	}
	if (ochan == nullptr) chan->ChanFlags = oldflags;
	return ochan;
}

void SoundEngine::RestoreEvictedChannels()
{
	// Walked iteratively from the oldest record: a long list must not deepen the stack.
	TDynArray<FSoundChannel *> order;
	// The list is copied first because ReturnChannel moves records to the free list and clears
	// their Next pointers during the walk.
	for (FSoundChannel *chan = PlayingChannels; chan != nullptr; chan = chan->Next)
		order.Push(chan);
	for (unsigned i = order.Size(); i-- > 0;)
	{
		FSoundChannel *chan = order[i];
		if (chan->ChanFlags & CHF_EVICTED)
		{
			FSoundChannel *ochan = RestartChannel(chan);
			// A loop stays in the list whether or not it started, so a failed one is tried again
			// at the next restore.
			if (chan->ChanFlags & CHF_LOOP) continue;
			if (ochan != nullptr)
			{
				// A restarted one-shot gets one chance: if it loses its voice again, ChannelEnded
				// counts it as finished.
				if (!(chan->ChanFlags & CHF_NEW)) chan->ChanFlags |= CHF_FORGET;
			}
			else
			{
				ReturnChannel(chan);
			}
		}
		else if (chan->SysChannel == nullptr && (chan->ChanFlags & (CHF_FORGET | CHF_LOOP)) == CHF_FORGET)
		{
			// This one was stopped or played out earlier and has no voice any more, so only the
			// record is left to release.
			ReturnChannel(chan);
		}
	}
}

void SoundEngine::UpdateSounds(int time)
{
	for (FSoundChannel *chan = PlayingChannels; chan != nullptr; chan = chan->Next)
	{
		// True only for 3D sounds that are not evicted; an evicted one has no voice to move.
		if ((chan->ChanFlags & (CHF_EVICTED | CHF_3D)) == CHF_3D)
		{
			FSoundVector pos, vel;
			CalcPosVel(chan->SourceType, chan->Source, &chan->Point, chan->EntChannel, int(chan->ChanFlags),
			           chan->SoundId, &pos, &vel, chan);
			if (!HasValidatePosVel() || ValidatePosVel(chan->SourceType, chan->Source, pos, vel))
			{
				if (SoundBackEnd != nullptr)
				{
					SoundBackEnd->UpdateSoundParams3D(&Listener, chan, (chan->ChanFlags & CHF_AREA) != 0, pos,
					                                  vel);
				}
			}
		}
		// From the first update on, a position of 0 no longer counts as "not yet begun" in
		// ChannelEnded.
		chan->ChanFlags &= ~CHF_NEW;
	}
	if (SoundBackEnd != nullptr)
	{
		SoundBackEnd->UpdateListener(&Listener);
		SoundBackEnd->UpdateSounds();
	}
	if (time >= EvictionRestoreTime)
	{
		// With 0 stored, the test above also passes on later updates with a time of 0 or more,
		// until another restore time is set.
		EvictionRestoreTime = 0;
		RestoreEvictedChannels();
	}
}

void SoundEngine::Reset()
{
	// Eviction must come before the back end closes, while positions can still be read, and the
	// restore only after the new one is up.
	EvictAllChannels();
	I_CloseSound();
	I_InitSound();
	RestoreEvictedChannels();
}

void S_PauseSound(bool notMusic, bool notSfx)
{
	if (!notMusic && S_PauseMusicHook != nullptr) S_PauseMusicHook();
	if (!notSfx)
	{
		if (TheSoundEngine != nullptr) TheSoundEngine->SetPaused(true);
		if (SoundBackEnd != nullptr) SoundBackEnd->SetSfxPaused(true, 0);
	}
}

void S_ResumeSound(bool notSfx)
{
	// Music is resumed on every call: there is no counterpart to the notMusic switch of
	// S_PauseSound.
	if (S_ResumeMusicHook != nullptr) S_ResumeMusicHook();
	if (!notSfx)
	{
		if (TheSoundEngine != nullptr) TheSoundEngine->SetPaused(false);
		if (SoundBackEnd != nullptr) SoundBackEnd->SetSfxPaused(false, 0);
	}
}
