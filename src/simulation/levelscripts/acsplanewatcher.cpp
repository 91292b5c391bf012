// The plane watcher a script's floor and ceiling triggers arm (acsplanewatcher.h).
#include "simulation/levelscripts/acsplanewatcher.h"

#include "framework/scriptruntime/objects/collector.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "simulation/records/levelserializer.h"
#include "simulation/records/actor.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/mapgeometry.h"
#include "simulation/world/linespecials.h"

// Arm stores the plane's D at that moment and the D at which the watcher is due; Tick then
// compares the live plane with both and, on reaching the mark, runs the line special and destroys
// the watcher, so it fires once at most. Sector and line are saved as level pointers, while the
// activator is a collected object that must be marked.
IMPLEMENT_CLASS(DPlaneWatcher, false, false)

void DPlaneWatcher::Arm(Sector *s, bool onCeiling, int height, int spec, const int32_t *a, AActor *who,
                        Line *l, bool side)
{
	sector = s;
	ceiling = onCeiling;
	special = spec;
	for (int i = 0; i < 5; i++)
		args[i] = a[i];
	activator = who;
	line = l;
	lineside = side;
	const Secplane &plane = ceiling ? s->ceilingplane : s->floorplane;
	lastd = plane.D;
	// With normal.Z 1, D -64 and height 32, the mark is -96. A height of 0 makes watchd equal
	// lastd, and Tick then never fires.
	watchd = plane.D - height * plane.normal.Z;
}

void DPlaneWatcher::Tick()
{
	if (sector == nullptr)
	{
		Destroy();
		return;
	}
	const double d = (ceiling ? sector->ceilingplane : sector->floorplane).D;
	// Tick never updates lastd, so it keeps telling from which side the plane started.
	if ((lastd < watchd && d >= watchd) || (lastd > watchd && d <= watchd))
	{
		if (activator != nullptr && activator->IsDestroyed()) activator = nullptr;
		ExecuteSpecial(Level, special, line, activator, lineside, args[0], args[1], args[2], args[3],
		               args[4]);
		Destroy();
	}
}

size_t DPlaneWatcher::PropagateMark()
{
	GC::Mark(activator);
	return Super::PropagateMark();
}

void DPlaneWatcher::Serialize(FSerializer &arc)
{
	Super::Serialize(arc);
	// Goes first because args are serialized with the special's number below.
	arc("special", special);
	void *s = sector;
	arc.SerializeLevelPointer("sector", ELevelPointerKind::Sector, s);
	sector = static_cast<Sector *>(s);
	arc("ceiling", ceiling)("watchd", watchd)("lastd", lastd)("activator", activator);
	void *l = line;
	arc.SerializeLevelPointer("line", ELevelPointerKind::Line, l);
	line = static_cast<Line *>(l);
	arc("lineside", lineside);
	::Serialize(arc, "args", args, nullptr, special);
}
