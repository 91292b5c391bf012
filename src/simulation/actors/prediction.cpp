#include "simulation/actors/prediction.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "simulation/records/actor.h"
#include "simulation/records/blocklink.h"
#include "framework/console/cvars.h"
#include "framework/utility/detmath.h"
#include "framework/utility/engineerrors.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/player.h"
#include "simulation/actors/playerthink.h"
#include "simulation/actors/portalqueries.h"
#include "framework/utility/printf.h"
#include "simulation/records/rendererservice.h"
#include "simulation/records/secnode.h"
#include "simulation/records/viewposition.h"

CUSTOM_CVAR(Float, cl_rubberband_scale, 0.3f, CVF_Archive,
            "share of a prediction gap the view closes per correction")
{
	if (float(self) < 0.f || float(self) > 1.f)
	{
		UCVarValue v;
		v.Float = float(self) < 0.f ? 0.f : 1.f;
		self.SetValue(v, CVAR_Float);
	}
}
CUSTOM_CVAR(Float, cl_rubberband_threshold, 20.f, CVF_Archive, "prediction gaps up to this distance stay")
{
	if (float(self) < 0.1f)
	{
		UCVarValue v;
		v.Float = 0.1f;
		self.SetValue(v, CVAR_Float);
	}
}
CUSTOM_CVAR(Float, cl_rubberband_minmove, 20.f, CVF_Archive, "smallest step of a prediction correction")
{
	if (float(self) < 0.1f)
	{
		UCVarValue v;
		v.Float = 0.1f;
		self.SetValue(v, CVAR_Float);
	}
}
CUSTOM_CVAR(Float, cl_rubberband_limit, 756.f, CVF_Archive,
            "prediction gaps beyond this distance snap; 0 never")
{
	if (float(self) < 0.f)
	{
		UCVarValue v;
		v.Float = 0.f;
		self.SetValue(v, CVAR_Float);
	}
}
CVAR(Float, cl_predict_lerpthreshold, 2.f, CVF_Archive,
     "kept for configurations; prediction does not read it");
CVAR(Float, cl_predict_lerpscale, 0.05f, CVF_Archive, "kept for configurations; prediction does not read it");
CVAR(Bool, cl_noprediction, false, CVF_Archive, "kept for configurations; prediction does not read it");

int32_t LastPredictedTic = -1;
DVector3 LastPredictedPosition = {0, 0, 0};
int32_t LastPredictedPortalGroup = 0;

namespace
{
	float CVarOr(FFloatCVar *cvar, float fallback)
	{
		return cvar != nullptr ? float(*cvar) : fallback;
	}

	// One sector (or portal) of a touching list with the node that came before the body's node
	// in that sector's own list.
	struct FTouchEntry
	{
		Sector *sector;
		FSecnode *before;
		FLinePortal *portal = nullptr; // the line-portal list's entries name their portal
	};

	struct FTouchList
	{
		FSecnode *AActor::*actorList;
		FSecnodeListHead sectorList;
		TDynArray<FTouchEntry> entries;
	};

	// The backups are one set of buffers that only grow, so that once they have their size a
	// pass allocates nothing.
	struct FPredictionBackup
	{
		player_t *player = nullptr; // set while predicting
		AActor *body = nullptr;
		player_t playerCopy;
		TDynArray<uint8_t> bodyBytes; // the whole instance; only the part after the thinker is used
		PClassInfo *bodyClass = nullptr;
		bool bodySpecialsLive = false; // the script strings and arrays copied into bodyBytes
		DVector3 viewOffset;
		int32_t viewFlags = 0;
		bool hadViewPos = false;
		TDynArray<AActor *> sectorThings;
		FTouchList touching[4] = {
		    {&AActor::touchingSectors, &Sector::touching_thinglist, {}},
		    {&AActor::touchingRenderSectors, &Sector::touching_renderthings, {}},
		    {&AActor::SectorPortalNodes, &Sector::sectorportal_thinglist, {}},
		    // The line-portal list: no sector list head, its entries name their portals.
		    {&AActor::RenderNodes, nullptr, {}},
		};
	};

	FPredictionBackup &Backup()
	{
		static FPredictionBackup backup;
		return backup;
	}

	int32_t GroupAt(FLevelLocals *level, const DVector3 &pos)
	{
		Sector *sec = level->PointInSector(pos.X, pos.Y);
		return sec != nullptr ? sec->PortalGroup : 0;
	}

	void SaveTouching(FPredictionBackup &b, AActor *body)
	{
		for (FTouchList &list : b.touching)
		{
			list.entries.Clear();
			for (FSecnode *node = body->*list.actorList; node != nullptr; node = node->thingNext)
			{
				if (list.sectorList == nullptr)
					list.entries.Push({nullptr, nullptr, node->portal});
				else
					list.entries.Push({node->sector, node->sectorPrev});
			}
		}
	}

	// The body's blockmap nodes leave their cells but stay in its chain, so they can go back to
	// the very places they had; the predicted moves link nodes of their own.
	void DetachBlockNodes(AActor *body)
	{
		BlockLinkChanges++;
		for (FBlockLink *node = body->blockNode; node != nullptr; node = node->nextBlock)
		{
			*node->prevActor = node->nextActor;
			if (node->nextActor != nullptr) node->nextActor->prevActor = node->prevActor;
		}
		body->blockNode = nullptr;
	}

	void ReattachBlockNodes(AActor *body)
	{
		BlockLinkChanges++;
		for (FBlockLink *node = body->blockNode; node != nullptr; node = node->nextBlock)
		{
			node->nextActor = *node->prevActor;
			if (node->nextActor != nullptr) node->nextActor->prevActor = &node->nextActor;
			*node->prevActor = node;
		}
	}

	void SaveBody(FPredictionBackup &b, AActor *body)
	{
		PClassInfo *cls = body->GetClass();
		const size_t start = ActorMembersStart;
		b.bodyBytes.Resize(cls->Size);
		memcpy(b.bodyBytes.Data() + start, reinterpret_cast<uint8_t *>(body) + start, cls->Size - start);
		// The script strings and arrays get copies of their own in the backup; the raw bytes
		// would share the body's storage.
		cls->InitSpecialFields(b.bodyBytes.Data(), body, INIT_Special);
		b.bodyClass = cls;
		b.bodySpecialsLive = true;
		b.hadViewPos = body->ViewPos != nullptr && !body->ViewPos->IsDestroyed();
		if (b.hadViewPos)
		{
			b.viewOffset = body->ViewPos->ViewOffset;
			b.viewFlags = body->ViewPos->ViewFlags;
		}
	}

	void RestoreBody(FPredictionBackup &b, AActor *body)
	{
		PClassInfo *cls = b.bodyClass;
		const size_t start = ActorMembersStart;
		// The light lists stay the body's own: their raw bytes would bring back storage a
		// predicted tic may have given up.
		uint8_t lights[sizeof(body->AttachedLights) + sizeof(body->UserLights)];
		memcpy(lights, &body->AttachedLights, sizeof(body->AttachedLights));
		memcpy(lights + sizeof(body->AttachedLights), &body->UserLights, sizeof(body->UserLights));
		cls->DestroySpecialFields(body);
		memcpy(reinterpret_cast<uint8_t *>(body) + start, b.bodyBytes.Data() + start, cls->Size - start);
		memcpy(static_cast<void *>(&body->AttachedLights), lights, sizeof(body->AttachedLights));
		memcpy(static_cast<void *>(&body->UserLights), lights + sizeof(body->AttachedLights),
		       sizeof(body->UserLights));
		b.bodySpecialsLive = false; // the body owns them now
		if (body->ViewPos != nullptr && !body->ViewPos->IsDestroyed() && b.hadViewPos)
		{
			body->ViewPos->ViewOffset = b.viewOffset;
			body->ViewPos->ViewFlags = b.viewFlags;
		}
	}

	bool InSectorList(FSecnode *head, FSecnode *node)
	{
		for (FSecnode *n = head; n != nullptr; n = n->sectorNext)
			if (n == node) return true;
		return false;
	}

	void RebuildTouching(FPredictionBackup &b, AActor *body)
	{
		for (FTouchList &list : b.touching)
		{
			body->*list.actorList = nullptr;
			if (list.sectorList == nullptr)
			{
				// Drawn-through portals keep the body's nodes in their saved order; where the
				// body stands in each portal's own list only the renderer reads.
				FSecnode *portals = nullptr;
				for (unsigned i = list.entries.Size(); i-- > 0;)
					portals = AddLinePortalNode(list.entries[i].portal, body, portals);
				body->*list.actorList = portals;
				continue;
			}
			FSecnode *head = nullptr;
			for (unsigned i = list.entries.Size(); i-- > 0;)
			{
				Sector *sec = list.entries[i].sector;
				head = AddSecnode(sec, body, head, sec->*list.sectorList);
			}
			body->*list.actorList = head;
			// Each node went to the front of its sector's list; it goes back behind the node it
			// followed, when that one is still there.
			FSecnode *node = head;
			for (unsigned i = 0; i < list.entries.Size() && node != nullptr; i++, node = node->thingNext)
			{
				FSecnode *before = list.entries[i].before;
				FSecnode *&sectorHead = node->sector->*list.sectorList;
				if (before == nullptr || before == node || !InSectorList(sectorHead, before)) continue;
				// Out of the front...
				sectorHead = node->sectorNext;
				if (node->sectorNext != nullptr) node->sectorNext->sectorPrev = nullptr;
				// ...and in behind `before`.
				node->sectorPrev = before;
				node->sectorNext = before->sectorNext;
				if (before->sectorNext != nullptr) before->sectorNext->sectorPrev = node;
				before->sectorNext = node;
			}
		}
	}

	void RebuildSectorThings(FPredictionBackup &b, AActor *body)
	{
		Sector *sec = body->CurSector;
		if (sec == nullptr) return;
		AActor **link = &sec->thinglist;
		for (AActor *thing : b.sectorThings)
		{
			// Nothing but the body moves while predicting; an actor gone meanwhile is left out.
			if (thing == nullptr || (thing != body && thing->IsDestroyed())) continue;
			*link = thing;
			thing->sprev = link;
			link = &thing->snext;
		}
		*link = nullptr;
	}

	// The body's position eased from the last prediction toward the new one.
	DVector3 SmoothedPosition(AActor *body, const DVector3 &last, int32_t lastGroup, double scale,
	                          double threshold, double minmove)
	{
		const DVector3 p = body->pos;
		FLevelLocals *level = body->Level;
		const int32_t bodyGroup = body->CurSector != nullptr ? body->CurSector->PortalGroup : 0;
		const DVector2 shift = level->Displacements.getOffset(lastGroup, bodyGroup);
		const DVector3 d(p.X - (last.X + shift.X), p.Y - (last.Y + shift.Y), p.Z - last.Z);
		const double v = det_sqrt(d.X * d.X + d.Y * d.Y + d.Z * d.Z);
		if (v <= std::max(minmove, threshold)) return p;
		double back = v * (1 - scale);
		if (back > v - minmove) back = v - minmove;
		// The way back toward the last guess may cross line portals: follow them, or the view
		// would end up in whatever lies behind the portal's wall.
		const DVector2 spot = OffsetPositionThroughPortals(body, DVector2(-back * d.X / v, -back * d.Y / v));
		return DVector3(spot.X, spot.Y, p.Z - back * d.Z / v);
	}
} // namespace

void P_ResetPrediction()
{
	LastPredictedTic = -1;
	LastPredictedPosition = DVector3(0, 0, 0);
	LastPredictedPortalGroup = 0;
}

void P_PredictPlayer(player_t *player, const FPredictionInput &in)
{
	FPredictionBackup &b = Backup();
	if (in.singletics || in.demoplayback || player == nullptr) return;
	AActor *body = player->mo;
	if (body == nullptr || body->IsDestroyed() || body->Level == nullptr) return;
	if (in.consoleplayer < 0 || in.consoleplayer >= MAXPLAYERS || player != &players[in.consoleplayer])
		return;
	if (player->playerstate != PST_LIVE || !in.netgame || (player->cheats & CF_PREDICTING)) return;
	if (in.gametic == in.localtic || in.ring == nullptr || in.ringSize <= 0) return;
	if (b.player != nullptr) P_UnPredictPlayer();

	b.playerCopy.CopyFrom(*player, false);
	SaveBody(b, body);
	body->flags &= ~uint32_t(AF1_PICKUP);
	body->flags2 &= ~uint32_t(AF2_CANPUSHWALLS);
	player->cheats |= CF_PREDICTING;
	SaveTouching(b, body);
	b.sectorThings.Clear();
	if (!(body->flags & AF1_NOSECTOR) && body->CurSector != nullptr)
	{
		for (AActor *thing = body->CurSector->thinglist; thing != nullptr; thing = thing->snext)
			b.sectorThings.Push(thing);
	}
	DetachBlockNodes(body);
	b.player = player;
	b.body = body;

	const double scale = CVarOr(cl_rubberband_scale, 0.3f);
	const bool banding = LastPredictedTic >= 0 && scale > 0 && scale < 1;
	const double threshold = CVarOr(cl_rubberband_threshold, 20.f);
	const double minmove = CVarOr(cl_rubberband_minmove, 20.f);
	const double limit = CVarOr(cl_rubberband_limit, 756.f);
	const double most = std::max(threshold, minmove);
	bool correct = false, snap = false;
	DVector3 expected;

	for (int32_t i = in.gametic; i < in.localtic; i++)
	{
		// Each predicted tic draws from its own start: the portal crossings of the tic before it
		// (a confirmed one, or an earlier guess) are not on its way, and a jump it asked for
		// was the confirmed view's, which the guess replaces.
		RendererService->EmptyInterpolationPath();
		RendererService->AllowViewInterpolation();
		body->renderflags &= ~ARF1_NOINTERPOLATE;
		if (banding && i == LastPredictedTic)
		{
			const int32_t group = body->CurSector != nullptr ? body->CurSector->PortalGroup : 0;
			const DVector2 shift = body->Level->Displacements.getOffset(LastPredictedPortalGroup, group);
			const double dx = LastPredictedPosition.X + shift.X - body->pos.X;
			const double dy = LastPredictedPosition.Y + shift.Y - body->pos.Y;
			const double dz = LastPredictedPosition.Z - body->pos.Z;
			const double dist2 = dx * dx + dy * dy + dz * dz;
			if (dist2 >= 1.0 / 4294967296.0 && dist2 > most * most)
			{
				correct = true;
				expected = body->pos;
				snap = limit > 0 && dist2 > limit * limit;
			}
		}
		player->oldbuttons = player->cmd.ucmd.buttons;
		player->cmd = in.ring[unsigned(i) % unsigned(in.ringSize)];
		body->Prev = body->pos;
		body->PrevAngle = body->angle;
		body->PrevPitch = body->pitch;
		body->PrevRoll = body->roll;
		body->PrevPortalGroup = body->CurSector != nullptr ? body->CurSector->PortalGroup : 0;
		body->PrevFOV = player->FOV;
		P_PlayerThink(player);
		if (body->IsDestroyed()) break;
		body->CallTick();
	}

	if (correct)
	{
		DebugPrintf(3,
		            "Prediction mismatch at (%.3f, %.3f, %.3f)\nExpected: (%.3f, %.3f, %.3f)\nCorrecting to "
		            "(%.3f, %.3f, %.3f)\n",
		            LastPredictedPosition.X, LastPredictedPosition.Y, LastPredictedPosition.Z, expected.X,
		            expected.Y, expected.Z, body->pos.X, body->pos.Y, body->pos.Z);
		if (snap)
			body->renderflags |= ARF1_NOINTERPOLATE;
		else
		{
			// The view eases from the last guess to the smoothed place, not along the way the
			// new guess took.
			RendererService->EmptyInterpolationPath();
			const DVector3 smooth = SmoothedPosition(body, LastPredictedPosition, LastPredictedPortalGroup,
			                                         scale, threshold, minmove);
			const double dz = smooth.Z - body->pos.Z;
			body->PrevPortalGroup = LastPredictedPortalGroup;
			body->Prev = LastPredictedPosition;
			body->SetOrigin(smooth.X, smooth.Y, smooth.Z, true);
			player->viewz += dz;
		}
	}
	LastPredictedTic = in.localtic;
	LastPredictedPosition = body->pos;
	LastPredictedPortalGroup = GroupAt(body->Level, body->pos);
}

void P_UnPredictPlayer()
{
	FPredictionBackup &b = Backup();
	player_t *player = b.player;
	if (player == nullptr || !(player->cheats & CF_PREDICTING)) return;
	AActor *body = b.body;
	b.player = nullptr;
	b.body = nullptr;

	AActor *camera = AActor::Checked(player->camera);
	const int32_t inventorytics = player->inventorytics;
	const bool controller = player->settings_controller;
	static const FName nameInvSel("InvSel");
	AActor **invsel = nullptr;
	AActor *keptInvSel = nullptr;
	if (body != nullptr && !body->IsDestroyed())
	{
		try
		{
			invsel = static_cast<AActor **>(body->GetScriptVariable(nameInvSel, nullptr));
			keptInvSel = *invsel;
		}
		catch (const CRecoverableError &)
		{
			// A body class without an inventory selection keeps none.
		}
	}

	player->CopyFrom(b.playerCopy, false);
	player->settings_controller = controller;
	player->camera = camera;

	if (body == nullptr || body->IsDestroyed() || body->GetClass() != b.bodyClass)
	{
		// The body went during a predicted tic; its backup has nothing left to go back into.
		if (b.bodySpecialsLive && b.bodyClass != nullptr)
			b.bodyClass->DestroySpecialFields(b.bodyBytes.Data());
		b.bodySpecialsLive = false;
		player->inventorytics = inventorytics;
		return;
	}

	// Every link the predicted moves made goes, then the saved record comes back with the
	// links of its own place, in the order every list had.
	body->UnlinkFromWorld(nullptr);
	RestoreBody(b, body);
	body->snext = nullptr;
	body->sprev = nullptr;
	if (!(body->flags & AF1_NOSECTOR))
	{
		RebuildSectorThings(b, body);
		RebuildTouching(b, body);
	}
	else
	{
		for (FTouchList &list : b.touching)
			body->*list.actorList = nullptr;
	}
	ReattachBlockNodes(body);

	if (invsel != nullptr) *invsel = keptInvSel;
	player->inventorytics = inventorytics;
}
