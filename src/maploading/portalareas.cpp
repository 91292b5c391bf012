// Portal-area marking: the sections around an invisible plane portal that look exactly like it,
// so the renderers can draw the whole area through the portal.
#include "renderinfo.h"

#include "levellocals.h"

int DefaultSectorPortalType(const FLevelLocals *, int)
{
	return 0;
}

void MarkPortalAreas(FLevelLocals *, SectorPortalTypeLookup) {}
