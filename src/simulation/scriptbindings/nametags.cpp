// The inventory and weapon name tags: the CVars that choose and colour them, the HUD message they
// become and the script method that shows an item's.
#include "simulation/scriptbindings/nametags.h"

#include "simulation/records/actor.h"
#include "framework/console/cvars.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "framework/utility/services/hudmessagerecord.h"
#include "framework/utility/services/statusbarservice.h"

CUSTOM_CVAR(Int, displaynametags, 3, CVF_Archive, "show names: 1 the selected item, 2 the selected weapon")
{
	if (self < 0 || self > 3) self = 0;
}
CVAR(Int, nametagcolor, 5, CVF_Archive, "text colour of the shown names");

namespace
{
	void ShowTag(AActor *actor, int bit, double y, uint32_t id)
	{
		if (actor == nullptr || !(*displaynametags & bit)) return;
		FHudMessageRecord message;
		message.Kind = FHudMessageRecord::FadeOut;
		message.Text = actor->GetTag();
		message.Color = *nametagcolor;
		message.X = 1.5;
		message.Y = y;
		message.HoldTime = 2.0;
		message.FadeOutTime = 0.35;
		// Without a status bar the service drops the message, as the names need one to show.
		StatusBarService->AttachHudMessage(message, id, 0);
	}
} // namespace

void DisplayNameTag(AActor *actor)
{
	ShowTag(actor, 1, 0.8, 0x564E4953); // "SINV"
}

void DisplayWeaponNameTag(AActor *weapon)
{
	ShowTag(weapon, 2, 0.9, 0x4E504557); // "WEPN"
}

DEFINE_NATIVE_METHOD(AActor, DisplayNameTag, DisplayNameTag);
