// FReverbService: what the earlier libraries (the MAPINFO reader, the sound zones of a loaded
// map, the sector natives) need of the reverb environments. The sound subsystem installs its
// implementation at start-up; until then FNullReverbService knows no environment.
#pragma once

#include "framework/utility/services/serviceslot.h"

class FReverbEnvironment;

class FReverbService
{
public:
	virtual ~FReverbService() = default;

	// S_FindEnvironmentByName: the 16-bit id of the reverb environment of that name (case
	// ignored); -1 when there is none.
	virtual int FindEnvironmentByName(const char *name) = 0;
	// S_FindEnvironmentByID: the reverb environment of a 16-bit id; null when there is none.
	virtual FReverbEnvironment *FindEnvironmentByID(int id) = 0;
	// The 16-bit id of an environment; -1 for none.
	virtual int EnvironmentID(const FReverbEnvironment *environment) = 0;
};

class FNullReverbService : public FReverbService
{
public:
	int FindEnvironmentByName(const char *) override { return -1; }
	FReverbEnvironment *FindEnvironmentByID(int) override { return nullptr; }
	int EnvironmentID(const FReverbEnvironment *) override { return -1; }
};

inline constinit FNullReverbService NullReverbService;
inline constinit TServiceSlot<FReverbService> ReverbService{NullReverbService};
