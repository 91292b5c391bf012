// What the network-game binary tests share: a loopback UDP port for the host and a node's log.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace loopbackport
{
	// A port nobody holds right now, and one no other process is handed between this call and
	// the host's bind: it lies outside the system's ephemeral range, from which every socket
	// bound to port 0 (each guest of every test running beside this one) takes its port. A port
	// from that range was, now and then, taken by another test's guest before the host started,
	// and the host left at once while its guests waited for it to the time limit.
	inline int FreeUdpPort()
	{
		int low = 32768, high = 60999;
		std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low >> high;
		// Below the range if there is room for a wide choice, else above it.
		const int first = low > 12000 ? 10000 : high + 1;
		const int last = low > 12000 ? low - 1 : 65535;
		const int count = last - first + 1;
		std::random_device random;
		const int start = int(random() % unsigned(count));
		for (int i = 0; i < count; i++)
		{
			const int port = first + (start + i) % count;
			const int fd = socket(AF_INET, SOCK_DGRAM, 0);
			sockaddr_in sa{};
			sa.sin_family = AF_INET;
			sa.sin_addr.s_addr = htonl(INADDR_ANY);
			sa.sin_port = htons(uint16_t(port));
			const bool free = bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof(sa)) == 0;
			close(fd);
			if (free) return port;
		}
		return 0;
	}

	// The state-digest mod's lines of a node's log, in order.
	inline std::vector<std::string> DigestLines(const std::string &output)
	{
		std::vector<std::string> lines;
		std::istringstream in(output);
		for (std::string line; std::getline(in, line);)
			if (line.rfind("digest ", 0) == 0) lines.push_back(line);
		return lines;
	}

	inline std::string ReadFile(const std::filesystem::path &path)
	{
		std::ifstream in(path);
		std::stringstream s;
		s << in.rdbuf();
		return s.str();
	}
} // namespace loopbackport
