// The savegame form of light definition records: one object per record, the keys in a fixed
// order, the fixed-size arrays read only as far as the saved array and the record reach.
#include "simulation/records/lightdefaults.h"

#include <cstdint>

#include "framework/scriptruntime/objects/serializer.h"
#include "framework/utility/tmap.h"

namespace
{
	template <class T> void SerializeFixedArray(FSerializer &arc, const char *key, T *values, unsigned count)
	{
		if (!arc.BeginArray(key)) return;
		const unsigned size = arc.isReading() ? arc.ArraySize() : count;
		for (unsigned i = 0; i < size && i < count; i++)
			Serialize(arc, nullptr, values[i], nullptr);
		arc.EndArray();
	}
} // namespace

void SerializeLightDefaults(FSerializer &arc, FLightDefaults &light)
{
	Serialize(arc, "name", light.name, nullptr);
	SerializeFixedArray(arc, "args", light.args, 5);
	Serialize(arc, "param", light.param, nullptr);
	SerializeFixedArray(arc, "pos", light.pos, 3);
	Serialize(arc, "type", light.type, nullptr);
	Serialize(arc, "attenuate", light.attenuate, nullptr);
	Serialize(arc, "flags", light.flags, nullptr);
	Serialize(arc, "swapped", light.swapped, nullptr);
	Serialize(arc, "spot", light.spot, nullptr);
	Serialize(arc, "explicitpitch", light.explicitpitch, nullptr);
	Serialize(arc, "spotinner", light.spotinner, nullptr);
	Serialize(arc, "spotouter", light.spotouter, nullptr);
	Serialize(arc, "pitch", light.pitch, nullptr);
	arc.EndObject();
}

void SerializeLightDefaultsObject(FSerializer &arc, const char *key, FLightDefaults &light)
{
	if (arc.BeginObject(key)) SerializeLightDefaults(arc, light);
}

void SerializeUserLights(FSerializer &arc, const char *key, TDynArray<FLightDefaults *> &lights)
{
	if (arc.isWriting() && lights.Size() == 0) return;
	if (!arc.BeginArray(key))
	{
		if (arc.isReading())
		{
			for (FLightDefaults *light : lights)
				delete light;
			lights.Clear();
		}
		return;
	}
	if (arc.isReading())
	{
		const unsigned size = arc.ArraySize();
		for (unsigned i = size; i < lights.Size(); i++)
			delete lights[i];
		const unsigned old = lights.Size();
		lights.Resize(size);
		for (unsigned i = old; i < size; i++)
			lights[i] = new FLightDefaults;
	}
	for (FLightDefaults *light : lights)
	{
		// A slot whose saved element is no object keeps the record it had.
		if (arc.BeginObject(nullptr)) SerializeLightDefaults(arc, *light);
	}
	arc.EndArray();
}

TDynArray<FLightDefaults *> LightDefinitions;

namespace
{
	TMap<FName, TDynArray<FLightAssociation>> &Associations()
	{
		static TMap<FName, TDynArray<FLightAssociation>> map;
		return map;
	}

	// The names registered since the last clear: a definition file of thousands of lights would
	// otherwise search the whole list for every new name. Only a hint: a name found here is
	// still searched for in the list itself.
	TMap<FName, bool> &RegisteredNames()
	{
		static TMap<FName, bool> names;
		return names;
	}

	// The last value ApplyLevelLightAttenuation saw; -1 before the first view.
	int LevelAttenuation = -1;

	// The records outlive every light made from them, so they go only with the program.
	struct FLightDefinitionsOwner
	{
		~FLightDefinitionsOwner()
		{
			for (FLightDefaults *def : LightDefinitions)
				delete def;
			LightDefinitions.Clear();
		}
	} LightDefinitionsOwner;
} // namespace

TDynArray<FLightAssociation> *ClassLightAssociations(FName className, bool create)
{
	if (create) return &Associations()[className];
	return Associations().CheckKey(className);
}

FLightDefaults *FindLightDefinition(FName name)
{
	for (FLightDefaults *def : LightDefinitions)
		if (def != nullptr && def->name == name) return def;
	return nullptr;
}

void RegisterLightDefinition(FLightDefaults *def, double sizeFactor)
{
	bool &known = RegisteredNames()[def->name];
	for (unsigned i = 0; known && i < LightDefinitions.Size(); i++)
	{
		if (LightDefinitions[i]->name == def->name)
		{
			delete LightDefinitions[i];
			LightDefinitions.Delete(i);
			break;
		}
	}
	known = true;
	if (def->attenuate != 0)
	{
		// A factor of any size may be written; the sizes stay integers (not a number gives 0).
		const auto scale = [sizeFactor](int32_t size)
		{
			const double v = size * sizeFactor;
			return v >= 2147483647.0 ? INT32_MAX : v <= -2147483648.0 ? INT32_MIN : v == v ? int32_t(v) : 0;
		};
		def->args[3] = scale(def->args[3]);
		def->args[4] = scale(def->args[4]);
	}
	LightDefinitions.Push(def);
}

void ClearLightDefinitions()
{
	for (FLightDefaults *def : LightDefinitions)
		delete def;
	LightDefinitions.Clear();
	RegisteredNames().Clear();
	Associations().Clear();
	LevelAttenuation = -1;
}

void ApplyLevelLightAttenuation(bool attenuate)
{
	if (int(attenuate) == LevelAttenuation) return;
	for (FLightDefaults *def : LightDefinitions)
	{
		if (def->attenuate != -1) continue;
		if (attenuate)
			def->flags |= 0x8;
		else
			def->flags &= ~0x8u;
	}
	LevelAttenuation = int(attenuate);
}
