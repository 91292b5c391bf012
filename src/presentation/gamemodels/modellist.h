// The model list with its loader, which knows every format, the game's voxels among them: a model
// is known everywhere by its index in LoadedModels.
#pragma once

#include "framework/models/model.h"

// Every loaded model, by index; deleted at exit.
extern TDynArray<FModel *> LoadedModels;

// The index of the model file path + name, loading it on first use (one load per name in any
// letter case); -1, with a console message, when it is missing, too large or of no known format.
int FindModel(const char *path, const char *name);
void DestroyAllVertexBuffers();
// Deletes every model (the start of a new read of the model definitions).
void ClearLoadedModels();
// Makes the model list the program's ModelFileService (savegames name models through it).
void Models_InstallFileService();
