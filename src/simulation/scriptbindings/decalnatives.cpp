// The script natives that put decals on walls: the decal map thing and A_SprayDecal.
#include <cmath>

#include "simulation/records/actor.h"
#include "simulation/world/decallibrary.h"
#include "simulation/actors/decalspray.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "framework/utility/printf.h"
#include "simulation/world/walldecals.h"

namespace
{
	void Decal_SpawnDecal(AActor *self)
	{
		const int arg0 = self->args[0];
		const FDecalBase *definition = nullptr;
		if (arg0 < 0)
		{
			// A negative first argument is the index of the decal's name; only names that exist.
			const int64_t index = -int64_t(arg0);
			// The index is negated in 64 bits because the lowest int has no positive counterpart
			// in 32. An index past the name table leaves `definition` null.
			if (index < GNameTable.NumNames()) definition = DecalLibrary.FindNode(FName(ENamedName(index)));
		}
		else
		{
			// The second argument extends the number: 5 and 2 give 5 + 256 * 2 = 517. The sum is
			// made in 64 bits so that large arguments cannot wrap, and the range test comes before
			// the cast to 16 bits, which would otherwise turn 65537 into decal 1.
			const int64_t id = int64_t(arg0) + 256 * int64_t(self->args[1]);
			if (id > 0 && id <= 65535) definition = DecalLibrary.GetDecalByNum(uint16_t(id));
		}
		if (definition == nullptr)
		{
			DebugPrintf(1, "Decal actor at (%f,%f) does not have a good template\n", self->pos.X,
			            self->pos.Y);
			return;
		}
		const FDecalTemplate *tpl = definition->GetDecal();
		// Only a template with a negative picture number stops here; a null one goes on to the
		// placing.
		if (tpl != nullptr && tpl->PicNum < 0)
		{
			Printf("Decal actor at (%f,%f) does not have a valid texture\n", self->pos.X, self->pos.Y);
			return;
		}
		// The direction is opposite to the actor's facing: a thing at angle 90 looks for its wall
		// at 270.
		if (PlaceDecalAlongTrace(self->Level, definition, self->CurSector, self->pos.X, self->pos.Y,
		                         self->pos.Z, self->angle + 180, 64, true) == nullptr)
			DebugPrintf(2, "Could not find a wall to stick decal to at (%f,%f)\n", self->pos.X, self->pos.Y);
	}

	void Actor_A_SprayDecal(AActor *self, const FString &name, double distance, double offx, double offy,
	                        double offz, double dirx, double diry, double dirz, bool useBloodColor, int color)
	{
		// A sum of three is finite only if each part is, since infinities of opposite sign add up
		// to NaN. One test therefore covers a whole vector.
		if (!std::isfinite(distance) || !std::isfinite(offx + offy + offz) ||
		    !std::isfinite(dirx + diry + dirz))
			return;
		SprayDecal(self, name.GetText(), useBloodColor, uint32_t(color), distance, DVector3(offx, offy, offz),
		           DVector3(dirx, diry, dirz));
	}
} // namespace

DEFINE_NATIVE_METHOD(ADecal, SpawnDecal, Decal_SpawnDecal);
DEFINE_NATIVE_METHOD(AActor, A_SprayDecal, Actor_A_SprayDecal);
