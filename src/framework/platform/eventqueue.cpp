// The ring and its drain. Main thread only; the ring is never reset, not even by a restart.
#include "framework/platform/eventqueue.h"

#include <cmath>
#include <vector>

#include "framework/console/enginehooks.h"
#include "framework/console/console.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"

// Buffers input events in a fixed ring shared by all the functions here, then drains it on
// request. Posting moves only the write index and draining only the read index; equal indexes mean
// an empty ring, so one slot stays unused. Blanking an event leaves it in place with an empty
// type, which the drain later skips.
CVAR(Float, m_sensitivity_x, 2.0f, CVF_Archive | CVF_GlobalConfig, "horizontal mouse sensitivity");
CVAR(Float, m_sensitivity_y, 2.0f, CVF_Archive | CVF_GlobalConfig, "vertical mouse sensitivity");
CVAR(Bool, invertmouse, false, CVF_Archive | CVF_GlobalConfig, "invert vertical mouse motion");
CVAR(Bool, invertmousex, false, CVF_Archive | CVF_GlobalConfig, "invert horizontal mouse motion");

bool (*MenuResponderHook)(const InputEventData *event) = nullptr;
void (*DeviceChangedHook)() = nullptr;

namespace
{
	constexpr int EventKeyCodes = 456;
	constexpr int IET_None = 0;
	constexpr int IET_DeviceChange = 5;
	constexpr int GUI_KeyDown = 1;
	constexpr int GUI_Char = 4;

	InputEventData EventRing[EVENT_RING_SIZE];
	int EventWriteIndex = 0;
	int EventReadIndex = 0;

	int NextSlot(int index)
	{
		// The mask wraps the index, 127 to 0, and works only while the ring size is a power of
		// two.
		return (index + 1) & (EVENT_RING_SIZE - 1);
	}
} // namespace

void D_PostEvent(const InputEventData *event)
{
	if (event == nullptr) return;
	if (event->type == IET_DeviceChange && EventRing[EventWriteIndex].type == IET_DeviceChange) return;
	// The filter gets a copy, so whatever it changes is queued while the caller's event stays as
	// it was; a true answer discards the event.
	InputEventData copy = *event;
	if (EngineHooks.FilterPostedEvent != nullptr && EngineHooks.FilterPostedEvent(&copy)) return;
	// A full ring would make the head meet the tail and every pending event read as consumed;
	// the newest one goes instead.
	if (NextSlot(EventWriteIndex) == EventReadIndex) return;
	EventRing[EventWriteIndex] = copy;
	EventWriteIndex = NextSlot(EventWriteIndex);
}

void D_ProcessEvents()
{
	// Local to one drain: a release held back now finds its mark gone in the next drain and goes
	// through.
	bool pressedByGame[EventKeyCodes] = {};
	std::vector<InputEventData> deferred;
	while (EventReadIndex != EventWriteIndex)
	{
		const InputEventData event = EventRing[EventReadIndex];
		// Moving on before dispatch means a responder that calls back into the queue sees only
		// events still waiting. Those it posts are handled in this same drain.
		EventReadIndex = NextSlot(EventReadIndex);
		// Guards the array index: codes outside 0 to 455 are still dispatched, but never marked or
		// held back.
		const bool keyInRange = event.data1 >= 0 && event.data1 < EventKeyCodes;
		if (event.type == EV_KeyUp && keyInRange && pressedByGame[event.data1])
		{
			deferred.push_back(event);
			continue;
		}
		if (event.type == IET_None) continue;
		if (event.type == 5 && DeviceChangedHook != nullptr) DeviceChangedHook();
		// When the hook agrees, a press of key 1 skips both the console and the menus and goes
		// straight to the game.
		const bool escapeBypass = event.type == EV_KeyDown && event.data1 == 1 &&
		                          EngineHooks.EscapeBypassesMenus != nullptr &&
		                          EngineHooks.EscapeBypassesMenus();
		if (!escapeBypass && gamestate != GameState_LockedCutscene)
		{
			if (C_Responder(&event)) continue;
			if (MenuResponderHook != nullptr && MenuResponderHook(&event)) continue;
		}
		if (EngineHooks.Responder != nullptr && EngineHooks.Responder(&event) && event.type == EV_KeyDown &&
		    keyInRange)
			pressedByGame[event.data1] = true;
	}
	// Reposted only once the ring is empty; inside the loop, the same release would be found and
	// held back without end. The posting filter sees it a second time.
	for (const InputEventData &event : deferred)
		D_PostEvent(&event);
}

void D_PostMouseMove(int dx, int dy)
{
	float x = float(dx) * float(*m_sensitivity_x);
	// Vertical motion is negated: at sensitivity 2, a move of (3, 5) posts (6, -10), or (6, 10)
	// with invertmouse set.
	float y = -float(dy) * float(*m_sensitivity_y);
	if (*invertmousex) x = -x;
	if (*invertmouse) y = -y;
	if (x == 0 && y == 0) return;
	InputEventData event;
	event.type = EV_Mouse;
	event.x = x;
	event.y = y;
	D_PostEvent(&event);
}

void D_RemoveNextCharEvent()
{
	for (int i = EventReadIndex; i != EventWriteIndex; i = NextSlot(i))
	{
		InputEventData &event = EventRing[i];
		// An event of another kind ends the search, so a character typed after it is kept.
		if (event.type != EV_GUI) break;
		if (event.subtype == GUI_KeyDown)
		{
			event.type = IET_None;
			continue;
		}
		if (event.subtype == GUI_Char) event.type = IET_None;
		break;
	}
}

int D_PendingEventCount()
{
	// The mask also corrects a wrapped difference: write 2 and read 126 give -124, masked to 4,
	// for slots 126, 127, 0 and 1.
	return (EventWriteIndex - EventReadIndex) & (EVENT_RING_SIZE - 1);
}

bool D_TakeEventMatching(bool (*ends)(const InputEventData &event))
{
	for (int i = EventReadIndex; i != EventWriteIndex; i = NextSlot(i))
	{
		if (ends(EventRing[i]))
		{
			// Events before the match are skipped without reaching any responder; those after it
			// stay pending.
			EventReadIndex = NextSlot(i);
			return true;
		}
	}
	EventReadIndex = EventWriteIndex;
	return false;
}
