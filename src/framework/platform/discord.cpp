// Rich presence (discord.h).
#include "framework/platform/discord.h"

#include <ctime>

#include "framework/platform/discordipc.h"
#include "framework/utility/printf.h"

namespace
{
	FDiscordIpcClient DesktopDiscordClient;
	bool DiscordInitialized = false;
	int64_t DiscordStartTime = 0;

	void OnReady(const FDiscordUser &user)
	{
		Printf("\nDiscord: connected to user %s#%s - %s\n", user.UserName, user.Discriminator, user.UserId);
	}
	void OnDisconnected(int code, const char *message)
	{
		Printf("\nDiscord: disconnected (%d: %s)\n", code, message);
	}
	void OnErrored(int code, const char *message)
	{
		Printf("\nDiscord: error (%d: %s)\n", code, message);
	}
	void OnJoinGame(const char *secret)
	{
		Printf("\nDiscord: join (%s)\n", secret);
	}
	void OnSpectateGame(const char *secret)
	{
		Printf("\nDiscord: spectate (%s)\n", secret);
	}
	// Nobody joins through the presence service: every request is refused.
	void OnJoinRequest(const FDiscordUser &user)
	{
		DesktopDiscordClient.Respond(user.UserId, 0);
		Printf("\nDiscord: join request from %s#%s - %s\n", user.UserName, user.Discriminator, user.UserId);
	}
} // namespace

// No application of the program's own is registered with the service: the desktop program
// refuses this id at the handshake, which the client reports once per presence update.
const char *const FallbackDiscordAppId = "0";

void I_UpdateDiscordPresence(bool enabled, const char *status, const char *appId, const char *steamAppId)
{
	const char *id = appId != nullptr && *appId != 0 ? appId : FallbackDiscordAppId;
	if (!DiscordInitialized)
	{
		if (!enabled) return;
		DiscordInitialized = true;
		static const FDiscordCallbacks callbacks = {OnReady,    OnDisconnected, OnErrored,
		                                            OnJoinGame, OnSpectateGame, OnJoinRequest};
		DesktopDiscordClient.Initialize(id, callbacks, 1, steamAppId);
	}
	else if (!enabled)
	{
		DesktopDiscordClient.Shutdown();
		return;
	}
	if (DiscordStartTime == 0) DiscordStartTime = int64_t(time(nullptr));
	FDiscordPresence presence;
	presence.State = "Playing";
	presence.Details = status;
	presence.StartTimestamp = DiscordStartTime;
	presence.LargeImageKey = "game-image";
	DesktopDiscordClient.UpdatePresence(presence);
}

void I_PollDiscordPresence()
{
	DesktopDiscordClient.Poll();
}
