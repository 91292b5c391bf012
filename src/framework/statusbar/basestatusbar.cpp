// The native status bar base and its natives (basestatusbar.h). HUD messages and ids come from
// scripts: a null message attaches nothing, and an id or layer of any value stays in range.
#include "framework/statusbar/basestatusbar.h"

#include "framework/scriptruntime/objects/collector.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "framework/scriptruntime/vm/vmerrors.h"
#include "framework/scriptruntime/vm/vmnatives.h"
#include "framework/utility/services/drawer2dservice.h"
#include "framework/utility/services/statusbarservice.h"
#include "framework/scriptruntime/vm/nativebinder.h"

// Keeps the HUD messages of a status bar and exposes the bar and its messages to scripts. Each
// layer is a singly linked list through Next, sorted from the highest id to the lowest; attaching,
// detaching, ticking and resizing all walk these lists. Ticking destroys the messages that report
// they are done, and the collector reaches the others from the list heads. Sizing, drawing and
// most mugshot work go to StatusBarService, while optional hooks take over message ticking and
// resizing and read ACS globals. The functions at the end adapt script calls to these methods.
IMPLEMENT_CLASS(DStatusBarCore, false, false)
IMPLEMENT_CLASS(DHUDMessageBase, false, false)
IMPLEMENT_CLASS(DBaseStatusBar, false, false)

DEFINE_NATIVE_FIELD(DStatusBarCore, RelTop);
DEFINE_NATIVE_FIELD(DStatusBarCore, HorizontalResolution);
DEFINE_NATIVE_FIELD(DStatusBarCore, VerticalResolution);
DEFINE_NATIVE_FIELD(DStatusBarCore, CompleteBorder);
DEFINE_NATIVE_FIELD(DStatusBarCore, Alpha);
DEFINE_NATIVE_FIELD(DStatusBarCore, drawOffset);
DEFINE_NATIVE_FIELD(DStatusBarCore, drawClip);
DEFINE_NATIVE_FIELD(DStatusBarCore, fullscreenOffsets);
DEFINE_NATIVE_FIELD(DStatusBarCore, defaultScale);
DEFINE_NATIVE_FIELD(DStatusBarCore, ForceScale);
DEFINE_NATIVE_FIELD(DBaseStatusBar, Centering);
DEFINE_NATIVE_FIELD(DBaseStatusBar, FixedOrigin);
DEFINE_NATIVE_FIELD(DBaseStatusBar, CrosshairSize);
DEFINE_NATIVE_FIELD(DBaseStatusBar, Displacement);
DEFINE_NATIVE_FIELD(DBaseStatusBar, CPlayer);
DEFINE_NATIVE_FIELD(DBaseStatusBar, ShowLog);
DEFINE_NATIVE_FIELD(DBaseStatusBar, artiflashTick);
DEFINE_NATIVE_FIELD(DBaseStatusBar, itemflashFade);

// True means finished, so without an override or a ticker hook a message is removed at its first
// tick.
bool DHUDMessageBase::Tick()
{
	return true;
}

void DHUDMessageBase::Serialize(FSerializer &arc)
{
	Super::Serialize(arc);
	// The link is stored with the id, so saving one message carries the rest of its list along in
	// order.
	arc("next", Next)("sbarid", SBarID);
}

void DHUDMessageBase::Draw(int, int) {}

size_t DHUDMessageBase::PropagateMark()
{
	// The status bar marks only the first message of each layer; the others stay alive through
	// this link.
	GC::Mark(Next);
	return Super::PropagateMark();
}

// The clean scale until the first SetSize asks the service for the screen's.
DBaseStatusBar::DBaseStatusBar()
{
	defaultScale[0] = CleanXfac;
	defaultScale[1] = CleanYfac;
	BaseRelTop = 0;
	StatusBarService->SetSize(this, 0, 320, 200, -1, -1);
}

void DBaseStatusBar::Tick()
{
	for (DHUDMessageBase *&head : Messages)
	{
		// Points at the link that leads to the current message, so removing the first message
		// needs no special case.
		DHUDMessageBase **prev = &head;
		for (DHUDMessageBase *msg = head; msg != nullptr;)
		{
			// Read before the message can be unlinked, since removal clears its Next.
			DHUDMessageBase *next = msg->Next;
			// The hook, when set, replaces the virtual call. Either way true asks for removal.
			if (HUDMessageTicker != nullptr ? HUDMessageTicker(msg) : msg->Tick())
			{
				*prev = next;
				// Cleared before Destroy so that a dead message no longer leads into the live
				// list.
				msg->Next = nullptr;
				msg->Destroy();
			}
			else
			{
				// Advances only past a message that stays; after a removal prev already holds the
				// next one.
				prev = &msg->Next;
			}
			msg = next;
		}
		// Three steps of a sixth of the growth a tic bring a grown crosshair back in 7 tics.
		if (CrosshairSize > 1)
		{
			// Runs once for each layer. From 37/18 the excess is 19/18 and a tic takes off 3/18,
			// so six tics leave 1/18 and the seventh is clamped to 1.
			CrosshairSize -= 1. / 18;
			if (CrosshairSize < 1) CrosshairSize = 1;
		}
	}
	if (artiflashTick > 0) artiflashTick--;
	if (itemflashFade > 0)
	{
		// A full fade of 1 runs out in about 14 tics; the clamp below absorbs the last step's
		// overshoot.
		itemflashFade -= 1. / 14;
		if (itemflashFade < 0) itemflashFade = 0;
	}
}

void DBaseStatusBar::Draw(int state, double ticFrac)
{
	StatusBarService->DrawNative(this, state, ticFrac);
}

void DBaseStatusBar::GrowCrosshair()
{
	// Set, not added, so repeated calls restart the shrinking in Tick without making the crosshair
	// any larger.
	CrosshairSize = 37. / 18;
}

void DBaseStatusBar::ScreenSizeChanged()
{
	// The bar is sized again from its own current values before its messages are told, so they can
	// rely on the new layout.
	StatusBarService->SetSize(this, RelTop, HorizontalResolution, VerticalResolution, -1, -1);
	for (DHUDMessageBase *head : Messages)
		for (DHUDMessageBase *msg = head; msg != nullptr; msg = msg->Next)
		{
			if (HUDMessageResizer != nullptr)
				HUDMessageResizer(msg);
			else
				msg->ScreenSizeChanged();
		}
}

// Puts a message on a layer by unlinking it from wherever it was, destroying an older message with
// the same id, and inserting it in id order. A layer out of range becomes layer 0.
void DBaseStatusBar::AttachMessage(DHUDMessageBase *msg, uint32_t id, int layer)
{
	if (msg == nullptr || msg->IsDestroyed()) return;
	if (layer < 0 || layer >= NumLayers) layer = 0;
	// Already attached somewhere: attach once.
	DetachMessage(msg);
	// Ids 0 and 0xFFFFFFFF replace nothing, so several messages may share them. Any other id is
	// unique across all layers. The message itself must be detached by now, or attaching it again
	// under its old id would destroy it here.
	if (id != 0 && id != 0xFFFFFFFFu)
	{
		if (DHUDMessageBase *old = DetachMessageID(id)) old->Destroy();
	}
	msg->SBarID = id;
	DHUDMessageBase **prev = &Messages[layer];
	// Attaching 7 to 9, 5, 0 passes 9 and stops at 5, giving 9, 7, 5, 0. The comparison is strict,
	// so among equal ids the newest comes first.
	while (*prev != nullptr && (*prev)->SBarID > id)
		prev = &(*prev)->Next;
	msg->Next = *prev;
	// The collector is told of each new reference, as a mark that has already passed the holder
	// would otherwise miss it.
	GC::WriteBarrier(msg, msg->Next);
	*prev = msg;
	GC::WriteBarrier(this, msg);
}

// Searches every layer and unlinks the message without destroying it. Null means that it was not
// attached.
DHUDMessageBase *DBaseStatusBar::DetachMessage(DHUDMessageBase *msg)
{
	if (msg == nullptr) return nullptr;
	for (DHUDMessageBase *&head : Messages)
		for (DHUDMessageBase **prev = &head; *prev != nullptr; prev = &(*prev)->Next)
			if (*prev == msg)
			{
				*prev = msg->Next;
				msg->Next = nullptr;
				return msg;
			}
	return nullptr;
}

// Takes the first match in layer order, so for a shared id such as 0 only one message comes off.
// It is returned alive: AttachMessage destroys it, a script gets it back.
DHUDMessageBase *DBaseStatusBar::DetachMessageID(uint32_t id)
{
	for (DHUDMessageBase *&head : Messages)
		for (DHUDMessageBase **prev = &head; *prev != nullptr; prev = &(*prev)->Next)
			if ((*prev)->SBarID == id)
			{
				DHUDMessageBase *msg = *prev;
				*prev = msg->Next;
				msg->Next = nullptr;
				return msg;
			}
	return nullptr;
}

void DBaseStatusBar::DetachAllMessages()
{
	for (DHUDMessageBase *&head : Messages)
	{
		while (head != nullptr)
		{
			DHUDMessageBase *msg = head;
			// The head moves on before Destroy runs, so the list never holds a destroyed message.
			head = msg->Next;
			msg->Next = nullptr;
			msg->Destroy();
		}
	}
}

size_t DBaseStatusBar::PropagateMark()
{
	// Heads are enough, because each message marks its own Next.
	for (DHUDMessageBase *&head : Messages)
		GC::Mark(head);
	GC::Mark(AltHudObject);
	return Super::PropagateMark();
}

void DBaseStatusBar::OnDestroy()
{
	// What the bar owns is taken apart first, while the bar is still whole; the base class comes
	// last.
	DetachAllMessages();
	if (AltHudObject != nullptr)
	{
		AltHudObject->Destroy();
		AltHudObject = nullptr;
	}
	Super::OnDestroy();
}

namespace
{
	// The message's native operation, which a script override may call as its super.
	bool Msg_Tick(DHUDMessageBase *self)
	{
		return self->Tick();
	}
	void Msg_ScreenSizeChanged(DHUDMessageBase *self)
	{
		self->ScreenSizeChanged();
	}
	void Msg_Draw(DHUDMessageBase *self, int bottom, int visibility)
	{
		self->Draw(bottom, visibility);
	}
} // namespace

DEFINE_NATIVE_METHOD(DHUDMessageBase, Tick, Msg_Tick);
DEFINE_NATIVE_METHOD(DHUDMessageBase, ScreenSizeChanged, Msg_ScreenSizeChanged);
DEFINE_NATIVE_METHOD(DHUDMessageBase, Draw, Msg_Draw);

namespace
{
	// The engine's own bodies, never a script override of the same name.
	void SBar_Tick(DBaseStatusBar *self)
	{
		// The qualified name bypasses virtual dispatch, so an override that calls its super lands
		// here and not in itself again.
		self->DBaseStatusBar::Tick();
	}
	void SBar_Draw(DBaseStatusBar *self, int state, double ticFrac)
	{
		self->DBaseStatusBar::Draw(state, ticFrac);
	}
	void SBar_GrowCrosshair(DBaseStatusBar *self)
	{
		self->DBaseStatusBar::GrowCrosshair();
	}
	void SBar_ScreenSizeChanged(DBaseStatusBar *self)
	{
		self->DBaseStatusBar::ScreenSizeChanged();
	}
	void SBar_UpdateScreenGeometry(DBaseStatusBar *)
	{
		// Only raises a flag; no geometry is worked out during the call.
		ViewSizeChanged = true;
	}
	int SBar_GetTopOfStatusbar(DBaseStatusBar *self)
	{
		return self->StatusBarTop;
	}
	void SBar_AttachMessage(DBaseStatusBar *self, TNotNull<DHUDMessageBase, "msg"> msg, int id, int layer)
	{
		// A script's -1 becomes 0xFFFFFFFF, one of the two ids that replace nothing, and sorts
		// ahead of all others.
		self->AttachMessage(msg, uint32_t(id), layer);
	}
	DHUDMessageBase *SBar_DetachMessage(DBaseStatusBar *self, DHUDMessageBase *msg)
	{
		return self->DetachMessage(msg);
	}
	DHUDMessageBase *SBar_DetachMessageID(DBaseStatusBar *self, int id)
	{
		// Must convert as the attach call does, so that a negative id finds its message again.
		return self->DetachMessageID(uint32_t(id));
	}
	void SBar_DetachAllMessages(DBaseStatusBar *self)
	{
		self->DetachAllMessages();
	}
	void SBar_ReceivedWeapon(DBaseStatusBar *self)
	{
		self->MugShot.EvilGrin = true;
	}
	void SBar_SetMugshotState(DBaseStatusBar *self, const FString &state, bool waitTillDone, bool reset)
	{
		StatusBarService->SetBarMugShotState(self, state.GetText(), waitTillDone, reset);
	}
	int SBar_GetMaxAmount(DBaseStatusBar *self, PClassInfo *item)
	{
		return StatusBarService->GetMaxAmount(self, item);
	}
	int SBar_GetMugshot(DBaseStatusBar *self, int accuracy, int stateflags, const FString &defaultFace)
	{
		return StatusBarService->GetMugShot(self, accuracy, stateflags, defaultFace.GetText());
	}

	// The numbers must be in range, as in the ACS VM; a number outside stops the script that asked,
	// with the trace of where it asked.
	void CheckACSGlobal(int index)
	{
		// The unsigned comparison catches negative numbers too: -1 turns into 4294967295. Accepted
		// numbers are 0 to 63.
		if (unsigned(index) >= 64u) ThrowAbortException(X_OTHER, "Out of bounds memory access in ACS VM");
	}
	int ReadACSGlobal(int array, int index, FString *text)
	{
		// An array of -1 asks for a plain global. Without a reader the value is 0 and text is left
		// untouched.
		return ACSGlobalReader != nullptr ? ACSGlobalReader(array, index, text) : 0;
	}
	int SBar_GetGlobalACSValue(int index)
	{
		CheckACSGlobal(index);
		return ReadACSGlobal(-1, index, nullptr);
	}
	void SBar_GetGlobalACSString(int index, TNativeResult<FString> result)
	{
		CheckACSGlobal(index);
		*result = FString();
		// The result was emptied first, so a script gets an empty string when no reader is set.
		ReadACSGlobal(-1, index, &*result);
	}
	int SBar_GetGlobalACSArrayValue(int array, int index)
	{
		// Only the array number is limited; the index within the array goes to the reader as it
		// is.
		CheckACSGlobal(array);
		return ReadACSGlobal(array, index, nullptr);
	}
	void SBar_GetGlobalACSArrayString(int array, int index, TNativeResult<FString> result)
	{
		CheckACSGlobal(array);
		*result = FString();
		ReadACSGlobal(array, index, &*result);
	}
} // namespace

DEFINE_NATIVE_METHOD(DBaseStatusBar, Tick, SBar_Tick);
DEFINE_NATIVE_METHOD(DBaseStatusBar, Draw, SBar_Draw);
DEFINE_NATIVE_METHOD(DBaseStatusBar, ScreenSizeChanged, SBar_ScreenSizeChanged);
DEFINE_NATIVE_METHOD(DBaseStatusBar, GrowCrosshair, SBar_GrowCrosshair);
DEFINE_NATIVE_METHOD(DBaseStatusBar, UpdateScreenGeometry, SBar_UpdateScreenGeometry);
DEFINE_NATIVE_METHOD(DBaseStatusBar, GetTopOfStatusbar, SBar_GetTopOfStatusbar);
DEFINE_NATIVE_METHOD(DBaseStatusBar, AttachMessage, SBar_AttachMessage);
DEFINE_NATIVE_METHOD(DBaseStatusBar, DetachMessage, SBar_DetachMessage);
DEFINE_NATIVE_METHOD(DBaseStatusBar, DetachMessageID, SBar_DetachMessageID);
DEFINE_NATIVE_METHOD(DBaseStatusBar, DetachAllMessages, SBar_DetachAllMessages);
DEFINE_NATIVE_METHOD(DBaseStatusBar, ReceivedWeapon, SBar_ReceivedWeapon);
DEFINE_NATIVE_METHOD(DBaseStatusBar, SetMugshotState, SBar_SetMugshotState);
DEFINE_NATIVE_METHOD(DBaseStatusBar, GetMugshot, SBar_GetMugshot);
DEFINE_NATIVE_METHOD(DBaseStatusBar, GetMaxAmount, SBar_GetMaxAmount);
// The ACS readers are bound as statics because they take no status bar.
DEFINE_NATIVE_STATIC(DBaseStatusBar, GetGlobalACSValue, SBar_GetGlobalACSValue);
DEFINE_NATIVE_STATIC(DBaseStatusBar, GetGlobalACSString, SBar_GetGlobalACSString);
DEFINE_NATIVE_STATIC(DBaseStatusBar, GetGlobalACSArrayValue, SBar_GetGlobalACSArrayValue);
DEFINE_NATIVE_STATIC(DBaseStatusBar, GetGlobalACSArrayString, SBar_GetGlobalACSArrayString);
