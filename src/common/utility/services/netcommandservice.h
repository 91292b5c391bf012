// FNetCommandService: the net command stream of the tic being built, as the earlier libraries
// (the weapon-slot commands of the game definitions) write to it. The game installs the stream
// at start-up; until then FNullNetCommandService drops every command, as there is no game for it
// to reach.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/utility/services/serviceslot.h"

class FNetCommandService
{
public:
	virtual ~FNetCommandService() = default;
	// Appends one whole command, its command byte first; every machine of the game applies it in
	// the same tic, through the game's dispatcher.
	virtual void WriteCommand(const uint8_t *bytes, size_t length) = 0;
};

class FNullNetCommandService : public FNetCommandService
{
public:
	void WriteCommand(const uint8_t *, size_t) override {}
};

inline constinit FNullNetCommandService NullNetCommandService;
inline constinit TServiceSlot<FNetCommandService> NetCommandService{NullNetCommandService};
