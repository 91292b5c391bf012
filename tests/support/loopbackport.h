// What the network-game binary tests share: a loopback UDP port for the host and a node's log.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace loopbackport
{
	// A port nobody holds right now: the system picks it for a socket bound to port 0.
	inline int FreeUdpPort()
	{
		const int fd = socket(AF_INET, SOCK_DGRAM, 0);
		sockaddr_in sa{};
		sa.sin_family = AF_INET;
		sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof(sa));
		socklen_t size = sizeof(sa);
		getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &size);
		close(fd);
		return ntohs(sa.sin_port);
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
