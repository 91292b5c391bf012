// FraggleScript values, their conversions, and the variables of a script's hash table.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/scriptruntime/objects/collector.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "simulation/levelscripts/fsscript.h"
#include "simulation/records/actor.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/linespecialnames.h"

// Converts FraggleScript values between text, whole numbers, 16.16 fixed point and actors, and
// keeps the variables of a script in hash buckets. A read copies a variable into an FFsValue. A
// write runs the incoming value through the conversion that the variable's own type calls for. A
// name is looked up in the script, then along its parents, with the global script as the last
// stop. Writes that a variable's type forbids leave through the exception thrown by FS_Error.
IMPLEMENT_CLASS(DFsVariable, false, false)

void FS_Error(const char *format, ...)
{
	// Text longer than Message is cut off. Control does not return to the caller, which SetValue
	// relies on: its svt_function case has no break.
	CFsError error;
	va_list args;
	va_start(args, format);
	vsnprintf(error.Message, sizeof(error.Message), format, args);
	va_end(args);
	throw error;
}

int32_t FS_DoubleToFixed(double value)
{
	const double scaled = value * 65536.0;
	// Out-of-range and non-finite values would be undefined conversions: clamp them instead.
	if (!(scaled == scaled)) return 0;
	// The clamps agree with the low-32-bit truncation below: INT64_MAX leaves -1, and the lowest
	// 64-bit value would leave 0.
	if (scaled >= 9.2e18) return int32_t(uint32_t(uint64_t(INT64_MAX)));
	if (scaled <= -9.2e18) return 0;
	// Going through 64 bits makes large values wrap instead of overflowing: 40000.0 scales to
	// 2621440000 and comes out as -1673527296.
	return int32_t(uint32_t(uint64_t(int64_t(scaled))));
}

namespace
{
	int32_t TextToInt(const char *text)
	{
		const long v = strtol(text, nullptr, 10);
		return int32_t(uint32_t(uint64_t(v)));
	}

	// Adds up at most the first four bytes, so names that agree in those share a bucket. Each byte
	// is tested before a later one is read, which keeps short names inside their terminator: "ab"
	// gives 97 + 98 = 195 before the remainder is taken.
	int BucketOf(const char *name)
	{
		const unsigned char *c = reinterpret_cast<const unsigned char *>(name);
		if (c[0] == 0) return 0;
		int sum = c[0] + c[1];
		if (c[1] != 0 && c[2] != 0) sum += c[2] + c[3];
		return sum % FS_VARIABLESLOTS;
	}

	AActor *LiveActor(AActor *actor)
	{
		if (actor == nullptr || actor->IsDestroyed() || !actor->IsNotOwnedInventory()) return nullptr;
		return actor;
	}
} // namespace

int32_t FFsValue::ToInt() const
{
	switch (Type)
	{
	case svt_string:
		return TextToInt(Text.GetText());
	case svt_mobj:
		return -1;
	case svt_fixed:
		// Division rounds toward zero where a shift would round down: -98304, which is -1.5,
		// becomes -1.
		return Number / 65536;
	default:
		return Number;
	}
}

int32_t FFsValue::ToFixed() const
{
	switch (Type)
	{
	case svt_string:
		return FS_DoubleToFixed(strtod(Text.GetText(), nullptr));
	case svt_mobj:
		return -65536;
	case svt_fixed:
		return Number;
	default:
		// Unsigned multiplication wraps where a signed one would be undefined: 32768 becomes the
		// lowest 32-bit number.
		return int32_t(uint32_t(Number) * 65536u);
	}
}

double FFsValue::ToFloat() const
{
	switch (Type)
	{
	case svt_string:
		return strtod(Text.GetText(), nullptr);
	case svt_mobj:
		return -1.0;
	case svt_fixed:
		return Number / 65536.0;
	default:
		return Number;
	}
}

FString FFsValue::ToString() const
{
	char buffer[256];
	switch (Type)
	{
	case svt_string:
		return Text;
	case svt_mobj:
		// A value whose actor is gone has no class to name.
		if (Actor == nullptr || Actor->IsDestroyed()) return FString("null");
		return FString(Actor->GetClass()->TypeName.GetChars());
	case svt_fixed:
		snprintf(buffer, sizeof(buffer), "%g", Number / 65536.0);
		return FString(buffer);
	default:
		snprintf(buffer, sizeof(buffer), "%i", Number);
		return FString(buffer);
	}
}

AActor *FS_ValueToActor(FLevelLocals *level, const FFsValue &value)
{
	// An actor value needs no thinker. Other types are read as an index into SpawnedThings, and a
	// bad index gives null.
	if (value.Type == svt_mobj) return LiveActor(value.Actor);
	int64_t index;
	if (value.Type == svt_string)
		index = strtol(value.Text.GetText(), nullptr, 10);
	else if (value.Type == svt_fixed)
		index = int64_t(value.Number / 65536.0);
	else
		index = value.Number;
	DFraggleThinker *thinker = FS_LevelThinker(level);
	if (thinker == nullptr || index < 0 || index >= int64_t(thinker->SpawnedThings.Size())) return nullptr;
	return LiveActor(thinker->SpawnedThings[unsigned(index)]);
}

// ---- DFsVariable ----

void DFsVariable::GetValue(FFsValue &out)
{
	switch (type)
	{
	case svt_string:
		out.SetString(string.GetText());
		break;
	case svt_mobj:
		if (actor != nullptr && actor->IsDestroyed()) actor = nullptr;
		out.SetMobj(actor);
		break;
	case svt_pInt:
		out.SetInt(intRef != nullptr ? *intRef : 0);
		break;
	case svt_pMobj:
	{
		AActor *a = mobjRef != nullptr ? *mobjRef : nullptr;
		out.SetMobj(a != nullptr && !a->IsDestroyed() ? a : nullptr);
		break;
	}
	case svt_linespec:
		out.SetInt(special != nullptr ? special->number : 0);
		break;
	default:
		out.Type = type;
		out.Number = value;
		break;
	}
}

void DFsVariable::SetValue(FLevelLocals *level, const FFsValue &v)
{
	// An svt_const variable takes the type of the first value assigned to it, and later writes
	// convert to that type.
	if (type == svt_const) type = v.Type;
	switch (type)
	{
	case svt_string:
		string = v.ToString();
		break;
	case svt_int:
		value = v.ToInt();
		break;
	case svt_mobj:
		actor = FS_ValueToActor(level, v);
		// The collector must hear of the new reference, or an already marked variable could hold
		// an actor it then frees.
		GC::WriteBarrier(this, actor);
		break;
	case svt_fixed:
		value = v.ToFixed();
		break;
	case svt_pInt:
		if (readOnly) FS_Error("'%s' is read-only\n", name.GetText());
		if (intRef != nullptr) *intRef = v.ToInt();
		break;
	case svt_pMobj:
		if (mobjRef != nullptr) *mobjRef = FS_ValueToActor(level, v);
		break;
	case svt_function:
		FS_Error("attempt to set function to a value\n");
	default:
		FS_Error("invalid variable type\n");
	}
}

size_t DFsVariable::PropagateMark()
{
	GC::Mark(next);
	GC::Mark(actor);
	return Super::PropagateMark();
}

void DFsVariable::Serialize(FSerializer &arc)
{
	Super::Serialize(arc);
	arc("name", name)("type", type)("string", string)("actor", actor)("value", value)("next", next);
	// The handler and the int and actor pointers are not written, so a type that depends on them
	// cannot be restored.
	if (arc.isReading() && (type < svt_string || type > svt_fixed || type == svt_function))
		ThrowRecoverableError("Savegame value out of range: type");
}

// ---- a script's table ----

DFsVariable *DFsScript::NewVariable(const char *name, int vtype)
{
	auto *variable = new DFsVariable;
	variable->name = name;
	variable->type = vtype;
	const int bucket = BucketOf(name);
	// New variables go to the front of the chain, so a later duplicate hides the earlier one from
	// FindOwnVariable.
	variable->next = variables[bucket];
	variables[bucket] = variable;
	GC::WriteBarrier(this, variable);
	return variable;
}

DFsVariable *DFsScript::NewFunction(const char *name, FsHandler handler)
{
	DFsVariable *variable = NewVariable(name, svt_function);
	variable->handler = handler;
	return variable;
}

DFsVariable *DFsScript::FindOwnVariable(const char *name)
{
	for (DFsVariable *v = variables[BucketOf(name)]; v != nullptr; v = v->next)
	{
		// The first byte settles most of a bucket's names.
		const char *own = v->name.GetText();
		// The test for an empty name comes before strcmp, which would otherwise start beyond both
		// terminators.
		if (own[0] == name[0] && (own[0] == 0 || strcmp(own + 1, name + 1) == 0)) return v;
	}
	return nullptr;
}

DFsVariable *DFsScript::FindVariable(const char *name, DFsScript *global)
{
	DFsScript *current = this;
	while (current != nullptr)
	{
		if (DFsVariable *v = current->FindOwnVariable(name)) return v;
		// The global script has just been searched here. If the parent chain ends without meeting
		// it, the last line searches it instead.
		if (current == global) return nullptr;
		current = current->parent;
	}
	return global != nullptr ? global->FindOwnVariable(name) : nullptr;
}

void DFsScript::ClearVariables(bool complete)
{
	for (DFsVariable *&bucket : variables)
	{
		DFsVariable *v = bucket;
		// A partial clear stops at the first label in each bucket. Because new variables are put
		// in front, those newer than that label go, while the label and everything behind it stay.
		while (v != nullptr && (complete || v->type != svt_label))
		{
			// The link is read before Destroy, so the walk does not depend on what the destroyed
			// variable still holds.
			DFsVariable *following = v->next;
			v->Destroy();
			v = following;
		}
		bucket = v;
	}
}
