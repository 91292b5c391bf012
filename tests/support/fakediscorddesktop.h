// A stand-in for the desktop Discord program: a Unix socket server on "discord-ipc-N" in a folder
// the test names, which reads and writes the program's frames (uint32 opcode, uint32 length,
// JSON, little-endian), and the scope that points the client's socket search at that folder.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

namespace testsupport
{
	// Sets $XDG_RUNTIME_DIR (the first place the client looks) for the scope, and puts it back.
	class FRuntimeDirScope
	{
	public:
		explicit FRuntimeDirScope(const std::string &folder)
		{
			const char *old = getenv("XDG_RUNTIME_DIR");
			if (old != nullptr) Old = old;
			setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
		}
		~FRuntimeDirScope()
		{
			if (Old)
				setenv("XDG_RUNTIME_DIR", Old->c_str(), 1);
			else
				unsetenv("XDG_RUNTIME_DIR");
		}
		FRuntimeDirScope(const FRuntimeDirScope &) = delete;
		FRuntimeDirScope &operator=(const FRuntimeDirScope &) = delete;

	private:
		std::optional<std::string> Old;
	};

	struct FDiscordFrame
	{
		uint32_t Opcode = 0;
		std::string Payload;
	};

	class FFakeDiscordDesktop
	{
	public:
		// Listens on folder/discord-ipc-<index>; `listening` false leaves a dead socket file, as a
		// desktop program that crashed does.
		FFakeDiscordDesktop(const std::filesystem::path &folder, int index, bool listening = true)
		    : Path(folder / ("discord-ipc-" + std::to_string(index)))
		{
			Listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
			sockaddr_un address{};
			address.sun_family = AF_UNIX;
			strncpy(address.sun_path, Path.c_str(), sizeof(address.sun_path) - 1);
			std::filesystem::remove(Path);
			if (Listener < 0 ||
			    bind(Listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 ||
			    (listening && listen(Listener, 4) != 0))
				Failed = true;
			if (!listening)
			{
				close(Listener);
				Listener = -1;
			}
		}
		~FFakeDiscordDesktop()
		{
			Hangup();
			if (Listener >= 0) close(Listener);
			std::error_code ignored;
			std::filesystem::remove(Path, ignored);
		}
		FFakeDiscordDesktop(const FFakeDiscordDesktop &) = delete;
		FFakeDiscordDesktop &operator=(const FFakeDiscordDesktop &) = delete;

		bool Ok() const { return !Failed; }

		// Takes the next connection waiting; false when none comes within the time.
		bool Accept(int timeoutMs)
		{
			if (Listener < 0 || !WaitReadable(Listener, timeoutMs)) return false;
			Hangup();
			Peer = accept4(Listener, nullptr, nullptr, SOCK_CLOEXEC);
			return Peer >= 0;
		}

		// Closes the connection from this side.
		void Hangup()
		{
			if (Peer >= 0) close(Peer);
			Peer = -1;
		}

		// The next whole frame; nothing when none arrives within the time or the client closed.
		std::optional<FDiscordFrame> ReadFrame(int timeoutMs)
		{
			std::string header;
			if (!ReadExactly(header, 8, timeoutMs)) return std::nullopt;
			FDiscordFrame frame;
			frame.Opcode = Little32(header.data());
			const uint32_t length = Little32(header.data() + 4);
			if (length > (1u << 20) || !ReadExactly(frame.Payload, length, timeoutMs)) return std::nullopt;
			return frame;
		}

		// Frames until one whose payload holds `text`; nothing when the client stops first.
		std::optional<FDiscordFrame> ReadFrameWith(const std::string &text, int timeoutMs)
		{
			while (auto frame = ReadFrame(timeoutMs))
				if (frame->Payload.find(text) != std::string::npos) return frame;
			return std::nullopt;
		}

		bool WriteFrame(uint32_t opcode, const std::string &payload)
		{
			std::string bytes;
			PutLittle32(bytes, opcode);
			PutLittle32(bytes, uint32_t(payload.size()));
			return WriteRaw(bytes + payload);
		}

		bool WriteRaw(const std::string &bytes)
		{
			size_t done = 0;
			while (Peer >= 0 && done < bytes.size())
			{
				const ssize_t n = send(Peer, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
				if (n <= 0) return false;
				done += size_t(n);
			}
			return done == bytes.size();
		}

		// The client closed its end within the time (what it sent before is skipped).
		bool PeerClosed(int timeoutMs)
		{
			char buffer[4096];
			while (Peer >= 0 && WaitReadable(Peer, timeoutMs))
			{
				const ssize_t n = recv(Peer, buffer, sizeof(buffer), 0);
				if (n <= 0) return true;
			}
			return false;
		}

		static void PutLittle32(std::string &out, uint32_t value)
		{
			for (int i = 0; i < 4; i++)
				out += char((value >> (8 * i)) & 0xFF);
		}

	private:
		static uint32_t Little32(const char *bytes)
		{
			const auto *b = reinterpret_cast<const unsigned char *>(bytes);
			return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
		}

		static bool WaitReadable(int fd, int timeoutMs)
		{
			pollfd p{fd, POLLIN, 0};
			return poll(&p, 1, timeoutMs) > 0;
		}

		bool ReadExactly(std::string &out, size_t count, int timeoutMs)
		{
			out.clear();
			char buffer[4096];
			while (out.size() < count)
			{
				if (Peer < 0 || !WaitReadable(Peer, timeoutMs)) return false;
				const ssize_t n = recv(Peer, buffer, std::min(sizeof(buffer), count - out.size()), 0);
				if (n <= 0) return false;
				out.append(buffer, size_t(n));
			}
			return true;
		}

		std::filesystem::path Path;
		int Listener = -1;
		int Peer = -1;
		bool Failed = false;
	};
} // namespace testsupport
