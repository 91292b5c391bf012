// The test assembler as a program (tools/acsasm runs it): assembles one source text into an ACS
// module file, for fixtures and fuzz seeds made by hand.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "acsasm.h"

int main(int argc, char **argv)
{
	if (argc != 3)
	{
		std::cerr << "usage: acsasm SOURCE OUTPUT\n";
		return 2;
	}
	std::ifstream in(argv[1]);
	if (!in)
	{
		std::cerr << "acsasm: cannot read " << argv[1] << "\n";
		return 1;
	}
	std::stringstream text;
	text << in.rdbuf();
	try
	{
		const std::vector<uint8_t> module = acsasm::Assemble(text.str());
		std::ofstream out(argv[2], std::ios::binary);
		out.write(reinterpret_cast<const char *>(module.data()), std::streamsize(module.size()));
		if (!out)
		{
			std::cerr << "acsasm: cannot write " << argv[2] << "\n";
			return 1;
		}
	}
	catch (const std::exception &e)
	{
		std::cerr << e.what() << "\n";
		return 1;
	}
	return 0;
}
