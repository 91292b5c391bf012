// The native status bar base and its natives (basestatusbar.h). HUD messages and ids come from
// scripts: a null message attaches nothing, and an id or layer of any value stays in range.
#include "common/statusbar/basestatusbar.h"

#include "common/scriptruntime/objects/collector.h"
#include "common/scriptruntime/vm/nativebinder.h"

// Keeps a status bar's messages in one singly linked list per layer, and offers those lists, the
// mug shot and the ACS globals to scripts. AttachMessage links a message at the head of its layer;
// Tick then asks each message whether it has expired, and unlinks and destroys those that have.
// Next is a message's only link, so it must leave its old list before it joins another. The plain
// functions in the unnamed namespace adapt script arguments to the methods and are registered at
// the end.
IMPLEMENT_CLASS(DHUDMessageBase, false, false)
IMPLEMENT_CLASS(DBaseStatusBar, false, false)

bool DHUDMessageBase::Tick()
{
	return false;
}

void DHUDMessageBase::Draw(int, int) {}

size_t DHUDMessageBase::PropagateMark()
{
	// Marks one link only; the rest of the chain is reached as each marked message propagates in
	// its turn.
	GC::Mark(Next);
	return Super::PropagateMark();
}

void FMugShot::SetState(const char *state, bool waitTillDone, bool reset)
{
	// A state that must run to its end is not cut short by another, unless asked.
	if (WaitTillDone && !reset) return;
	State = state;
	// Decides whether the next call is heeded: after SetState("pain", true, false), a
	// SetState("normal", false, false) changes nothing, while the same call with reset true takes
	// effect.
	WaitTillDone = waitTillDone;
}

int FMugShot::GetFace(void *, const char *, int, int)
{
	// The first call after ReceivedWeapon uses the request up. State is written directly, so the
	// grin gets past WaitTillDone, and it stays until SetState replaces it.
	if (Grin)
	{
		Grin = false;
		State = "grin";
	}
	return -1;
}

void DBaseStatusBar::Tick()
{
	for (DHUDMessageBase *&head : Messages)
	{
		// The link that leads to msg, at first the head itself, so removing the first message
		// needs no special case. With A, B, C and B expired, prev is &A->Next, which then receives
		// C.
		DHUDMessageBase **prev = &head;
		for (DHUDMessageBase *msg = head; msg != nullptr;)
		{
			// Read early, because unlinking clears msg->Next.
			DHUDMessageBase *next = msg->Next;
			if (msg->Tick())
			{
				*prev = next;
				msg->Next = nullptr;
				msg->Destroy();
			}
			else
			{
				prev = &msg->Next;
			}
			msg = next;
		}
	}
}

void DBaseStatusBar::Draw(int, double) {}

void DBaseStatusBar::ScreenSizeChanged() {}

void DBaseStatusBar::AttachMessage(DHUDMessageBase *msg, uint32_t id, int layer)
{
	if (msg == nullptr || msg->IsDestroyed()) return;
	if (layer < 0 || layer >= NumLayers) layer = 0;
	// Already attached somewhere: attach once.
	DetachMessage(msg);
	// The message was detached first for a reason: attached again under its own id, it would be
	// found here and destroyed just before being linked. Id 0 replaces nothing, so several
	// messages may carry it.
	if (id != 0)
	{
		if (DHUDMessageBase *old = DetachMessageID(id)) old->Destroy();
	}
	msg->SBarID = id;
	msg->Next = Messages[layer];
	Messages[layer] = msg;
	// The bar now refers to msg, which the collector must learn in case it has already marked the
	// bar in this cycle.
	GC::WriteBarrier(this, msg);
}

// Searches every layer and hands the message back unlinked but not destroyed; null when it was not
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

DHUDMessageBase *DBaseStatusBar::DetachMessageID(uint32_t id)
{
	// The first match wins, from layer 0 upwards and newest first within a layer. Id 0 is compared
	// like any other.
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
			// The head moves on before Destroy runs, so the list does not lead to a destroyed
			// message.
			head = msg->Next;
			msg->Next = nullptr;
			msg->Destroy();
		}
	}
}

size_t DBaseStatusBar::PropagateMark()
{
	for (DHUDMessageBase *&head : Messages)
		GC::Mark(head);
	return Super::PropagateMark();
}

void DBaseStatusBar::OnDestroy()
{
	DetachAllMessages();
	Super::OnDestroy();
}

namespace
{
	// The engine's own bodies, never a script override of the same name.
	void SBar_Tick(DBaseStatusBar *self)
	{
		// The qualified name turns off virtual dispatch, so an override that calls up to this body
		// does not get itself back.
		self->DBaseStatusBar::Tick();
	}
	void SBar_Draw(DBaseStatusBar *self, int state, double ticFrac)
	{
		self->DBaseStatusBar::Draw(state, ticFrac);
	}
	void SBar_ScreenSizeChanged(DBaseStatusBar *self)
	{
		self->DBaseStatusBar::ScreenSizeChanged();
	}
	void SBar_UpdateScreenGeometry(DBaseStatusBar *)
	{
		ViewSizeChanged = true;
	}
	int SBar_GetTopOfStatusbar(DBaseStatusBar *self)
	{
		return self->TopOfStatusbar;
	}
	void SBar_AttachMessage(DBaseStatusBar *self, TNotNull<DHUDMessageBase, "msg"> msg, int id, int layer)
	{
		// A script id of -1 becomes 4294967295; SBar_DetachMessageID converts the same way, so
		// both agree on the id.
		self->AttachMessage(msg, uint32_t(id), layer);
	}
	DHUDMessageBase *SBar_DetachMessage(DBaseStatusBar *self, DHUDMessageBase *msg)
	{
		return self->DetachMessage(msg);
	}
	DHUDMessageBase *SBar_DetachMessageID(DBaseStatusBar *self, int id)
	{
		return self->DetachMessageID(uint32_t(id));
	}
	void SBar_DetachAllMessages(DBaseStatusBar *self)
	{
		self->DetachAllMessages();
	}
	void SBar_ReceivedWeapon(DBaseStatusBar *self)
	{
		self->MugShot.Grin = true;
	}
	void SBar_SetMugshotState(DBaseStatusBar *self, const FString &state, bool waitTillDone, bool reset)
	{
		self->MugShot.SetState(state.GetText(), waitTillDone, reset);
	}
	int SBar_GetMugshot(DBaseStatusBar *self, int accuracy, int stateflags, const FString &defaultFace)
	{
		return self->MugShot.GetFace(self->CPlayer, defaultFace.GetText(), accuracy, stateflags);
	}

	// The numbers must be in range, as in the ACS VM.
	void CheckACSGlobal(int index)
	{
		// One comparison covers both ends: -1 as unsigned is 4294967295 and is refused just as 64
		// is.
		if (unsigned(index) >= 64u) ThrowRecoverableError("Out of bounds memory access in ACS VM");
	}
	int ReadACSGlobal(int array, int index, FString *text)
	{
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
		// Without an installed reader nothing is stored, and the script gets the empty text set
		// above.
		ReadACSGlobal(-1, index, &*result);
	}
	int SBar_GetGlobalACSArrayValue(int array, int index)
	{
		// Checking the array number also keeps out -1, which ReadACSGlobal would take to mean a
		// global variable.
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
DEFINE_NATIVE_METHOD(DBaseStatusBar, UpdateScreenGeometry, SBar_UpdateScreenGeometry);
DEFINE_NATIVE_METHOD(DBaseStatusBar, GetTopOfStatusbar, SBar_GetTopOfStatusbar);
DEFINE_NATIVE_METHOD(DBaseStatusBar, AttachMessage, SBar_AttachMessage);
DEFINE_NATIVE_METHOD(DBaseStatusBar, DetachMessage, SBar_DetachMessage);
DEFINE_NATIVE_METHOD(DBaseStatusBar, DetachMessageID, SBar_DetachMessageID);
DEFINE_NATIVE_METHOD(DBaseStatusBar, DetachAllMessages, SBar_DetachAllMessages);
DEFINE_NATIVE_METHOD(DBaseStatusBar, ReceivedWeapon, SBar_ReceivedWeapon);
DEFINE_NATIVE_METHOD(DBaseStatusBar, SetMugshotState, SBar_SetMugshotState);
DEFINE_NATIVE_METHOD(DBaseStatusBar, GetMugshot, SBar_GetMugshot);
DEFINE_NATIVE_STATIC(DBaseStatusBar, GetGlobalACSValue, SBar_GetGlobalACSValue);
DEFINE_NATIVE_STATIC(DBaseStatusBar, GetGlobalACSString, SBar_GetGlobalACSString);
DEFINE_NATIVE_STATIC(DBaseStatusBar, GetGlobalACSArrayValue, SBar_GetGlobalACSArrayValue);
DEFINE_NATIVE_STATIC(DBaseStatusBar, GetGlobalACSArrayString, SBar_GetGlobalACSArrayString);
