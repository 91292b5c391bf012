// The MODELDEF reader and the model frame tables. A model block is read twice: once for its
// slot count, then for its properties, each `frame` line copying the definition as it stands.
#include "presentation/gamemodels/modeldef.h"

#include <zlib.h>

#include <strings.h>

#include <cctype>
#include <cstring>
#include <unordered_map>

#include "framework/filesystem/filesystem.h"
#include "framework/filesystem/textlumps.h"
#include "framework/console/cvars.h"
#include "framework/models/model.h"
#include "presentation/gamemodels/modellist.h"
#include "presentation/gamemodels/voxelmodel.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/printf.h"
#include "framework/utility/readerlimits.h"
#include "framework/utility/scanner.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "simulation/gamedata/actors/voxeldefs.h"
#include "simulation/gamedata/gamebaseclasses.h"
#include "simulation/records/actor.h"
#include "simulation/records/actorflags.h"
#include "simulation/records/player.h"
#include "simulation/records/psprite.h"

// Builds the table of model definitions and answers which of them replaces a sprite frame.
// InitModels fills it in a fixed order: voxel bindings first, then the MODELDEF lumps, then the
// hash over both. Definitions refer to models by their index in LoadedModels, so the two lists are
// emptied together. Look-ups for decoupled animations go to BaseFrames by class alone; the others
// walk the hash by class, sprite and frame and fall back to the voxel bound to the sprite frame.
TDynArray<ModelFrameDef> ModelFrameDefs;

namespace
{
	// Includes nest at most this deep, as the project's other definition languages do.
	constexpr int MaxIncludeDepth = 16;

	// Each entry is the index of the first definition in its chain, or -1 for an empty one; the
	// chain goes on through ModelFrameDef::hashNext. Indices are used because ModelFrameDefs may
	// move its elements as it grows.
	TDynArray<int> ModelFrameHash;
	// Loaded models and callers of FindBaseFrame hold pointers to these values. That works because
	// an unordered_map keeps its elements in place when it rehashes; a container that moves them
	// would leave those pointers dangling.
	std::unordered_map<const PClassInfo *, ModelFrameDef> BaseFrames;
	// The record made for each voxel binding of sprite frames (only looked up, never walked).
	std::unordered_map<const FVoxelBinding *, int> VoxelFrames;

	// A voxel binding's model frame: one slot, the voxel's model and palette picture, turning
	// at the spin's rate.
	ModelFrameDef VoxelFrameDef(const FVoxelBinding &binding, int model, int skin, int spin)
	{
		ModelFrameDef def;
		def.slotCount = 1;
		def.modelIndices.Push(model);
		def.skinTextures.Push(skin);
		def.surfaceSkinTextures.Resize(32);
		for (int &surface : def.surfaceSkinTextures)
			surface = 0;
		def.frameNumbers.Push(-1);
		def.animationModels.Push(-1);
		def.scale[0] = def.scale[1] = def.scale[2] = float(binding.Scale);
		def.offset[0] = float(binding.xoffset);
		def.offset[1] = float(binding.yoffset);
		def.offset[2] = float(binding.zoffset);
		def.angleOffset = float(binding.AngleOffset);
		if (binding.PitchFromMomentum) def.flags |= MDL_PITCHFROMMOMENTUM;
		if (binding.UseActorPitch) def.flags |= MDL_USEACTORPITCH;
		if (binding.UseActorRoll) def.flags |= MDL_USEACTORROLL;
		// No spin leaves the definition without MDL_ROTATING. A spin of 111 gives a rate of about
		// 2, which is two turns in 200 tics.
		if (spin != 0)
		{
			def.flags |= MDL_ROTATING;
			def.rotationVector[1] = 1;
			def.rotationRate = float(spin / 55.55);
		}
		def.fromVoxel = true;
		return def;
	}

	// The voxel models and frames of every voxel bound to sprite frames, in binding order.
	void AddVoxelFrames()
	{
		VoxelFrames.clear();
		// Several bindings may share one voxel; this map gives them one model between them, while
		// each binding still gets its own definition for its scale, offsets and spin.
		std::unordered_map<const FVoxel *, int> models;
		for (FVoxelBinding *binding : VoxelBindings)
		{
			// A binding skipped here gets no entry in VoxelFrames, so FindModelFrameRaw answers
			// null for its sprite frames.
			if (binding == nullptr || binding->Voxel == nullptr || binding->Voxel->NumMips < 1) continue;
			auto found = models.find(binding->Voxel);
			if (found == models.end())
				found = models
				            .emplace(binding->Voxel,
				                     int(LoadedModels.Push(new FVoxelModel(binding->Voxel, false))))
				            .first;
			// The cast holds because the indices in `models` come only from the FVoxelModel pushed
			// above.
			auto *model = static_cast<FVoxelModel *>(LoadedModels[unsigned(found->second)]);
			const int skin = model->PaletteTexture().texnum;
			VoxelFrames[binding] =
			    int(ModelFrameDefs.Push(VoxelFrameDef(*binding, found->second, skin, binding->PlacedSpin)));
			// The dropped variant must directly follow the placed one: FindModelFrameRaw reaches
			// it as the stored index plus one, under this same comparison of the two spins.
			// Nothing may be pushed between the two.
			if (binding->DroppedSpin != binding->PlacedSpin)
				ModelFrameDefs.Push(VoxelFrameDef(*binding, found->second, skin, binding->DroppedSpin));
		}
	}

	// The variable is read at every look-up, so a change takes effect without rebuilding the
	// tables. A variable that does not exist counts as on.
	bool DrawVoxels()
	{
		const FBaseCVar *var = FindConsoleVariable("r_drawvoxels");
		return var == nullptr || var->GetValueAs(CVAR_Int).Int != 0;
	}

	// The key is the class pointer in 8 bytes, then sprite and frame in 2 bytes each. Both are cut
	// to 16 bits, the width ModelFrameDef stores, so hashing a definition and looking it up
	// produce the same bytes. The value depends on an address and means nothing outside the
	// running process.
	uint32_t ModelFrameKeyHash(const PClassInfo *cls, int sprite, int frame)
	{
		uint8_t key[12];
		const uint64_t pointer = uint64_t(reinterpret_cast<uintptr_t>(cls));
		const uint16_t s = uint16_t(sprite), f = uint16_t(frame);
		memcpy(key, &pointer, 8);
		memcpy(key + 8, &s, 2);
		memcpy(key + 10, &f, 2);
		return uint32_t(crc32(0, key, 12));
	}

	AActor *ClassDefaults(const PClassInfo *cls)
	{
		return reinterpret_cast<AActor *>(cls->Defaults);
	}

	FString Slashed(const char *text)
	{
		FString out = text;
		char *p = out.LockBuffer();
		for (; *p != 0; p++)
			if (*p == '\\') *p = '/';
		out.UnlockBuffer();
		return out;
	}

	const char *const FlagWords[] = {"ignoretranslation",   "pitchfrommomentum",  "interpolatedoubledframes",
	                                 "nointerpolation",     "useactorpitch",      "useactorroll",
	                                 "inheritactorroll",    "inheritactorpitch",  "dontcullbackfaces",
	                                 "noperpixellighting",  "scaleweaponfov",     "modelsareattachments",
	                                 "correctpixelstretch", "forcecullbackfaces", nullptr};
	// Runs parallel to FlagWords: the index FindInTable returns for a word picks the bits here, so
	// a new word needs its entry at the same position in both. The two "inherit" words reuse the
	// actor bits, and inheritactorpitch adds MDL_BADROTATION to turn the pitch's sign.
	const uint32_t FlagBits[] = {MDL_IGNORETRANSLATION,
	                             MDL_PITCHFROMMOMENTUM,
	                             MDL_INTERPOLATEDOUBLEDFRAMES,
	                             MDL_NOINTERPOLATION,
	                             MDL_USEACTORPITCH,
	                             MDL_USEACTORROLL,
	                             MDL_USEACTORROLL,
	                             MDL_USEACTORPITCH | MDL_BADROTATION,
	                             MDL_DONTCULLBACKFACES,
	                             MDL_NOPERPIXELLIGHTING,
	                             MDL_SCALEWEAPONFOV,
	                             MDL_MODELSAREATTACHMENTS,
	                             MDL_CORRECTPIXELSTRETCH,
	                             MDL_FORCECULLBACKFACES};

	// Reads one block from the class name to its closing brace. The properties gather in `def`,
	// and a baseframe or frame line stores a copy of it, so a property affects only the lines
	// after it.
	void ReadModelBlock(FScriptScanner &sc)
	{
		sc.MustGetString();
		PClassInfo *cls = FindActorClass(sc.TokenText);
		if (cls == nullptr || cls->Defaults == nullptr)
			sc.ScriptError("MODELDEF: Unknown actor type '%s'\n", sc.TokenText);
		const char *className = cls->TypeName.GetChars();
		sc.MustGetStringName("{");
		// Taken just after the opening brace, so that the second pass starts again at the first
		// property.
		const FScannerPosition start = sc.SavePos();
		int slots = 0;
		// Moves to the next token and answers false at the closing brace. Running out of text is
		// an error, so neither pass can leave the block unfinished.
		const auto next = [&]
		{
			if (!sc.GetString()) sc.ScriptError("Unexpected end of lump inside model '%s'", className);
			return !sc.CurrentEquals("}");
		};
		while (next())
		{
			if (!sc.CurrentEquals("model")) continue;
			sc.MustGetNumber();
			if (sc.Number < 0) sc.ScriptError("Model index must be 0 or greater in %s", className);
			// The count is kept in 8 bits: a slot past 254 would wrap it.
			if (sc.Number >= 255) sc.ScriptError("Too many models in %s", className);
			slots = sc.Number + 1;
		}
		// The first four slots exist even without a model line, so skin or frame lines may name
		// slots 0 to 3.
		if (slots < 4) slots = 4;
		sc.RestorePos(start);

		ModelFrameDef def;
		def.slotCount = uint8_t(slots);
		def.actorClass = cls;
		// The arrays are indexed by slot and must stay the same length, with 32 surface skins to a
		// slot. A model of -1 means none, and a skin of 0 means none given.
		for (int i = 0; i < slots; i++)
		{
			def.modelIndices.Push(-1);
			def.skinTextures.Push(0);
			def.frameNumbers.Push(0);
			def.animationModels.Push(-1);
			for (int s = 0; s < 32; s++)
				def.surfaceSkinTextures.Push(0);
		}
		FString path;
		// Reads a slot number and checks it against the count from the first pass, which is what
		// keeps the array accesses below in range. `negative` is a format that takes the class
		// name.
		const auto slot = [&](const char *negative)
		{
			sc.MustGetNumber();
			if (sc.Number < 0) sc.ScriptError(negative, className);
			if (sc.Number >= slots) sc.ScriptError("Too many models in %s", className);
			return sc.Number;
		};
		const auto floats = [&](float *out, int count)
		{
			for (int i = 0; i < count; i++)
			{
				sc.MustGetFloat();
				out[i] = float(sc.Float);
			}
		};
		// An empty name gives 0. A skin that cannot be found is only reported, and reading goes
		// on.
		const auto skin = [&](const char *message)
		{
			sc.MustGetString();
			if (sc.TokenText[0] == 0) return 0;
			const FTexHandle found = LoadModelSkin(path.GetText(), Slashed(sc.TokenText).GetText());
			if (found.texnum <= 0) Printf(message, sc.TokenText, className);
			return found.texnum;
		};
		while (next())
		{
			const int flag = sc.FindInTable(FlagWords);
			if (flag >= 0)
			{
				def.flags |= FlagBits[flag];
			}
			else if (sc.CurrentEquals("path"))
			{
				sc.MustGetString();
				path = Slashed(sc.TokenText);
				// The slash is added because the path is put straight in front of file names. It
				// applies to the model, animation and skin lines that follow, not to earlier ones.
				if (!path.IsEmpty() && path[path.Length() - 1] != '/') path += "/";
			}
			else if (sc.CurrentEquals("model") || sc.CurrentEquals("animation"))
			{
				// Noted before slot() reads on, since CurrentEquals looks at the current token,
				// which is then the number.
				const bool model = sc.CurrentEquals("model");
				const int n = slot(model ? "Model index must be 0 or greater in %s"
				                         : "Animation index must be 0 or greater in %s");
				sc.MustGetString();
				const FString file = Slashed(sc.TokenText);
				const int index = FindModel(path.GetText(), file.GetText());
				(model ? def.modelIndices : def.animationModels)[unsigned(n)] = index;
				// A missing file leaves -1 in its slot and does not stop the script.
				if (index < 0)
					Printf(model ? "%s: model not found in %s\n" : "%s: animation model not found in %s\n",
					       file.GetText(), path.GetText());
			}
			else if (sc.CurrentEquals("scale"))
			{
				floats(def.scale, 3);
			}
			else if (sc.CurrentEquals("offset"))
			{
				floats(def.offset, 3);
			}
			else if (sc.CurrentEquals("zoffset"))
			{
				floats(def.offset + 2, 1);
			}
			else if (sc.CurrentEquals("angleoffset"))
			{
				floats(&def.angleOffset, 1);
			}
			else if (sc.CurrentEquals("pitchoffset"))
			{
				floats(&def.pitchOffset, 1);
			}
			else if (sc.CurrentEquals("rolloffset"))
			{
				floats(&def.rollOffset, 1);
			}
			else if (sc.CurrentEquals("rotation-speed"))
			{
				floats(&def.rotationRate, 1);
			}
			else if (sc.CurrentEquals("rotation-vector"))
			{
				floats(def.rotationVector, 3);
			}
			else if (sc.CurrentEquals("rotation-center"))
			{
				floats(def.rotationCenter, 3);
			}
			else if (sc.CurrentEquals("rotating"))
			{
				// Resets the axis, centre and rate, so rotation-vector, rotation-center and
				// rotation-speed count only when they come after this word. Those three do not set
				// MDL_ROTATING themselves.
				def.flags |= MDL_ROTATING;
				def.rotationVector[0] = def.rotationVector[2] = 0;
				def.rotationVector[1] = 1;
				def.rotationCenter[0] = def.rotationCenter[1] = def.rotationCenter[2] = 0;
				def.rotationRate = 1;
			}
			else if (sc.CurrentEquals("userotationcenter"))
			{
				// Clears the centre as well, so a rotation-center line has to follow this word to
				// have effect.
				def.flags |= MDL_USEROTATIONCENTER;
				def.rotationCenter[0] = def.rotationCenter[1] = def.rotationCenter[2] = 0;
			}
			else if (sc.CurrentEquals("skin"))
			{
				const int n = slot("Too many models in %s");
				def.skinTextures[unsigned(n)] = skin("Skin '%s' not found in '%s'\n");
			}
			else if (sc.CurrentEquals("surfaceskin"))
			{
				const int n = slot("Too many models in %s");
				sc.MustGetNumber();
				const int surface = sc.Number;
				if (surface < 0 || surface > 31)
					sc.ScriptError("Invalid MD3 Surface %d in %s", surface, className);
				// Slot 2 with surface 5 is entry 2 * 32 + 5 = 69.
				def.surfaceSkinTextures[unsigned(n * 32 + surface)] =
				    skin("Surface Skin '%s' not found in '%s'\n");
			}
			else if (sc.CurrentEquals("baseframe"))
			{
				// A second baseframe for the class overwrites the same element, so pointers to it
				// stay good and see the new values. A model used by several classes keeps the
				// frame attached last.
				ModelFrameDef &stored = BaseFrames[cls] = def;
				for (int n : stored.modelIndices)
					if (n >= 0 && unsigned(n) < LoadedModels.Size())
						LoadedModels[unsigned(n)]->mAttachedFrame = &stored;
				// FindModelFrameRaw consults the definitions only for classes whose defaults carry
				// this mark.
				ClassDefaults(cls)->hasmodel = 1;
			}
			else if (sc.CurrentEquals("frame") || sc.CurrentEquals("frameindex"))
			{
				const bool named = sc.CurrentEquals("frame");
				sc.MustGetString();
				const int sprite = FindOrAddSprite(sc.TokenText, false);
				if (sprite < 0)
					sc.ScriptError("Unknown sprite %s in model definition for %s", sc.TokenText, className);
				sc.MustGetString();
				// Copied because the reads that follow replace the token text.
				const FString frames = sc.TokenText;
				const int n = slot("Too many models in %s");
				if (named)
				{
					sc.MustGetString();
					// Frame names are looked up in the slot's animation model when it has one,
					// otherwise in its own model. With neither loaded the number stays -1 and the
					// name is not checked.
					const int source = def.animationModels[unsigned(n)] >= 0
					                       ? def.animationModels[unsigned(n)]
					                       : def.modelIndices[unsigned(n)];
					int number = -1;
					if (source >= 0 && unsigned(source) < LoadedModels.Size())
					{
						number = LoadedModels[unsigned(source)]->FindFrame(sc.TokenText);
						if (number < 0) sc.ScriptError("Unknown frame '%s' in %s", sc.TokenText, className);
					}
					def.frameNumbers[unsigned(n)] = number;
				}
				else
				{
					sc.MustGetNumber();
					def.frameNumbers[unsigned(n)] = sc.Number;
				}
				// Each letter yields one definition: "ABC" stores frames 0, 1 and 2. The range
				// runs from 'A' to ']', which is 28. `def` keeps the numbers of other slots, so a
				// second line for the same sprite frame adds its slot to what the first line set.
				for (const char *c = frames.GetText(); *c != 0 && uint8_t(*c) <= 127; c++)
				{
					const int frame = toupper(uint8_t(*c)) - 'A';
					if (frame < 0 || frame > 28) sc.ScriptError("Invalid frame character %c found", *c);
					ModelFrameDef copy = def;
					copy.sprite = int16_t(sprite);
					copy.frame = int16_t(frame);
					ModelFrameDefs.Push(copy);
					ClassDefaults(cls)->hasmodel = 1;
				}
			}
			else
			{
				sc.ScriptMessage("Unrecognized string \"%s\"", sc.TokenText);
			}
		}
	}

	// `includes` counts the includes of the top-level lump being read, nested ones too.
	void ReadModelDefLump(int lump, int depth, FIncludeBudget &includes)
	{
		FScriptScanner sc;
		OpenScannerLumpNum(sc, lump);
		while (sc.GetString())
		{
			if (sc.CurrentEquals("model"))
			{
				ReadModelBlock(sc);
			}
			else if (sc.CurrentEquals("#include"))
			{
				sc.MustGetString();
				const int included = fileSystem.CheckNumForFullName(sc.TokenText, true);
				if (included < 0)
				{
					// This one name may be missing without an error; it is skipped.
					if (strcasecmp(sc.TokenText, "sentinel.modl") != 0)
						sc.ScriptError("Lump '%s' not found", sc.TokenText);
					continue;
				}
				// The top lump has depth 0, so depth 15 is the deepest that is read. The limit
				// also ends a lump that includes itself.
				if (depth + 1 >= MaxIncludeDepth)
					sc.ScriptError("MODELDEF includes nest deeper than %d.", MaxIncludeDepth);
				includes.Take(sc, sc.TokenText);
				ReadModelDefLump(included, depth + 1, includes);
			}
		}
	}
} // namespace

namespace
{
	// Chains every frame definition into the hash that the look-ups walk.
	void HashModelFrames()
	{
		ModelFrameHash.Clear();
		const unsigned count = ModelFrameDefs.Size();
		for (unsigned i = 0; i < count; i++)
			ModelFrameHash.Push(-1);
		// Every definition goes to the head of its chain, so of two with the same class, sprite
		// and frame the later one is found. The modulo is never reached with a count of zero.
		for (unsigned i = 0; i < count; i++)
		{
			ModelFrameDef &def = ModelFrameDefs[i];
			const unsigned h = ModelFrameKeyHash(def.actorClass, def.sprite, def.frame) % count;
			def.hashNext = ModelFrameHash[h];
			ModelFrameHash[h] = int(i);
		}
	}
} // namespace

void InitModels()
{
	ClearLoadedModels();
	ModelFrameDefs.Clear();
	ModelFrameHash.Clear();
	BaseFrames.clear();
	// The indices kept in VoxelFrames stay right because the lumps read afterwards only append to
	// ModelFrameDefs.
	AddVoxelFrames();
	// A script error leaves the definitions read before it; they are hashed all the same, so the
	// look-ups never walk a hash of other definitions.
	try
	{
		int last = 0, lump;
		while ((lump = fileSystem.FindLump("MODELDEF", &last)) != -1)
		{
			// Each top-level lump starts with a fresh budget.
			FIncludeBudget includes;
			ReadModelDefLump(lump, 0, includes);
		}
	}
	catch (...)
	{
		HashModelFrames();
		throw;
	}
	HashModelFrames();
}

ModelFrameDef *FindBaseFrame(const PClassInfo *cls)
{
	const auto found = BaseFrames.find(cls);
	return found != BaseFrames.end() ? &found->second : nullptr;
}

ModelFrameDef *FindModelFrameRaw(const PClassInfo *cls, int sprite, int frame, bool dropped)
{
	if (cls != nullptr && cls->Defaults != nullptr && ClassDefaults(cls)->hasmodel != 0)
	{
		// A decoupled class ends here even when it has no base frame; it does not fall through to
		// the voxels.
		if (ClassDefaults(cls)->flags9 & AF9_DECOUPLEDANIMATIONS) return FindBaseFrame(cls);
		// The hash's own size: definitions are only found once they are hashed.
		const unsigned count = ModelFrameHash.Size();
		if (count != 0)
			for (int i = ModelFrameHash[ModelFrameKeyHash(cls, sprite, frame) % count]; i >= 0;
			     i = ModelFrameDefs[unsigned(i)].hashNext)
			{
				ModelFrameDef &def = ModelFrameDefs[unsigned(i)];
				// Voxel definitions sit in the same chains but have no class, and `cls` is not
				// null here, so they never match.
				if (def.actorClass == cls && def.sprite == sprite && def.frame == frame) return &def;
			}
	}
	// A sprite frame drawn as a voxel.
	if (!DrawVoxels() || sprite < 0 || unsigned(sprite) >= SpriteDefTable.Size()) return nullptr;
	const FSpriteDef &def = SpriteDefTable[unsigned(sprite)];
	if (frame < 0 || frame >= def.numframes || unsigned(def.spriteframes + frame) >= SpriteFrameTable.Size())
		return nullptr;
	const FVoxelBinding *binding = SpriteFrameTable[unsigned(def.spriteframes + frame)].Voxel;
	const auto found = binding != nullptr ? VoxelFrames.find(binding) : VoxelFrames.end();
	if (found == VoxelFrames.end()) return nullptr;
	const int index = found->second + (dropped && binding->DroppedSpin != binding->PlacedSpin ? 1 : 0);
	return &ModelFrameDefs[unsigned(index)];
}

ModelFrameDef *FindModelFrame(AActor *actor, int sprite, int frame, bool dropped)
{
	if (actor == nullptr) return nullptr;
	// Drops a reference to destroyed data, so that the class falls back to the actor's own.
	if (actor->modelData != nullptr && actor->modelData->IsDestroyed()) actor->modelData = nullptr;
	const PClassInfo *cls = actor->modelData != nullptr && actor->modelData->modelDef != nullptr
	                            ? actor->modelData->modelDef
	                            : actor->GetClass();
	// This tests the actor's own flag, while FindModelFrameRaw tests the class defaults, so an
	// actor can be decoupled when its class is not.
	if (actor->flags9 & AF9_DECOUPLEDANIMATIONS) return FindBaseFrame(cls);
	return FindModelFrameRaw(cls, sprite, frame, dropped);
}

bool HasHUDModel(const player_t *player)
{
	if (player == nullptr) return false;
	for (const DPSprite *layer = player->psprites; layer != nullptr; layer = layer->Next)
	{
		if (layer->IsDestroyed() || layer->ID > 2147483644) break;
		// A layer whose caller is gone is passed as null, which FindModelFrame answers with null,
		// and the walk goes on.
		AActor *caller = layer->Caller != nullptr && !layer->Caller->IsDestroyed() ? layer->Caller : nullptr;
		if (FindModelFrame(caller, layer->Sprite, layer->Frame, false) != nullptr) return true;
	}
	return false;
}

uint32_t GetModelFlags(const ModelFrameDef *def, const DActorModelData *data)
{
	uint32_t flags = def->flags;
	// Set bits go in before cleared ones come out, so a bit in both ends up cleared: 0x21 with set
	// 0x60 and clear 0x20 gives 0x41.
	if (data != nullptr && (data->flags & 0x2))
		flags = (flags | uint32_t(data->overrideFlagsSet)) & ~uint32_t(data->overrideFlagsClear);
	return flags;
}
