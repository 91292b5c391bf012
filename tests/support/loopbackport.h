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

	inline std::string ReadFile(const std::filesystem::path &path)
	{
		std::ifstream in(path);
		std::stringstream s;
		s << in.rdbuf();
		return s.str();
	}
} // namespace loopbackport
