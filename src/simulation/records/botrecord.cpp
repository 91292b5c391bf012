// The bot record's registration, reset and savegame form.

#include "simulation/records/botrecord.h"

#include "simulation/records/actor.h"
#include "simulation/records/player.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "framework/scriptruntime/vm/vmnatives.h"

// The registry drops a native class's first letter from its name; the bot class keeps its "D"
// in scripts, so its registered name carries one letter more.
ClassReg DBot::RegistrationInfo = {nullptr,
                                   "DDBot",
                                   &DBot::Super::RegistrationInfo,
                                   nullptr,
                                   DBot::PointerOffsets,
                                   TNativeConstructor<DBot, false>::Get(),
                                   nullptr,
                                   (uint32_t)sizeof(DBot)};
TX_REGISTER_IN(creg, &DBot::RegistrationInfo);
PClassInfo *DBot::StaticClass() const
{
	return RegistrationInfo.MyClass;
}
IMPLEMENT_POINTERS_START(DBot)
IMPLEMENT_POINTER(dest)
IMPLEMENT_POINTER(prev)
IMPLEMENT_POINTER(enemy)
IMPLEMENT_POINTER(missile)
IMPLEMENT_POINTER(mate)
IMPLEMENT_POINTER(lastmate)
IMPLEMENT_POINTERS_END
DEFINE_NATIVE_FIELD_RECORD(DDBot, DBot, dest, dest, 0);

// ---- the bot record ----

void DBot::ResetState()
{
	// Only the bot's own fields are reset; nothing of the DThinker part is touched, so the bot
	// keeps its place among the thinkers. The values repeat the member initialisers in the header,
	// and the two must stay in step.
	player = nullptr;
	angle = 0;
	dest = prev = enemy = missile = mate = lastmate = nullptr;
	skill = FBotSkill();
	active = respawn = strafe = react = fight = roam = rocket = 0;
	// The one flag that starts out true.
	firstshot = true;
	sleft = allround = increase = false;
	old[0] = old[1] = 0;
}

void DBot::Serialize(FSerializer &arc)
{
	DThinker::Serialize(arc);
	// The player as its number; -1 for none.
	int32_t playernum = player != nullptr ? int32_t(player - players) : -1;
	arc("player", playernum);
	// The pointer is rebuilt from the index only on reading. A number outside 0 to MAXPLAYERS - 1,
	// the -1 of a bot without a player included, gives null instead of a pointer past the array.
	if (arc.isReading()) player = playernum >= 0 && playernum < MAXPLAYERS ? &players[playernum] : nullptr;
	arc("angle", angle);
	arc("dest", dest)("prev", prev)("enemy", enemy)("missile", missile)("mate", mate)("lastmate", lastmate);
	if (arc.BeginObject("skill"))
	{
		arc("aiming", skill.aiming)("perfection", skill.perfection)("reaction", skill.reaction)("isp",
		                                                                                        skill.isp);
		arc.EndObject();
	}
	arc("active", active)("respawn", respawn)("strafe", strafe)("react", react)("fight", fight)("roam", roam)(
	    "rocket", rocket);
	arc("firstshot", firstshot)("sleft", sleft)("allround", allround)("increase", increase);
	if (arc.BeginArray("old"))
	{
		// The loop is bounded by both the saved count and the two slots: a saved array of one
		// entry fills old[0] and leaves old[1] as it was, and one of five has its last three
		// ignored.
		const unsigned count = arc.isReading() ? arc.ArraySize() : 2;
		for (unsigned i = 0; i < 2 && i < count; i++)
			arc(nullptr, old[i]);
		arc.EndArray();
	}
}

// Shared by all bots; while it is null a bot's tic is just the thinker's own.
void (*DBot::ThinkHook)(DBot *bot) = nullptr;

void DBot::Tick()
{
	DThinker::Tick();
	// Runs after the base tick, and last, so nothing here touches the bot once the hook has
	// returned.
	if (ThinkHook != nullptr) ThinkHook(this);
}
