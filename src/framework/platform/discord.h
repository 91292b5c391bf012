// Rich presence: what is being played shown in the user's Discord profile. The glue speaks to the
// desktop program over its local socket through the client of discordipc.h; tests put a fake
// desktop program on a socket of their own.
#pragma once

#include <cstdint>

struct FDiscordUser
{
	const char *UserId = "";
	const char *UserName = "";
	const char *Discriminator = "";
};

struct FDiscordPresence
{
	const char *State = nullptr;
	const char *Details = nullptr;
	int64_t StartTimestamp = 0;
	const char *LargeImageKey = nullptr;
	int Instance = 0;
};

// The client's events, in the order the client is given them.
struct FDiscordCallbacks
{
	void (*Ready)(const FDiscordUser &user);
	void (*Disconnected)(int code, const char *message);
	void (*Errored)(int code, const char *message);
	void (*JoinGame)(const char *secret);
	void (*SpectateGame)(const char *secret);
	void (*JoinRequest)(const FDiscordUser &user);
};

// The program's own application id, for an IWAD that names none.
extern const char *const FallbackDiscordAppId;

// Connects on the first enabled call (once per process), sends "Playing" with the status text,
// and shuts the client down when presence is turned off.
void I_UpdateDiscordPresence(bool enabled, const char *status, const char *appId, const char *steamAppId);
// Once per main-loop pass (I_PumpInput): the client's answers and retries, never blocking.
void I_PollDiscordPresence();
