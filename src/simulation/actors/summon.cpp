// The summon commands: each names an actor class and queues the network command that spawns
// one in front of the player (the game's command dispatcher runs it), with an optional angle,
// thing id, special and special arguments in the long form.
#include <cstdlib>
#include <vector>

#include "simulation/records/actor.h"
#include "framework/console/dispatch.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/printf.h"
#include "framework/utility/services/gamesessionservice.h"
#include "framework/utility/services/netcommandservice.h"

namespace
{
	void WriteInt16(std::vector<uint8_t> &out, int value)
	{
		out.push_back(uint8_t(uint32_t(value) >> 8));
		out.push_back(uint8_t(value));
	}

	void WriteInt32(std::vector<uint8_t> &out, int value)
	{
		for (int shift = 24; shift >= 0; shift -= 8)
			out.push_back(uint8_t(uint32_t(value) >> shift));
	}

	int IntArgument(FCommandLine &argv, int index)
	{
		return index < argv.argc() ? atoi(argv[index]) : 0;
	}

	void Summon(FCommandLine &argv, uint8_t shortType, uint8_t longType)
	{
		if (GameSessionService->CheckCheatmode(true, false)) return;
		if (argv.argc() < 2) return;
		const char *name = argv[1];
		PClassInfo *type = PClassInfo::FindClass(name);
		if (type == nullptr || !type->IsDescendantOf(RUNTIME_CLASS(AActor)))
		{
			Printf("Unknown actor '%s'\n", name);
			return;
		}
		std::vector<uint8_t> command;
		command.push_back(argv.argc() > 2 ? longType : shortType);
		for (const char *c = type->TypeName.GetChars(); *c != 0; c++)
			command.push_back(uint8_t(*c));
		command.push_back(0);
		if (argv.argc() > 2)
		{
			WriteInt16(command, IntArgument(argv, 2));
			WriteInt16(command, IntArgument(argv, 3));
			command.push_back(uint8_t(IntArgument(argv, 4)));
			for (int i = 5; i < 10; i++)
				WriteInt32(command, IntArgument(argv, i));
		}
		NetCommandService->WriteCommand(command.data(), command.size());
	}
} // namespace

CCMD(summon)
{
	Summon(argv, NetSummon, NetSummonArgs);
}

CCMD(summonfriend)
{
	Summon(argv, NetSummonFriend, NetSummonFriendArgs);
}

CCMD(summonmbf)
{
	Summon(argv, NetSummonFriendMarked, NetSummonFriendArgs);
}

CCMD(summonfoe)
{
	Summon(argv, NetSummonFoe, NetSummonFoeArgs);
}
