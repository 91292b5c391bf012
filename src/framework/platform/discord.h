// Rich presence: what is being played shown in the user's Discord profile. The engine talks to
// the presence client through four operations and a poll; the installed client speaks to the
// desktop program over its local socket (discordipc.h), and tests install a recording one.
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

class FDiscordClient
{
public:
	virtual ~FDiscordClient() = default;
	virtual void Initialize(const char * /*appId*/, const FDiscordCallbacks & /*callbacks*/,
	                        int /*autoRegister*/, const char * /*steamId*/)
	{
	}
	virtual void UpdatePresence(const FDiscordPresence & /*presence*/) {}
	virtual void Shutdown() {}
	virtual void Respond(const char * /*userId*/, int /*reply*/) {}
	// Reads what the service sent and runs the callbacks on the calling (main) thread.
	virtual void Poll() {}
};

// The client in use; never null (the desktop client when nothing else is installed).
extern FDiscordClient *DiscordClient;
// Installs a client; null puts the desktop client back.
void I_InstallDiscordClient(FDiscordClient *client);
// The program's own application id, for an IWAD that names none.
extern const char *const FallbackDiscordAppId;

// Connects on the first enabled call (once per process), sends "Playing" with the status text,
// and shuts the client down when presence is turned off.
void I_UpdateDiscordPresence(bool enabled, const char *status, const char *appId, const char *steamAppId);
// Once per main-loop pass (I_PumpInput): the client's answers and retries, never blocking.
void I_PollDiscordPresence();
