// The weapon sprite layer record: its registration, its leaving the owner's list and its
// savegame form.
#include "simulation/records/psprite.h"

#include "simulation/records/actor.h"
#include "simulation/records/player.h"

IMPLEMENT_CLASS(DPSprite, false, true)

IMPLEMENT_POINTERS_START(DPSprite)
IMPLEMENT_POINTER(Caller)
IMPLEMENT_POINTER(Next)
IMPLEMENT_POINTERS_END

namespace
{
	// An array of two doubles; read back, as many as the document holds, at most two.
	void SerializePair(FSerializer &arc, const char *key, DVector2 &pair)
	{
		if (!arc.BeginArray(key)) return;
		if (arc.isWriting())
		{
			arc(nullptr, pair.X);
			arc(nullptr, pair.Y);
		}
		else
		{
			const unsigned n = arc.ArraySize();
			if (n > 0) arc(nullptr, pair.X);
			if (n > 1) arc(nullptr, pair.Y);
		}
		arc.EndArray();
	}
} // namespace

void DPSprite::OnDestroy()
{
	if (Owner != nullptr)
	{
		// Walking from the head finds the link that points here; a layer already cut out of the
		// list leaves it alone.
		DPSprite **link = &Owner->psprites;
		for (int guard = 0; *link != nullptr && guard < 1 << 20; guard++)
		{
			if (*link == this)
			{
				*link = Next;
				break;
			}
			link = &(*link)->Next;
		}
	}
	Next = nullptr;
	Super::OnDestroy();
}

void DPSprite::ResetInterpolation()
{
	oldx = x;
	oldy = y;
	for (int i = 0; i < 4; i++)
		InterpPrev[i] = InterpCur[i];
	InterpolateTic = false;
}

void DPSprite::Serialize(FSerializer &arc)
{
	Super::Serialize(arc);
	arc("next", Next);
	arc("caller", Caller);
	void *owner = Owner;
	arc.SerializeLevelPointer("owner", ELevelPointerKind::Player, owner);
	Owner = static_cast<player_t *>(owner);
	arc("flags", Flags);
	arc.SerializeState("state", CurState, nullptr);
	arc("tics", Tics);
	FTranslationHandle translation{int32_t(Translation)};
	arc("translation", translation);
	Translation = uint32_t(translation.ID);
	arc.SerializeSprite("sprite", Sprite, nullptr);
	arc("frame", Frame);
	arc("id", ID);
	arc("x", x);
	arc("y", y);
	arc("oldx", oldx);
	arc("oldy", oldy);
	arc("alpha", alpha);
	SerializePair(arc, "pivot", pivot);
	SerializePair(arc, "scale", scale);
	arc("rotation", rotation);
	arc("halign", HAlign);
	arc("valign", VAlign);
	arc("renderstyle_", RenderStyle);
	SerializePair(arc, "baseScale", baseScale);
}

int32_t DPSprite::GetTranslation(const AActor *owner) const
{
	if ((Flags & PSPF_PLAYERTRANSLATED) && owner != nullptr) return int32_t(owner->Translation.index());
	return int32_t(Translation);
}
