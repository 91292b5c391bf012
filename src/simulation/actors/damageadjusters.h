// The native bodies of the actor's damage adjusters (virtual slots 16 and 17): god mode against
// a hit and the death states a damage type needs. Installed behind FDamageAdjusterService.
#pragma once

void Actors_InstallDamageAdjusterService();
