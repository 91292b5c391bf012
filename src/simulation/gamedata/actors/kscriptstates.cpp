// State blocks of KScript actor classes: labels, state lines and jumps into the class's state
// builder, the actions of the states as direct calls or anonymous functions, and the finishing of
// every actor class of the lump.
#include <algorithm>

#include "simulation/gamedata/actors/actionfunctions.h"
#include "simulation/gamedata/actors/actorinfo.h"
#include "framework/compiler/calls.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/engineerrors.h"
#include "framework/compiler/expression.h"
#include "framework/compiler/identifiers.h"
#include "simulation/gamedata/actors/kccdoomcompiler.h"
#include "simulation/gamedata/actors/loadactors.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "simulation/gamedata/actors/statelights.h"
#include "simulation/gamedata/actors/states.h"
#include "simulation/gamedata/decorate/gameexpressions.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/vm/vmbuilder.h"
#include "framework/scriptruntime/objects/worldservice.h"

namespace
{
	// Walks a circular list of syntax nodes, so a null `first` means an empty list and a single
	// node links to itself. A `return` inside the callback ends that node only and cannot stop the
	// walk.
	template <class F> void ForEachInRing(SyntaxNode *first, F f)
	{
		if (first == nullptr) return;
		SyntaxNode *node = first;
		// The end test runs after the body because the start node is also the end mark; testing
		// first would visit nothing.
		do
		{
			// Read before the callback runs, so the callback may change this node's `Next` without
			// derailing the walk.
			SyntaxNode *next = node->Next;
			f(node);
			node = next;
		} while (node != first);
	}

	// The use flags of a block's qualifier; 0 for a name that is none.
	int QualifierUseFlag(FName name)
	{
		static const std::pair<const char *, int> qualifiers[] = {
		    {"Actor", SUF_ACTOR}, {"Overlay", SUF_OVERLAY}, {"Weapon", SUF_WEAPON}, {"Item", SUF_ITEM}};
		for (const auto &q : qualifiers)
		{
			if (name == FName(q.first)) return q.second;
		}
		return 0;
	}

	// Function flag of a private method.
	constexpr uint32_t FuncPrivate = 0x20;

	// Keyword bits of a state line and the state flags they set (nodelay has its own check).
	constexpr std::pair<uint8_t, uint16_t> KeywordFlags[] = {{SLO_Bright, STF_FULLBRIGHT},
	                                                         {SLO_Fast, STF_FAST},
	                                                         {SLO_Slow, STF_SLOW},
	                                                         {SLO_NoDelay, STF_NODELAY},
	                                                         {SLO_CanRaise, STF_CANRAISE}};
} // namespace

// Each class gets its own pass, and an error in one is reported without stopping the classes after
// it.
void KCCDoomCompiler::CompileStates()
{
	for (ClassEntry *entry : ClassEntries)
	{
		PClassInfo *cls = ClassOfEntry(entry);
		if (cls == nullptr) continue;
		if (!IsActorClass(cls))
		{
			if (entry->StateList.Size() > 0)
				Error(entry->ClassDefinition, "%s: States can only be defined for actors.",
				      cls->GetTypeName());
			continue;
		}
		// Without defaults the class failed earlier, with its own error.
		if (cls->Defaults == nullptr) continue;
		// A class that skips its parent's states starts from the base actor class's labels.
		const ActorInfo *info = cls->GetActorInfo();
		// The skip applies to inherited labels only; the class keeps its real parent in every
		// other respect.
		PClassInfo *statesfrom =
		    info != nullptr && info->SkipSuperUsed ? GetActorBaseClass() : cls->ParentClass;
		// One builder serves all of a class's state blocks, so labels and state indices run on
		// from one block to the next.
		FStateDefinitions statedef;
		// A class whose parent is no actor class starts with no inherited labels.
		statedef.MakeStateDefines(IsActorClass(statesfrom) ? statesfrom : nullptr);
		for (StatesNode *block : entry->StateList)
			CompileStateBlock(cls, block, statedef);
		// FinalizeClass raises when the states cannot be finished or a weapon lacks a required
		// one. Caught here, the error is tied to this class's definition and the loop goes on.
		try
		{
			// Runs for a class without any States block too, since it must still receive its
			// inherited states and pass the weapon checks.
			FinalizeClass(cls, statedef);
		}
		catch (const CRecoverableError &err)
		{
			// The message goes in as an argument, not as the format, so a percent sign in it is
			// printed as it stands.
			Error(entry->ClassDefinition, "%s", err.what());
		}
	}
}

// The parts are handled strictly in source order: a label names the state that comes next, while a
// jump applies to what was added before it. That is why a jump with nothing before it is refused.
void KCCDoomCompiler::CompileStateBlock(PClassInfo *cls, StatesNode *block, FStateDefinitions &statedef)
{
	int useflags = 0;
	if (block->ScopeNames == nullptr)
	{
		useflags = cls->GetActorInfo()->DefaultStateUsage;
	}
	else
	{
		// Several qualifiers add up: a block for Actor and Overlay carries SUF_ACTOR |
		// SUF_OVERLAY. An unknown name adds nothing, and the block is still compiled so that its
		// other errors show up in the same run.
		ForEachInRing(block->ScopeNames,
		              [&](SyntaxNode *node)
		              {
			              FName name = static_cast<IdentifierNode *>(node)->Name;
			              const int flag = QualifierUseFlag(name);
			              if (flag == 0) Error(node, "Unknown States qualifier %s", name.GetChars());
			              useflags |= flag;
		              });
	}

	ForEachInRing(
	    block->Parts,
	    [&](SyntaxNode *part)
	    {
		    switch (part->Kind)
		    {
		    case NK_StateLabel:
			    statedef.AddStateLabel(static_cast<StateLabelNode *>(part)->LabelName.GetChars());
			    break;
		    case NK_StateStop:
			    if (!statedef.SetStop()) Error(part, "STOP before first state");
			    break;
		    case NK_StateLoop:
			    if (!statedef.SetLoop()) Error(part, "LOOP before first state");
			    break;
		    // Both keywords set the same jump; they differ only in the word used in the message.
		    case NK_StateWait:
		    case NK_StateFail:
			    if (!statedef.SetWait())
				    Error(part, "%s before first state", part->Kind == NK_StateWait ? "Wait" : "Fail");
			    break;
		    case NK_StateGoto:
		    {
			    // The target is rebuilt as one text for the builder: qualifier `Super`, label
			    // parts `See` and `Run` and offset 2 give "Super::See.Run+2". An offset of 0 adds
			    // no suffix.
			    auto *jump = static_cast<StateGotoNode *>(part);
			    FString text;
			    if (jump->Qualifier != nullptr) text.Format("%s::", jump->Qualifier->Name.GetChars());
			    // Empty for the first label part and a dot from then on, so no dot leads or
			    // trails.
			    const char *separator = "";
			    ForEachInRing(jump->TargetLabel,
			                  [&](SyntaxNode *id)
			                  {
				                  text.AppendFormat("%s%s", separator,
				                                    static_cast<IdentifierNode *>(id)->Name.GetChars());
				                  separator = ".";
			                  });
			    if (jump->OffsetExpr != nullptr)
			    {
				    const int offset = StateConstant(cls, jump->OffsetExpr);
				    if (offset < 0)
					    Error(jump->OffsetExpr, "GOTO offset must be positive");
				    else if (offset > 0)
					    text.AppendFormat("+%d", offset);
			    }
			    if (!statedef.SetGotoLabel(text.GetText())) Error(part, "GOTO before first state");
			    break;
		    }
		    case NK_StateLine:
			    CompileStateLine(cls, static_cast<StateLineNode *>(part), useflags, statedef);
			    break;
		    default:
			    break;
		    }
	    });
}

namespace
{
	// A state keeps its duration in 16 bits: as in DECORATE, a value below -1 is endless (-1) and
	// one past 32767 is 32767, said with a warning instead of wrapping silently.
	int ClampedDuration(KCCCompiler &compiler, SyntaxNode *node, int value)
	{
		// For example, 40000 becomes 32767, where a bare 16-bit cast would give -25536, and -7
		// becomes -1.
		const int clamped = std::clamp(value, -1, 32767);
		if (clamped != value)
			compiler.Warn(node, "State duration %d is out of range, using %d", value, clamped);
		return clamped;
	}
} // namespace

// Durations, random bounds, offset pairs and goto offsets all pass through here, so a change
// affects each of them.
int KCCDoomCompiler::StateConstant(PClassInfo *cls, SyntaxNode *node)
{
	return IntConstFromNode(node, cls->VMType);
}

// Fills one state as a pattern, and AddStates at the end makes a state from it for each frame
// letter. All frames of the line therefore share sprite, duration, flags, lights and action
// function.
void KCCDoomCompiler::CompileStateLine(PClassInfo *cls, StateLineNode *line, int useflags,
                                       FStateDefinitions &statedef)
{
	// Zeroed first, because offsets, flags and the action are only written when the line has them.
	FState state{};
	state.UseFlags = uint8_t(useflags);

	const FString &sprite = *line->SpriteText;
	if (sprite.Length() == 4)
		state.sprite = FindOrAddSprite(sprite.GetText());
	else
		Error(line, "Sprite name must be exactly 4 characters. Found '%s'", sprite.GetText());

	SyntaxNode *duration = line->DurationExpr;
	// A random duration has to be recognised by its syntax before evaluation, as the other branch
	// expects a single constant.
	auto *call = duration->Kind == NK_ExprFuncCall ? static_cast<ExprFuncCallNode *>(duration) : nullptr;
	if (call != nullptr && call->Callee->Kind == NK_ExprId &&
	    static_cast<ExprIdNode *>(call->Callee)->Name == NAME_Random)
	{
		SyntaxNode *first = call->Arguments;
		int count = 0;
		ForEachInRing(first, [&](SyntaxNode *) { count++; });
		if (count != 2) Error(duration, "Random duration requires exactly 2 parameters");
		// With no arguments `first` is null and must not be read; the duration then stays 0.
		if (count > 0)
		{
			// A lone argument serves as both bounds, so after the error the range is simply 0.
			SyntaxNode *second = count > 1 ? first->Next : first;
			int a = StateConstant(cls, static_cast<FuncParmNode *>(first)->ArgValue);
			int b = StateConstant(cls, static_cast<FuncParmNode *>(second)->ArgValue);
			// The bounds may come in either order: random(8, 3) gives Tics 3 and TicRange 5.
			if (a > b) std::swap(a, b);
			// The lower limit is 0, not -1, so a random duration cannot be endless.
			state.Tics = int16_t(std::clamp(a, 0, 32767));
			// Subtracted in 64 bits, since two distant int bounds could overflow 32.
			state.TicRange = uint16_t(std::clamp(int64_t(b) - a, int64_t(0), int64_t(65535)));
		}
	}
	else
	{
		state.Tics = int16_t(ClampedDuration(*this, duration, StateConstant(cls, duration)));
		state.TicRange = 0;
	}

	for (const auto &keyword : KeywordFlags)
	{
		if (line->Options & keyword.first) state.StateFlags |= keyword.second;
	}
	// Must run before AddStates: with 3 states so far this line starts at index 3, and it is the
	// first after the label only if Spawn also stands at 3. The flag stays set despite the
	// warning.
	if ((line->Options & SLO_NoDelay) &&
	    statedef.GetStateLabelIndex(NAME_Spawn) != int(statedef.GetStates().Size()))
	{
		Warn(line, "NODELAY only has an effect on the first state after 'Spawn:'");
	}

	if (SyntaxNode *x = line->OffsetPair)
	{
		state.Misc1 = StateConstant(cls, x);
		state.Misc2 = StateConstant(cls, x->Next);
	}

	ForEachInRing(line->LightNames,
	              [&](SyntaxNode *light)
	              {
		              auto *text = static_cast<ExprConstNode *>(light);
		              if (text->StringValue != nullptr) AddStateLight(&state, text->StringValue->GetText());
	              });

	const FString &frames = *line->FrameText;
	if (line->ActionCall != nullptr)
	{
		if (FxExpression *code = SetupActionFunction(cls, line->ActionCall, useflags))
		{
			// Taken before AddStates, so it is the index of the line's first state. With frames
			// "ABCD" and index 12, the one function is registered for states 12 to 15.
			const int index = int(statedef.GetStates().Size());
			PFunction *func = CreateAnonymousFunction(cls->VMType, nullptr, useflags);
			FString name;
			name.Format("%s.StateFunction.%d", cls->GetTypeName(), index);
			// Only queued here; the body is built once all scripts are parsed.
			state.ActionFunc =
			    FunctionBuildList.AddFunction(FileNamespace, ToVersionInfo(LanguageVersion), func, code, name,
			                                  false, index, int(frames.Length()), SourceLump);
		}
	}

	if (statedef.AddStates(&state, frames.GetText(), NodePosition(line)) < 0)
		Error(line, "Invalid frame character string '%s'", frames.GetText());
}

// Turns a state's action into code. A plain call without arguments to a non-virtual function
// becomes a direct call on self; anything else goes through ConvertBody. Null means the name was
// unknown and already reported, and the state is then added without an action.
FxExpression *KCCDoomCompiler::SetupActionFunction(PClassInfo *cls, SyntaxNode *action, int useflags)
{
	if (action->Kind == NK_ExprFuncCall)
	{
		auto *call = static_cast<ExprFuncCallNode *>(action);
		// ACS_NamedExecuteWithResult is also a built-in and always compiles as an expression.
		if (call->Callee->Kind == NK_ExprId &&
		    static_cast<ExprIdNode *>(call->Callee)->Name != FName("ACS_NamedExecuteWithResult"))
		{
			FName id = static_cast<ExprIdNode *>(call->Callee)->Name;
			PSymbol *sym = cls->FindSymbol(id, true);
			if (sym != nullptr && sym->IsKindOf(RUNTIME_CLASS(PFunction)))
			{
				auto *afd = static_cast<PFunction *>(sym);
				const FuncVariant *variant = afd->Variants.Size() > 0 ? &afd->Variants[0] : nullptr;
				if (call->Arguments == nullptr && variant != nullptr && !(variant->Flags & VARF_Virtual))
				{
					// The function must allow every use the block declares, not just one: a block
					// for Actor and Item needs a function flagged for both.
					if ((variant->UseFlags & uint32_t(useflags)) == uint32_t(useflags))
					{
						if ((variant->Flags & FuncPrivate) && afd->OwningClass != cls->VMType)
							Error(action, "%s is declared private and not accessible", id.GetChars());
						FSourceLocation pos = NodePosition(action);
						FxExpressionList noargs;
						return new FxVMFunctionCall(new FxSelf(pos), afd, noargs, pos, false);
					}
					Error(action, "Cannot use non-action function %s here.", id.GetChars());
				}
			}
			else
			{
				int minargs, maxargs;
				// A name that is no function may still be a line special or a named script
				// special, which ConvertBody compiles below. The argument counts are not used
				// here.
				if (WorldService->FindLineSpecialByName(id.GetChars(), minargs, maxargs) == 0 &&
				    NamedScriptSpecialByName(id, minargs, maxargs) == 0)
				{
					Error(action, "%s: action function not found in %s", id.GetChars(), cls->GetTypeName());
					// Leaving here keeps ConvertBody from running on a name already reported as
					// unknown.
					return nullptr;
				}
			}
		}
	}
	return ConvertBody(cls->VMType, action);
}
