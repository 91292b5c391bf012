// The desktop Discord program's local-socket protocol (discordipc.h). A frame is a little-endian
// uint32 opcode, a uint32 payload length and that many bytes of JSON; whatever the other end
// sends is checked before use, and a frame that breaks the protocol drops the connection.
#include "framework/platform/discordipc.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace
{
	// These numbers go over the socket as they are and must not be renumbered.
	enum : uint32_t
	{
		OpHandshake = 0,
		OpFrame = 1,
		OpClose = 2,
		OpPing = 3,
		OpPong = 4
	};

	// Opcode and length take four bytes each; the length field counts the payload alone.
	constexpr size_t FrameHeaderSize = 8;
	// A desktop program that stops reading must not grow the queue without end.
	constexpr size_t MaxOutgoing = 4 * (FrameHeaderSize + FDiscordIpcClient::MaxFramePayload);
	// Bytes read in one poll, so a program that floods the socket cannot hold the main loop.
	constexpr size_t ReadBudget = 4 * (FrameHeaderSize + FDiscordIpcClient::MaxFramePayload);

	int64_t SteadyMilliseconds()
	{
		// The steady clock does not jump when the system time is set, so retry delays and the
		// handshake timeout keep their length.
		return std::chrono::duration_cast<std::chrono::milliseconds>(
		           std::chrono::steady_clock::now().time_since_epoch())
		    .count();
	}

	void PutLittle32(std::string &out, uint32_t value)
	{
		// Lowest byte first whatever the machine's byte order: 258 is written as 2, 1, 0, 0.
		for (int i = 0; i < 4; i++)
			out += char((value >> (8 * i)) & 0xFF);
	}

	uint32_t GetLittle32(const char *bytes)
	{
		// Through plain char, a byte of 0x80 or more could be negative and its sign bits would
		// spill over the rest of the result.
		const auto *b = reinterpret_cast<const unsigned char *>(bytes);
		return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
	}

	// A text field of the other end's JSON, empty when absent or not a text. Control characters
	// are dropped: the names end up on the console and the terminal.
	std::string TextMember(const rapidjson::Value &object, const char *key)
	{
		std::string out;
		if (!object.IsObject()) return out;
		const auto member = object.FindMember(key);
		if (member == object.MemberEnd() || !member->value.IsString()) return out;
		const char *text = member->value.GetString();
		const size_t length = member->value.GetStringLength();
		for (size_t i = 0; i < length; i++)
		{
			const auto c = static_cast<unsigned char>(text[i]);
			// Bytes from 0x80 up are kept, so UTF-8 names come through whole.
			if (c >= 0x20 && c != 0x7F) out += char(c);
		}
		return out;
	}

	int IntMember(const rapidjson::Value &object, const char *key)
	{
		if (!object.IsObject()) return 0;
		const auto member = object.FindMember(key);
		// Absent, not a number or out of int range all read as 0.
		return member != object.MemberEnd() && member->value.IsInt() ? member->value.GetInt() : 0;
	}

	const rapidjson::Value &ObjectMember(const rapidjson::Value &object, const char *key)
	{
		// The shared empty object lets lookups be chained without checks: a missing "data" gives
		// an empty user, whose texts are then empty too. Being static, it can be returned by
		// reference.
		static const rapidjson::Value none(rapidjson::kObjectType);
		if (!object.IsObject()) return none;
		const auto member = object.FindMember(key);
		return member != object.MemberEnd() && member->value.IsObject() ? member->value : none;
	}

	// The user record of READY and join requests; the texts live as long as the strings.
	struct FUserTexts
	{
		std::string Id, Name, Discriminator;

		explicit FUserTexts(const rapidjson::Value &user)
		    : Id(TextMember(user, "id")), Name(TextMember(user, "username")),
		      Discriminator(TextMember(user, "discriminator"))
		{
		}
		// The record only points into this object, so the object must stay alive until the
		// callback it is passed to has returned.
		FDiscordUser Record() const { return FDiscordUser{Id.c_str(), Name.c_str(), Discriminator.c_str()}; }
	};
} // namespace

std::string I_DiscordIpcFolder()
{
	for (const char *name : {"XDG_RUNTIME_DIR", "TMPDIR", "TMP", "TEMP"})
	{
		const char *value = getenv(name);
		// A variable that is set but empty is passed over like an unset one.
		if (value != nullptr && *value != 0) return value;
	}
	return "/tmp";
}

FDiscordIpcClient::FDiscordIpcClient(ClockFunc clock) : Clock(clock) {}

FDiscordIpcClient::~FDiscordIpcClient()
{
	if (Socket >= 0) close(Socket);
}

int64_t FDiscordIpcClient::Now() const
{
	return Clock != nullptr ? Clock() : SteadyMilliseconds();
}

void FDiscordIpcClient::Initialize(const char *appId, const FDiscordCallbacks &callbacks,
                                   int /*autoRegister*/, const char * /*steamId*/)
{
	AppId = appId != nullptr ? appId : "";
	Callbacks = callbacks;
	Active = true;
	AttemptsLeft = MaxConnectAttempts;
	RetryDelayMs = FirstRetryDelayMs;
	// The first attempt is due at once. A connection that is already open is left alone, and a new
	// application id then takes effect at the next handshake.
	NextAttemptMs = Now();
	if (Socket < 0) TryConnect();
}

void FDiscordIpcClient::UpdatePresence(const FDiscordPresence &presence)
{
	// The presence is kept as a copy so that it can be sent again after a reconnect. The Have
	// flags tell a missing text from an empty one, since SendPresence leaves missing fields out.
	HavePresence = true;
	HaveState = presence.State != nullptr;
	State = HaveState ? presence.State : "";
	HaveDetails = presence.Details != nullptr;
	Details = HaveDetails ? presence.Details : "";
	HaveImage = presence.LargeImageKey != nullptr;
	LargeImageKey = HaveImage ? presence.LargeImageKey : "";
	StartTimestamp = presence.StartTimestamp;
	Instance = presence.Instance;

	Active = true;
	if (Socket < 0)
	{
		// Each update grants a new set of attempts but still respects the delay; if that has not
		// run out, Poll makes the attempt later.
		AttemptsLeft = MaxConnectAttempts;
		if (Now() >= NextAttemptMs) TryConnect();
	}
	else if (Ready)
	{
		SendPresence();
	}
}

// Turned on again, presence connects at once: the retry delays are for a missing program, not
// for the user's own switch.
void FDiscordIpcClient::Shutdown()
{
	// Dropped without a report, because the user's own switch is not a lost connection.
	Drop(0, "", false);
	Active = false;
	HavePresence = false;
	NextAttemptMs = 0;
	RetryDelayMs = FirstRetryDelayMs;
}

void FDiscordIpcClient::Respond(const char *userId, int reply)
{
	// Before READY the desktop program has not accepted this client, so answers are discarded.
	// Replies other than 0 and 1 send nothing.
	if (!Ready || userId == nullptr) return;
	if (reply == 0)
		SendCommand("CLOSE_ACTIVITY_REQUEST", nullptr, userId);
	else if (reply == 1)
		SendCommand("SEND_ACTIVITY_JOIN_INVITE", nullptr, userId);
}

void FDiscordIpcClient::Poll()
{
	if (!Active) return;
	if (Socket < 0)
	{
		if (AttemptsLeft <= 0 || Now() < NextAttemptMs) return;
		TryConnect();
		if (Socket < 0) return;
	}
	// Flush, ReadIncoming and the callbacks can each drop the connection, which is why the socket
	// is tested again before every further step.
	Flush();
	if (Socket >= 0) ReadIncoming();
	// Tested after reading, so an answer that has already arrived counts even when this poll comes
	// late.
	if (Socket >= 0 && !Ready && Now() - HandshakeSentMs > HandshakeTimeoutMs)
		Drop(DiscordDropNoAnswer, "no answer to the handshake", true);
}

// A desktop program that is not running leaves no socket or a dead one: the attempt fails
// without a word, and the next waits longer.
void FDiscordIpcClient::TryConnect()
{
	// The attempt is charged and the next one scheduled before the result is known. With a first
	// delay of d, the waits are d, 2d, 4d and so on up to the longest; READY sets the delay back.
	AttemptsLeft--;
	NextAttemptMs = Now() + RetryDelayMs;
	RetryDelayMs = std::min(RetryDelayMs * 2, LongestRetryDelayMs);

	const std::string folder = I_DiscordIpcFolder();
	// The desktop program may listen under any number from 0 to 9; the first socket that accepts
	// is used.
	for (int i = 0; i < 10; i++)
	{
		const std::string path = folder + "/discord-ipc-" + std::to_string(i);
		sockaddr_un address{};
		address.sun_family = AF_UNIX;
		// The terminating zero must fit as well. All ten paths have the same length, so if one is
		// too long the others are too.
		if (path.size() >= sizeof(address.sun_path)) return;
		memcpy(address.sun_path, path.c_str(), path.size() + 1);
		// Non-blocking, so neither connecting nor later traffic holds the main loop; close-on-exec
		// keeps the socket out of programs started from here.
		const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
		if (fd < 0) return;
		if (connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0)
		{
			Socket = fd;
			break;
		}
		close(fd);
	}
	if (Socket < 0) return;

	// Each connection starts clean, as half a frame left from an earlier one would shift all frame
	// borders. The handshake timeout counts from here.
	Ready = false;
	Incoming.clear();
	Outgoing.clear();
	HandshakeSentMs = Now();
	rapidjson::StringBuffer text;
	rapidjson::Writer<rapidjson::StringBuffer> json(text);
	json.StartObject();
	json.Key("v");
	json.Int(1);
	json.Key("client_id");
	json.String(AppId.c_str(), rapidjson::SizeType(AppId.size()));
	json.EndObject();
	// The frame is sent as far as possible right away, and a failure there drops the connection,
	// so Socket may be -1 again on return.
	QueueFrame(OpHandshake, text.GetString());
}

void FDiscordIpcClient::Drop(int code, const char *message, bool report)
{
	// Makes a second call harmless, so one lost connection is reported at most once.
	if (Socket < 0) return;
	close(Socket);
	Socket = -1;
	Ready = false;
	Incoming.clear();
	Outgoing.clear();
	// The callback comes last and finds the client already disconnected. The message must not
	// point into Incoming, which is cleared by then. Attempts and delays are untouched, so Poll
	// reconnects on the usual schedule.
	if (report && Callbacks.Disconnected != nullptr) Callbacks.Disconnected(code, message);
}

void FDiscordIpcClient::QueueFrame(uint32_t opcode, const std::string &payload)
{
	if (Socket < 0) return;
	// Checked before anything is appended, so the queue never holds part of a frame that did not
	// fit.
	if (Outgoing.size() + FrameHeaderSize + payload.size() > MaxOutgoing)
	{
		Drop(DiscordDropClosed, "the desktop program stopped reading", true);
		return;
	}
	PutLittle32(Outgoing, opcode);
	PutLittle32(Outgoing, uint32_t(payload.size()));
	Outgoing += payload;
	Flush();
}

void FDiscordIpcClient::Flush()
{
	while (Socket >= 0 && !Outgoing.empty())
	{
		// Without MSG_NOSIGNAL, writing to a socket closed at the other end would raise SIGPIPE,
		// which by default ends the process.
		const ssize_t sent = send(Socket, Outgoing.data(), Outgoing.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
		if (sent > 0)
		{
			// A send may take only part: of 100 queued bytes with 60 sent, the other 40 stay in
			// front for the next round.
			Outgoing.erase(0, size_t(sent));
			continue;
		}
		if (sent < 0 && errno == EINTR) continue;
		// The socket is full; the rest waits in Outgoing for the next Poll.
		if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
		Drop(DiscordDropClosed, "connection closed", true);
	}
}

void FDiscordIpcClient::ReadIncoming()
{
	char buffer[16384];
	size_t taken = 0;
	while (Socket >= 0 && taken < ReadBudget)
	{
		const ssize_t got = recv(Socket, buffer, sizeof(buffer), MSG_DONTWAIT);
		if (got < 0 && errno == EINTR) continue;
		if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
		// Zero bytes mean the other end has closed the connection in order; other errors are
		// treated alike.
		if (got <= 0)
		{
			Drop(DiscordDropClosed, "connection closed", true);
			return;
		}
		taken += size_t(got);
		Incoming.append(buffer, size_t(got));

		// Reads do not follow frame borders, so complete frames are handled and the rest is kept.
		// With 30 bytes and two frames of 10 payload bytes, the first uses 18; of the 12 left, 4
		// are payload, too few, and they wait for the next read.
		size_t at = 0;
		while (Incoming.size() - at >= FrameHeaderSize)
		{
			const uint32_t opcode = GetLittle32(Incoming.data() + at);
			const uint32_t length = GetLittle32(Incoming.data() + at + 4);
			// Checked before waiting for the payload, or a wild length would keep Incoming growing
			// for a frame that never completes.
			if (length > MaxFramePayload)
			{
				Drop(DiscordDropCorrupt, "oversized frame", true);
				return;
			}
			// The loop condition guarantees a whole header, so the subtraction cannot wrap below
			// zero.
			if (Incoming.size() - at - FrameHeaderSize < length) break;
			HandleFrame(opcode, Incoming.data() + at + FrameHeaderSize, length);
			// A frame that ended the connection took the buffer with it.
			if (Socket < 0) return;
			at += FrameHeaderSize + length;
		}
		// Handled frames are removed in one go after the loop, which keeps the payload pointers
		// valid while frames are being handled.
		Incoming.erase(0, at);
	}
}

void FDiscordIpcClient::HandleFrame(uint32_t opcode, const char *payload, size_t length)
{
	if (opcode == OpPing)
	{
		// A ping is answered with its own payload, also before READY.
		QueueFrame(OpPong, std::string(payload, length));
		return;
	}
	if (opcode == OpPong) return;
	if (opcode != OpFrame && opcode != OpClose)
	{
		Drop(DiscordDropCorrupt, "unknown opcode", true);
		return;
	}

	// Iterative parsing: nesting as deep as the frame allows costs no stack.
	rapidjson::Document doc;
	doc.Parse<rapidjson::kParseIterativeFlag>(payload, length);
	if (opcode == OpClose)
	{
		// Refused at the handshake (an unknown application id), the next try would be refused
		// alike: the client waits for the next presence update.
		const bool refused = !Ready;
		const bool readable = !doc.HasParseError() && doc.IsObject();
		const std::string message = readable ? TextMember(doc, "message") : std::string("connection closed");
		// Drop clears Ready, so whether this was a refusal had to be noted beforehand. A close
		// frame without readable JSON still ends the connection, with a general code and text.
		Drop(readable ? IntMember(doc, "code") : DiscordDropClosed, message.c_str(), true);
		// With no attempts left Poll stays idle until UpdatePresence or Initialize grants new
		// ones.
		if (refused) AttemptsLeft = 0;
		return;
	}
	if (doc.HasParseError() || !doc.IsObject())
	{
		Drop(DiscordDropCorrupt, "unreadable frame", true);
		return;
	}

	// A frame without an event name, or with one not listed below, is ignored and the connection
	// stays.
	const std::string event = TextMember(doc, "evt");
	const rapidjson::Value &data = ObjectMember(doc, "data");
	if (event == "READY")
	{
		// Set before the callback and the commands, since Respond and UpdatePresence send only
		// when it is true. A completed handshake also restores the full attempts and the shortest
		// delay.
		Ready = true;
		AttemptsLeft = MaxConnectAttempts;
		RetryDelayMs = FirstRetryDelayMs;
		const FUserTexts user(ObjectMember(data, "user"));
		if (Callbacks.Ready != nullptr) Callbacks.Ready(user.Record());
		for (const char *subscription : {"ACTIVITY_JOIN", "ACTIVITY_SPECTATE", "ACTIVITY_JOIN_REQUEST"})
			if (Socket >= 0) SendCommand("SUBSCRIBE", subscription, nullptr);
		// Sends what UpdatePresence stored while there was no accepted connection, including after
		// a reconnect.
		if (Socket >= 0 && HavePresence) SendPresence();
	}
	else if (event == "ERROR")
	{
		const std::string message = TextMember(data, "message");
		// An error event is only passed on; the connection stays open.
		if (Callbacks.Errored != nullptr) Callbacks.Errored(IntMember(data, "code"), message.c_str());
	}
	else if (event == "ACTIVITY_JOIN")
	{
		const std::string secret = TextMember(data, "secret");
		if (Callbacks.JoinGame != nullptr) Callbacks.JoinGame(secret.c_str());
	}
	else if (event == "ACTIVITY_SPECTATE")
	{
		const std::string secret = TextMember(data, "secret");
		if (Callbacks.SpectateGame != nullptr) Callbacks.SpectateGame(secret.c_str());
	}
	else if (event == "ACTIVITY_JOIN_REQUEST")
	{
		// Held in a local so that the texts outlast the callback, which may answer at once through
		// Respond.
		const FUserTexts user(ObjectMember(data, "user"));
		if (Callbacks.JoinRequest != nullptr) Callbacks.JoinRequest(user.Record());
	}
}

// Event and user id are optional, while "args" is written even when empty. Subscribing with Nonce
// at 4 gives {"cmd":"SUBSCRIBE","evt":"ACTIVITY_JOIN","args":{},"nonce":"5"}.
void FDiscordIpcClient::SendCommand(const char *command, const char *event, const char *userId)
{
	rapidjson::StringBuffer text;
	rapidjson::Writer<rapidjson::StringBuffer> json(text);
	json.StartObject();
	json.Key("cmd");
	json.String(command);
	if (event != nullptr)
	{
		json.Key("evt");
		json.String(event);
	}
	json.Key("args");
	json.StartObject();
	if (userId != nullptr)
	{
		json.Key("user_id");
		json.String(userId);
	}
	json.EndObject();
	json.Key("nonce");
	// Counted up together with SendPresence, so commands of both kinds get different numbers.
	json.String(std::to_string(++Nonce).c_str());
	json.EndObject();
	// The writer escapes zero characters inside texts, so the result can be passed on as a
	// zero-terminated string.
	QueueFrame(OpFrame, text.GetString());
}

void FDiscordIpcClient::SendPresence()
{
	rapidjson::StringBuffer text;
	rapidjson::Writer<rapidjson::StringBuffer> json(text);
	json.StartObject();
	json.Key("cmd");
	json.String("SET_ACTIVITY");
	json.Key("args");
	json.StartObject();
	json.Key("pid");
	json.Int(int(getpid()));
	json.Key("activity");
	json.StartObject();
	if (HaveState)
	{
		json.Key("state");
		json.String(State.c_str(), rapidjson::SizeType(State.size()));
	}
	if (HaveDetails)
	{
		json.Key("details");
		json.String(Details.c_str(), rapidjson::SizeType(Details.size()));
	}
	// Zero stands for no start time; the whole group is then left out instead of being sent empty.
	if (StartTimestamp != 0)
	{
		json.Key("timestamps");
		json.StartObject();
		json.Key("start");
		json.Int64(StartTimestamp);
		json.EndObject();
	}
	if (HaveImage)
	{
		json.Key("assets");
		json.StartObject();
		json.Key("large_image");
		json.String(LargeImageKey.c_str(), rapidjson::SizeType(LargeImageKey.size()));
		json.EndObject();
	}
	json.Key("instance");
	// The field is a number in the presence record but a JSON boolean on the wire: any value
	// except 0 becomes true.
	json.Bool(Instance != 0);
	json.EndObject();
	json.EndObject();
	json.Key("nonce");
	json.String(std::to_string(++Nonce).c_str());
	json.EndObject();
	QueueFrame(OpFrame, text.GetString());
}
