// The records the sound engine and its back ends share: a sound-table entry, a channel record,
// rolloff settings, the listener, and the channel and start flags. The engine (soundengine.h)
// owns them; the back end (soundrenderer.h) reads and fills the channel records it is handed.
#pragma once

#include <cstdint>

#include "framework/utility/name.h"
#include "framework/utility/dynarray.h"

class FReverbEnvironment;
class SoundEngine;

// A back end's decoded data; null when not loaded.
using FSoundHandle = void *;

enum RolloffKind : int32_t
{
	ROLLOFF_Standard = 0,
	ROLLOFF_Linear = 1,
	ROLLOFF_Log = 2,
	ROLLOFF_Custom = 3,
};

struct FRolloffSettings
{
	int32_t RolloffType = ROLLOFF_Standard;
	float MinDistance = 0;
	// The maximum distance; for the log kind, the rolloff factor.
	union
	{
		float MaxDistance = 0;
		float RolloffFactor;
	};

	bool IsSet() const { return MinDistance != 0; }
};

struct FSoundInfo
{
	FSoundHandle Data = nullptr;
	FName Name;
	int32_t LumpNum = -1;
	float Volume = 1.f;
	int32_t ResourceId = -1;
	float LimitRange = 256 * 256;
	float PitchMin = 0;
	float PitchMax = 0;
	int16_t NearLimit = 4;
	uint8_t PitchMask = 0;
	bool IsChoiceHeader = false;
	bool LoadRaw = false;
	bool Used = false;
	bool Singular = false;
	bool Tentative = true;
	int32_t RawRate = 0;
	int32_t LoopStart = -1;
	int32_t LoopEnd = -1;
	float Attenuation = 1.f;
	int32_t Link = -1;
	TDynArray<int32_t> UserData;
	FRolloffSettings Rolloff;

	bool CanPlay() const { return LumpNum != -1 || IsChoiceHeader || Link != -1; }
};

struct FSoundChoiceList
{
	TDynArray<int32_t> Choices;
	int32_t Owner = 0;
};

enum SoundSourceType : uint8_t
{
	SOURCE_Unattached = 0,
	SOURCE_None = 1,
	SOURCE_Actor = 2,
	SOURCE_Sector = 3,
	SOURCE_Polyobject = 4,
};

enum ChannelFlag : uint32_t
{
	CHF_3D = 0x1,
	CHF_EVICTED = 0x2,
	CHF_FORGET = 0x4,
	CHF_LISTENER_HEIGHT = 0x8,
	CHF_MAYBE_LOCAL = 0x10,
	CHF_UI = 0x20,
	CHF_NOPAUSE = 0x40,
	CHF_AREA = 0x80,
	CHF_LOOP = 0x100,
	CHF_NEW = 0x200,
	CHF_SAMPLE_POS = 0x400,
	CHF_VIRTUAL = 0x800,
	CHF_NO_REPEAT = 0x1000,
	CHF_OVERLAP = 0x2000,
	CHF_LOCAL = 0x4000,
	CHF_NOT_SAVED = 0x8000,
	CHF_WHILE_PAUSED = 0x10000,
	CHF_SINGULAR = 0x20000,
};

enum StartSoundFlag : int
{
	SSF_LOOP = 1,
	SSF_NOPAUSE = 2,
	SSF_AREA = 4,
	SSF_SAMPLE_POS = 8,
	SSF_NOREVERB = 0x10,
};

// Positions and velocities in sound space: map x, map height, map y.
struct FSoundVector
{
	float X = 0, Y = 0, Z = 0;

	float DistanceSquared(const FSoundVector &o) const
	{
		float dx = X - o.X, dy = Y - o.Y, dz = Z - o.Z;
		return dx * dx + dy * dy + dz * dz;
	}
	bool operator==(const FSoundVector &) const = default;
};

struct FListenerState
{
	FSoundVector Position;
	FSoundVector Velocity;
	float Angle = 0; // radians
	bool Underwater = false;
	bool Valid = false;
	FReverbEnvironment *Environment = nullptr;
	const void *ListenerObject = nullptr; // compared by identity only
};

struct FSoundChannel
{
	void *SysChannel;
	uint64_t StartTime;
	FRolloffSettings Rolloff;
	float DistanceScale;
	float DistanceSqr;
	bool ManualRolloff;
	uint32_t ChanFlags;
	FSoundChannel *Next;
	FSoundChannel **PrevLink;
	int32_t SoundId;
	int32_t OrgId;
	float Volume;
	int32_t EntChannel;
	float Pitch;
	int16_t NearLimit;
	int8_t Priority;
	uint8_t SourceType;
	float LimitRange;
	const void *Source;
	FSoundVector Point;
};
