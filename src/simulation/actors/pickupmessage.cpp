// The pickup message (see pickupmessage.h). Two items taken in one tic with the same message
// print it once; each one printed flashes the status bar's crosshair.
#include "simulation/actors/pickupmessage.h"

#include "framework/utility/fstring.h"
#include "simulation/records/levellocals.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "framework/utility/printf.h"
#include "framework/utility/services/statusbarservice.h"
#include "framework/utility/stringtable.h"

namespace
{
	FString LastMessage;
	int32_t LastMessageTic = -1;
} // namespace

void PrintPickupMessage(FLevelLocals *level, bool localview, const char *text)
{
	if (text == nullptr || text[0] == 0 || !localview) return;
	const int32_t tic = level != nullptr ? level->totaltime : 0;
	if (!gameinfo.nomergepickupmsg && tic == LastMessageTic && LastMessage.Compare(text) == 0) return;
	LastMessage = text;
	LastMessageTic = tic;
	const char *shown = text[0] == '$' ? GStringTable.GetString(text + 1) : text;
	if (shown != nullptr && shown[0] != 0) PrintfEx(0, "%s\n", shown);
	StatusBarService->FlashCrosshair();
}
