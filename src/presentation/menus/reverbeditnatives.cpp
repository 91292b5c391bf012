// The natives of the reverb editor's menus (script class ReverbEdit): the fields of the
// environment being edited by row of the REVERBS keyword table, the save menu's choices and the
// menus of environments it builds. The editor's state and commands are the sound library's.
#include <cmath>
#include <cstring>

#include "presentation/menus/reverbeditnatives.h"

#include "framework/sound/reverbedit.h"
#include "framework/sound/reverbs.h"
#include "framework/menu/menudescriptor.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "framework/scriptruntime/vm/vm.h"

namespace
{
	// Rows 0 to 36 are accepted; GetValue and SetValue check against this before they look a field
	// up.
	constexpr int FieldRows = 37;

	// Offset counts bytes from the start of Properties, not of the environment. This holds for
	// number fields only; for a flag the same member is a bit number.
	uint8_t *FieldOf(FReverbEnvironment *env, const FReverbFieldInfo &field)
	{
		return reinterpret_cast<uint8_t *>(&env->Properties) + field.Offset;
	}

	// The label of an environment in the menus: its two ids and its name.
	FString EnvironmentLabel(const FReverbEnvironment *env)
	{
		FString label;
		// The low byte of the ID is the second number and the bits above it the first: 517, or
		// 0x205, shows as (2, 5).
		label.Format("(%d, %d) %s", env->ID >> 8, env->ID & 255, env->Name);
		return label;
	}
} // namespace

// Kind decides how a field is read: 2 is one bit of Flags, 0 an int, and the rest a float. With no
// current environment or a bad row the result is 0.
double ReverbEdit_GetValue(int index)
{
	if (CurrentEnv == nullptr || index < 0 || index >= FieldRows) return 0;
	const FReverbFieldInfo &field = S_ReverbField(index);
	if (field.Kind == 2) return (CurrentEnv->Properties.Flags & (1u << field.Offset)) ? 1.0 : 0.0;
	const uint8_t *at = FieldOf(CurrentEnv, field);
	if (field.Kind == 0)
	{
		int v;
		memcpy(&v, at, sizeof v);
		return v;
	}
	float v;
	memcpy(&v, at, sizeof v);
	return v;
}

// Returns the value as stored, so the caller can show what became of its input after clamping.
// When nothing can be stored, the input comes back unchanged.
double ReverbEdit_SetValue(int index, double value)
{
	if (CurrentEnv == nullptr || index < 0 || index >= FieldRows) return value;
	const FReverbFieldInfo &field = S_ReverbField(index);
	uint8_t *at = FieldOf(CurrentEnv, field);
	// Set for any accepted row, even when the new value equals the old one.
	CurrentEnv->Modified = true;
	if (field.Kind == 2)
	{
		const uint32_t bit = 1u << field.Offset;
		if (value != 0 || std::isnan(value))
			CurrentEnv->Properties.Flags |= bit;
		else
			CurrentEnv->Properties.Flags &= ~bit;
		return value;
	}
	if (field.Kind == 0)
	{
		// NaN and values beyond the integers clamp like any other value out of range.
		const double clamped =
		    std::isnan(value) ? field.Min : std::fmin(std::fmax(value, field.Min), field.Max);
		// Clamping has to precede the conversion, because turning a double beyond the int range
		// into an int is undefined. With limits 0 and 100, 250.7 gives 100 and 42.9 gives 42.
		const int v = int(std::trunc(clamped));
		memcpy(at, &v, sizeof v);
		return v;
	}
	// The table keeps the limits of float fields in thousandths, so a Max of 20000 allows values
	// up to 20.0. NaN becomes the lower limit.
	const double low = field.Min / 1000.0, high = field.Max / 1000.0;
	const float v = float(std::isnan(value) ? low : std::fmin(std::fmax(value, low), high));
	memcpy(at, &v, sizeof v);
	return v;
}

bool ReverbEdit_GrayCheck()
{
	return CurrentEnv != nullptr && CurrentEnv->Builtin;
}

bool ReverbEdit_GetSaveSelection(int index)
{
	return index >= 0 && size_t(index) < ReverbSaveList.size() && ReverbSaveList[size_t(index)].Selected;
}

void ReverbEdit_ToggleSaveSelection(int index)
{
	if (index >= 0 && size_t(index) < ReverbSaveList.size())
		ReverbSaveList[size_t(index)].Selected = !ReverbSaveList[size_t(index)].Selected;
}

void ReverbEdit_FillSaveMenu(DOptionMenuDescriptor *desc)
{
	if (desc == nullptr) return;
	// The first four items are the menu's own and stay. Later ones are rows from an earlier call,
	// dropped so that filling the menu again does not double them.
	if (desc->mItems.Size() > 4) desc->mItems.Resize(4);
	S_FillReverbSaveList();
	for (size_t i = 0; i < ReverbSaveList.size(); i++)
	{
		FString label = EnvironmentLabel(ReverbSaveList[i].Env);
		TDynArray<VMValue> args;
		args.Push(VMValue(&label));
		// The row number is the index into ReverbSaveList that GetSaveSelection and
		// ToggleSaveSelection take, so the items must be made in list order from the list just
		// filled.
		args.Push(VMValue(int(i)));
		args.Push(VMValue(FName("OnOff").GetIndex()));
		DMenuItemBase *item = M_NewOptionItem("OptionMenuItemReverbSaveSelect", args);
		// A failed item ends the filling; the rows added so far remain.
		if (item == nullptr) return;
		desc->mItems.Push(item);
	}
}

void ReverbEdit_FillSelectMenu(const FString &command, DOptionMenuDescriptor *desc)
{
	if (desc == nullptr) return;
	// Unlike the save menu, this one keeps no items of its own.
	desc->mItems.Clear();
	for (FReverbEnvironment *env = Environments; env != nullptr; env = env->Next)
	{
		FString label = EnvironmentLabel(env);
		FString text;
		// Each row runs the given command with the environment's name in quotes, so that a name
		// with spaces stays one argument.
		text.Format("%s \"%s\"", command.GetText(), env->Name);
		TDynArray<VMValue> args;
		args.Push(VMValue(&label));
		args.Push(VMValue(FName(text.GetText()).GetIndex()));
		args.Push(VMValue(0));
		args.Push(VMValue(1));
		DMenuItemBase *item = M_NewOptionItem("OptionMenuItemCommand", args);
		if (item == nullptr) return;
		desc->mItems.Push(item);
	}
}

// With no current environment the name is empty and the id is -1. Otherwise the id is the whole
// number, not the two parts shown in the labels.
void ReverbEdit_GetSelectedEnvironment(TNativeResult<FString> name, TNativeResult<int> id)
{
	*name = CurrentEnv != nullptr ? CurrentEnv->Name : "";
	*id = CurrentEnv != nullptr ? int(CurrentEnv->ID) : -1;
}

DEFINE_NATIVE_STATIC(DReverbEdit, GetValue, ReverbEdit_GetValue);
DEFINE_NATIVE_STATIC(DReverbEdit, SetValue, ReverbEdit_SetValue);
DEFINE_NATIVE_STATIC(DReverbEdit, GrayCheck, ReverbEdit_GrayCheck);
DEFINE_NATIVE_STATIC(DReverbEdit, GetSaveSelection, ReverbEdit_GetSaveSelection);
DEFINE_NATIVE_STATIC(DReverbEdit, ToggleSaveSelection, ReverbEdit_ToggleSaveSelection);
DEFINE_NATIVE_STATIC(DReverbEdit, FillSaveMenu, ReverbEdit_FillSaveMenu);
DEFINE_NATIVE_STATIC(DReverbEdit, FillSelectMenu, ReverbEdit_FillSelectMenu);
DEFINE_NATIVE_STATIC(DReverbEdit, GetSelectedEnvironment, ReverbEdit_GetSelectedEnvironment);
