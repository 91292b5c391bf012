// The property record table (gathered from the "greg" section, sorted, checked), the look-up by
// name, the reading of KScript values into parameter slots by a record's pattern, and the class
// look-up the handlers share. The handlers themselves are in the *properties.cpp files beside it.
#include "simulation/gamedata/actors/actorproperties.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/fstring.h"

// Turns a property name and its parsed values into a handler call on a class's defaults. The
// records are gathered, sorted and checked once, on the first look-up or by an explicit call, and
// the binary search relies on that order. ApplyActorProperty finds the record and tests the class,
// DispatchPropertyValues translates the values into slots, and CallPropertyHandler turns a
// handler's recoverable error into an outcome. Dispatches refill the same slots, so a handler must
// not dispatch another property while it still needs its own.
TDynArray<PlayerColorSetEntry> ColorSets;
TDynArray<PainFlashEntry> PainFlashes;

namespace
{
	TDynArray<PropertyRecord *> SortedProperties;
	bool PropertiesGathered = false;

	// The slots are shared by every dispatch, as the front ends are not reentrant.
	PropertyParams SharedParams;

	// Pattern letters compare with bit 0x20 cleared: upper case is required, lower case optional.
	bool IsPatternLetter(char c)
	{
		// The test for 0 is needed because strchr also finds the terminator. A space becomes 0
		// once bit 0x20 is cleared and would match the same way, which isalpha rules out.
		return c != 0 && strchr("IFSTMNCLXZ", c & ~0x20) != nullptr && isalpha((unsigned char)c);
	}
	bool IsOptional(char c)
	{
		// Meaningful for letters only: '0' has the bit set too and '_' has it clear, so callers
		// step over '_' before asking.
		return (c & 0x20) != 0;
	}
} // namespace

FString CheckPropertyPattern(const char *pattern)
{
	FString problem;
	if (pattern == nullptr || *pattern == 0)
	{
		problem = "empty pattern";
		return problem;
	}
	if (pattern[0] == '0')
	{
		if (pattern[1] != 0) problem = "'0' must be the whole pattern";
		return problem;
	}
	for (const char *p = pattern; *p != 0; p++)
	{
		if (*p == '_')
		{
			// "C_f" passes, while "_F", "C_" and "C__f" do not. The dispatch steps over a single
			// '_' after a letter, so a second one would be taken for a pattern letter.
			if (p == pattern || p[-1] == '_' || p[1] == 0)
			{
				problem.Format("'_' at %d does not stand between two letters", int(p - pattern));
				return problem;
			}
			continue;
		}
		if (!IsPatternLetter(*p))
		{
			problem.Format("unknown letter '%c' at %d", *p, int(p - pattern));
			return problem;
		}
	}
	return problem;
}

int InitActorProperties()
{
	if (PropertiesGathered) return int(SortedProperties.Size());
	AutoSegs::Properties.ForEach<PropertyRecord>([](PropertyRecord *rec) { SortedProperties.Push(rec); });
	// FindProperty must compare with the same function as this sort, or its search goes astray.
	std::sort(SortedProperties.begin(), SortedProperties.end(),
	          [](const PropertyRecord *a, const PropertyRecord *b)
	          { return strcasecmp(a->name, b->name) < 0; });
	for (unsigned i = 0; i < SortedProperties.Size(); i++)
	{
		const PropertyRecord *rec = SortedProperties[i];
		FString problem = CheckPropertyPattern(rec->params);
		if (problem.Length() > 0)
		{
			ThrowFatalError("Actor property '%s' has a bad parameter pattern \"%s\": %s", rec->name,
			                rec->params ? rec->params : "", problem.GetText());
		}
		// Sorting puts equal names side by side, so comparing neighbours finds every duplicate,
		// "Health" and "health" included.
		if (i > 0 && strcasecmp(SortedProperties[i - 1]->name, rec->name) == 0)
		{
			ThrowFatalError("Actor property '%s' is registered twice", rec->name);
		}
	}
	PropertiesGathered = true;
	return int(SortedProperties.Size());
}

const TDynArray<PropertyRecord *> &ActorPropertyRecords()
{
	InitActorProperties();
	return SortedProperties;
}

PropertyRecord *FindProperty(const char *name)
{
	InitActorProperties();
	if (name == nullptr) return nullptr;
	// An empty table gives hi = -1, so the loop is skipped and null returned.
	int lo = 0, hi = int(SortedProperties.Size()) - 1;
	while (lo <= hi)
	{
		int mid = (lo + hi) / 2;
		int cmp = strcasecmp(SortedProperties[mid]->name, name);
		if (cmp == 0) return SortedProperties[mid];
		if (cmp < 0)
			lo = mid + 1;
		else
			hi = mid - 1;
	}
	return nullptr;
}

FPropertyOutcome ApplyActorProperty(const char *name, AActor *defaults, PClassInfo *info, FDefinitionBag &bag,
                                    const TDynArray<FPropertyValue> &values)
{
	FPropertyOutcome out{EPropertyResult::Applied, FString()};
	PropertyRecord *rec = FindProperty(name);
	// An info record outside DECORATE gets the same answer as a missing one, so the caller can go
	// on to script properties of that name.
	if (rec == nullptr || (rec->category == PROPCAT_Info && !bag.fromDecorate))
	{
		out.Result = EPropertyResult::Unknown;
		out.Message.Format("'%s' is an unknown actor property\n", name);
		return out;
	}
	if (!PropertyFitsClass(rec, info))
	{
		out.Result = EPropertyResult::WrongClass;
		out.Message.Format("'%s' requires an actor of type '%s'\n", name, rec->clsname);
		return out;
	}
	return DispatchPropertyValues(rec, defaults, info, bag, values);
}

bool PropertyFitsClass(const PropertyRecord *rec, const PClassInfo *info)
{
	// The owner is looked up by name on each call; a record whose class does not exist fits
	// nothing and ends as WrongClass.
	PClassInfo *owner = PClassInfo::FindClass(rec->clsname);
	return owner != nullptr && info != nullptr && info->IsDescendantOf(owner);
}

FPropertyOutcome DispatchPropertyValues(const PropertyRecord *rec, AActor *defaults, PClassInfo *info,
                                        FDefinitionBag &bag, const TDynArray<FPropertyValue> &values)
{
	FPropertyOutcome out{EPropertyResult::Applied, FString()};
	PropertyParams &params = SharedParams;
	params.Reset();
	auto fail = [&](const char *format, const char *arg)
	{
		out.Result = EPropertyResult::Error;
		out.Message.Format(format, arg);
		return out;
	};
	const char *p = rec->params;
	// For '0' the walk is skipped and the handler runs with a count of 0.
	if (*p != '0')
	{
		if (values.Size() == 0) return fail("%s: arguments missing", rec->name);
		for (unsigned v = 0; v < values.Size();)
		{
			const FPropertyValue &value = values[v];
			const bool text = value.Kind == FPropertyValue::Text;
			switch (*p & ~0x20)
			{
			case 'I':
			case 'M':
			case 'N':
				if (text) return fail("%s: a number is expected", rec->name);
				// The cast truncates toward zero: 2.9 gives 2 and -2.9 gives -2.
				params.PushInt(intptr_t(value.Float));
				break;
			case 'F':
				if (text) return fail("%s: a number is expected", rec->name);
				params.PushFloat(value.Float);
				break;
			case 'S':
			case 'T':
				if (!text) return fail("%s: a text is expected", rec->name);
				// The slot holds a pointer into `values`, not a copy, so the text lasts only as
				// long as the caller's array.
				params.PushString(value.String.GetText());
				break;
			case 'C':
				// KScript gives colours as text only.
				if (!text) return fail("%s: a text is expected", rec->name);
				// A colour takes two slots, a kind flag and the text, which moves later values up:
				// the f of "C_f" lands in slot 3.
				params.PushInt(1);
				params.PushString(value.String.GetText());
				break;
			case 'L':
				if (text)
				{
					params.PushInt(1);
					for (; v < values.Size(); v++)
					{
						if (values[v].Kind == FPropertyValue::Text)
							params.PushString(values[v].String.GetText());
					}
					// With three texts the loop leaves v at 3; stepping back to 2 lets the shared
					// v++ below end at 3, the size, so no value seems left over.
					v--; // the last value was consumed here
				}
				else
				{
					params.PushInt(0);
					params.PushInt(intptr_t(value.Float));
				}
				break;
			case 'X':
				if (text) return fail("%s: a number is expected", rec->name);
				params.PushInt(intptr_t(value.Float));
				params.PushEmpty();
				break;
			case 'Z':
				if (text)
				{
					params.PushString(value.String.GetText());
					break;
				}
				// No leading text: an empty slot, and the same value serves the next letter.
				params.PushEmpty();
				// Only the pattern advances here. With "ZF" and the single value 5, slot 1 is
				// empty and slot 2 holds 5.0.
				p++;
				if (*p == '_') p++;
				if (*p == 0) return fail("Too many values for '%s'", rec->name);
				continue;
			}
			v++;
			p++;
			if (*p == '_') p++;
			if (*p == 0)
			{
				if (v < values.Size()) return fail("Too many values for '%s'", rec->name);
				break;
			}
			// Optional letters without a value push nothing, so handlers must consult Count()
			// before reading them. "FFFfff" with three values ends here with a count of 3; with
			// two it is an error.
			if (v == values.Size())
			{
				if (!IsOptional(*p)) return fail("Insufficient parameters for %s", rec->name);
				break;
			}
		}
	}
	return CallPropertyHandler(rec, defaults, info, bag, params);
}

FPropertyOutcome CallPropertyHandler(const PropertyRecord *rec, AActor *defaults, PClassInfo *info,
                                     FDefinitionBag &bag, PropertyParams &params)
{
	FPropertyOutcome out{EPropertyResult::Applied, FString()};
	try
	{
		// Writes a handler made to the defaults before throwing are not undone here, and other
		// exception types pass through to the caller.
		rec->Handler(defaults, info, bag, params);
	}
	catch (const CRecoverableError &err)
	{
		out.Result = EPropertyResult::Error;
		out.Message = err.what();
	}
	return out;
}

PClassInfo *FindClassTentative(const char *name, PClassInfo *base, bool optional)
{
	if (name == nullptr || *name == 0 || strcasecmp(name, "none") == 0) return nullptr;
	FName cname(name);
	PClassInfo *cls = PClassInfo::FindClass(cname);
	if (cls == nullptr)
	{
		// `base` must not be null here: the placeholder is made through it.
		cls = base->FindOrCreatePlaceholder(cname);
		if (optional) cls->bOptional = true;
		return cls;
	}
	if (!cls->IsDescendantOf(base))
	{
		ThrowRecoverableError("%s does not inherit from %s\n", name, base->TypeName.GetChars());
	}
	return cls;
}

int FindStringInList(const char *text, const char *const *list)
{
	for (int i = 0; list[i] != nullptr; i++)
	{
		if (strcasecmp(text, list[i]) == 0) return i;
	}
	return -1;
}
