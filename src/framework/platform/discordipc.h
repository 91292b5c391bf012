// The rich-presence client over the desktop Discord program's local socket: a handshake with the
// application id, SET_ACTIVITY commands, and the READY, ERROR, close and activity events read
// back into the glue's callbacks (discord.h). Everything runs on the main thread: the socket
// never blocks, and Poll, called once per main-loop pass, reads what arrived.
#pragma once

#include <cstdint>
#include <string>

#include "framework/platform/discord.h"

// The codes the client reports through the disconnected callback when it drops a connection
// itself; a close frame from the desktop program reports the program's own code instead.
enum EDiscordDropCode
{
	DiscordDropClosed = 1,  // the desktop program closed the socket or stopped reading
	DiscordDropCorrupt = 2, // a frame too long, of an unknown opcode or with broken JSON
	DiscordDropNoAnswer = 3 // no READY within the handshake's time
};

class FDiscordIpcClient
{
public:
	// Milliseconds of a steady clock; tests pass their own to step through the retries.
	using ClockFunc = int64_t (*)();

	// The longest payload taken from the desktop program; a longer frame drops the connection.
	static constexpr uint32_t MaxFramePayload = 64 * 1024;
	// Connection attempts after a start, a presence update or a lost connection before the client
	// waits for the next presence update: a missing desktop program costs a few failed connects.
	static constexpr int MaxConnectAttempts = 5;
	// The wait after a failed attempt, doubled after each one up to the longest.
	static constexpr int64_t FirstRetryDelayMs = 5000;
	static constexpr int64_t LongestRetryDelayMs = 60000;
	static constexpr int64_t HandshakeTimeoutMs = 10000;

	explicit FDiscordIpcClient(ClockFunc clock = nullptr);
	~FDiscordIpcClient();
	FDiscordIpcClient(const FDiscordIpcClient &) = delete;
	FDiscordIpcClient &operator=(const FDiscordIpcClient &) = delete;

	// The registration with the desktop (autoRegister, steamId) only serves joins through the
	// service, which the engine refuses: it is not done.
	void Initialize(const char *appId, const FDiscordCallbacks &callbacks, int autoRegister,
	                const char *steamId);
	// Kept until the connection is ready, then sent; a later update replaces it.
	void UpdatePresence(const FDiscordPresence &presence);
	// Closes the connection and stops the retries until the next presence update.
	void Shutdown();
	// Reply 0 refuses the join request, 1 invites the user, 2 ignores the request.
	void Respond(const char *userId, int reply);
	void Poll();

	// The desktop program answered the handshake with READY.
	bool IsReady() const { return Ready; }

private:
	int64_t Now() const;
	void TryConnect();
	void Drop(int code, const char *message, bool report);
	void QueueFrame(uint32_t opcode, const std::string &payload);
	void Flush();
	void ReadIncoming();
	void HandleFrame(uint32_t opcode, const char *payload, size_t length);
	void SendCommand(const char *command, const char *event, const char *userId);
	void SendPresence();

	ClockFunc Clock;
	int Socket = -1;
	bool Active = false;
	bool Ready = false;
	std::string AppId;
	FDiscordCallbacks Callbacks{};
	std::string Incoming, Outgoing;
	int AttemptsLeft = 0;
	int64_t NextAttemptMs = 0;
	int64_t RetryDelayMs = FirstRetryDelayMs;
	int64_t HandshakeSentMs = 0;
	uint64_t Nonce = 0;

	bool HavePresence = false;
	bool HaveState = false, HaveDetails = false, HaveImage = false;
	std::string State, Details, LargeImageKey;
	int64_t StartTimestamp = 0;
	int Instance = 0;
};

// The folder that holds the desktop program's sockets "discord-ipc-0" to "discord-ipc-9": the
// first of $XDG_RUNTIME_DIR, $TMPDIR, $TMP and $TEMP that is set, else "/tmp".
std::string I_DiscordIpcFolder();
