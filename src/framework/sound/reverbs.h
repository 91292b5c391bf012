// Reverb environments: the EAX property blocks that sectors name by a 16-bit id, the 30 built-in
// ones, the REVERBS reader and the look-ups by id and name. The OpenAL back end turns the
// listener's environment into its EFX effect.
#pragma once

#include <cstddef>
#include <cstdint>

class FScriptScanner;

struct FReverbProperties
{
	int Environment;
	float EnvironmentSize;
	float EnvironmentDiffusion;
	int Room;
	int RoomHF;
	int RoomLF;
	float DecayTime;
	float DecayHFRatio;
	float DecayLFRatio;
	int Reflections;
	float ReflectionsDelay;
	float ReflectionsPanX;
	float ReflectionsPanY;
	float ReflectionsPanZ;
	int Reverb;
	float ReverbDelay;
	float ReverbPanX;
	float ReverbPanY;
	float ReverbPanZ;
	float EchoTime;
	float EchoDepth;
	float ModulationTime;
	float ModulationDepth;
	float AirAbsorptionHF;
	float HFReference;
	float LFReference;
	float RoomRolloffFactor;
	float Diffusion;
	float Density;
	uint32_t Flags;
};

class FReverbEnvironment
{
public:
	FReverbEnvironment *Next = nullptr;
	const char *Name = nullptr; // owned unless Builtin
	uint16_t ID = 0;
	bool Builtin = false;
	bool Modified = false;
	FReverbProperties Properties{};
	bool SoftwareWater = false;
};

// Head of the id-sorted list of every environment.
extern FReverbEnvironment *Environments;
// The 26 base environments, index = the Environment field.
extern FReverbEnvironment *DefaultEnvironments[26];

FReverbEnvironment *S_FindEnvironmentByName(const char *name);
FReverbEnvironment *S_FindEnvironmentByID(int id);
void S_AddEnvironment(FReverbEnvironment *environment);
void S_ParseReverbDef(FScriptScanner &sc);
// Every global "REVERBS" lump in lump order.
void S_ParseReverbDefs();
void S_UnloadReverbEnvironments();

// One row of the 37 REVERBS keywords in order: an integer or float field (its range, a float's
// in thousandths) at an offset into FReverbProperties, or a flag with its bit number.
struct FReverbFieldInfo
{
	const char *Keyword;
	int Kind; // 0 integer, 1 float, 2 flag
	int Min, Max;
	size_t Offset;
};
const FReverbFieldInfo &S_ReverbField(int row);
