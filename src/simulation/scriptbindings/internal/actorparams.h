// How the actor natives take the actors scripts hand them. A script can hold an actor that was
// destroyed or that belongs to a level other than the caller's (a hub's snapshot, a second level
// in a test); the natives treat both as no actor at all: a required one aborts like a null one,
// an optional one gives the native's neutral answer.
#pragma once

#include <cstddef>

#include "simulation/records/actor.h"
#include "framework/scriptruntime/vm/nativebinder.h"

// The unquoted parameter name the direct entry's abort shows.
template <size_t N> struct TActorParamName
{
	char Bare[N] = {};
	char Quoted[N + 2] = {};
	constexpr TActorParamName(const char (&name)[N])
	{
		Quoted[0] = '"';
		for (size_t i = 0; i + 1 < N; i++)
		{
			Bare[i] = name[i];
			Quoted[i + 1] = name[i];
		}
		Quoted[N] = '"';
	}
};

// An actor the caller may not omit. The VM entry refuses a null or destroyed one with the quoted
// name before the call; Get repeats the test for the direct entry (bare name, which a few natives
// spell differently) and adds the level test, which needs self.
template <TActorParamName Name, TActorParamName DirectName = Name> class TRequiredActor
{
public:
	static constexpr const char *QuotedName = Name.Quoted;
	static constexpr const char *BareName = DirectName.Bare;
	explicit TRequiredActor(AActor *actor) : Actor(actor) {}

	AActor *Get(const AActor *self) const
	{
		if (Actor == nullptr || Actor->IsDestroyed() || Actor->Level != self->Level)
			ThrowNullParamError(BareName);
		return Actor;
	}

private:
	AActor *Actor;
};

template <TActorParamName Name, TActorParamName DirectName>
struct TNativeValue<TRequiredActor<Name, DirectName>>
{
	using Param = TRequiredActor<Name, DirectName>;
	static constexpr int Slots = 1;
	static Param Read(const VMValue *slot) { return Param(static_cast<AActor *>(slot->a)); }
	static void Check(const VMValue *slot)
	{
		const auto *actor = static_cast<const AActor *>(slot->a);
		if (actor == nullptr || actor->IsDestroyed()) ThrowNullParamError(Param::QuotedName);
	}
};

// The binder runs Check before the call for the parameter kinds it marks as not-null.
namespace NativeBinding
{
	template <TActorParamName Name, TActorParamName DirectName>
	struct IsNotNull<TRequiredActor<Name, DirectName>> : std::true_type
	{
	};
} // namespace NativeBinding

// An actor the caller may omit: null when it is missing, destroyed or of another level.
inline AActor *OptionalActor(const AActor *self, AActor *actor)
{
	if (actor == nullptr || actor->IsDestroyed() || actor->Level != self->Level) return nullptr;
	return actor;
}
