// FTerminalService: where the console's print path writes each printed text for the terminal.
// The platform layer installs its terminal writer at start-up; until then FNullTerminalService
// is the built-in writer: standard output, colour escapes turned into ANSI colours when it is a
// terminal and dropped otherwise.
#pragma once

#include "framework/utility/services/serviceslot.h"

class FTerminalService
{
public:
	virtual ~FTerminalService() = default;

	// UTF-8 text, colour escapes still in it.
	virtual void Print(const char *text) = 0;
};

class FNullTerminalService : public FTerminalService
{
public:
	void Print(const char *text) override;
};

inline constinit FNullTerminalService NullTerminalService;
inline constinit TServiceSlot<FTerminalService> TerminalService{NullTerminalService};
