// Applying a loaded line translator: Doom-format lines and sector types into the engine's
// specials, activations and flags, and the evaluation of the translator's argument expressions.

#include "simulation/records/levellocals.h"
#include "framework/console/output.h"
#include "simulation/maploading/xlat.h"
#include "simulation/records/activationflags.h"

namespace
{
	// Activation masks of the translator's activation types 0..7. Type 7 is the same as 3: an
	// impact that projectiles crossing also trigger, not the anything-crosses bit.
	constexpr uint32_t ActivationMasks[8] = {
	    SPAC_Cross, SPAC_Use,    SPAC_MCross,     SPAC_Impact | SPAC_PCross,
	    SPAC_Push,  SPAC_PCross, SPAC_UseThrough, SPAC_Impact | SPAC_PCross};

	// Wrapping arithmetic: translator values are plain 32-bit words and may overflow freely.
	int32_t Wrap(int64_t v)
	{
		return int32_t(uint32_t(uint64_t(v)));
	}

	struct XlatEvaluator
	{
		const TDynArray<int32_t> &pool;
		int linetype;
		int32_t tag;
		bool constant;
		int budget; // guards against a corrupted pool referring in circles

		// Returns the value of the node whose opcode is at `pos`; `next` gets the position just
		// below the node's code (its left neighbour). An operator's right operand (the code just
		// below it) is evaluated before its left one. The walk keeps its own stack: a chain of
		// terms is a node deeper per term.
		int32_t Eval(int pos, int &next)
		{
			struct Frame
			{
				int pos;
				int stage; // 0 entered, 1 right operand done, 2 left operand done
				int32_t right;
			};
			TDynArray<Frame> frames;
			frames.Push({pos, 0, 0});
			int32_t value = 0; // of the node last finished
			int after = -1;    // and the position below its code
			while (!frames.IsEmpty())
			{
				Frame &f = frames.Last();
				if (f.stage == 0)
				{
					if (f.pos < 0 || unsigned(f.pos) >= pool.Size() || --budget < 0)
					{
						value = 0;
						after = -1;
						frames.Pop();
						continue;
					}
					const int32_t op = pool[f.pos];
					if (op == XLATOP_CONSTANT)
					{
						value = f.pos >= 1 ? pool[f.pos - 1] : 0;
						after = f.pos - 2;
						frames.Pop();
						continue;
					}
					if (op == XLATOP_TAG)
					{
						constant = false;
						value = tag;
						after = f.pos - 1;
						frames.Pop();
						continue;
					}
					if (op != XLATOP_NEG && (op < XLATOP_ADD || op > XLATOP_XOR))
					{
						value = 0;
						after = -1;
						frames.Pop();
						continue;
					}
					f.stage = 1;
					frames.Push({f.pos - 1, 0, 0});
					continue;
				}
				const int32_t op = pool[f.pos];
				if (op == XLATOP_NEG)
				{
					value = Wrap(-int64_t(value));
					frames.Pop();
					continue;
				}
				if (f.stage == 1)
				{
					f.right = value;
					f.stage = 2;
					frames.Push({after, 0, 0});
					continue;
				}
				bool divisionByZero = false;
				value = XlatBinaryOperation(op, value, f.right, divisionByZero);
				if (divisionByZero) Printf("Xlat: Division by 0 for line type %d\n", linetype);
				frames.Pop();
			}
			next = after;
			return value;
		}
	};
} // namespace

int32_t XlatBinaryOperation(int op, int32_t left, int32_t right, bool &divisionByZero)
{
	switch (op)
	{
	case XLATOP_ADD:
		return Wrap(int64_t(left) + right);
	case XLATOP_SUB:
		return Wrap(int64_t(left) - right);
	case XLATOP_MUL:
		return Wrap(int64_t(left) * right);
	case XLATOP_DIV:
	case XLATOP_MOD:
		if (right == 0)
		{
			divisionByZero = true;
			return 0;
		}
		// In 64 bits, INT32_MIN / -1 is representable and wraps back to INT32_MIN.
		return op == XLATOP_DIV ? Wrap(int64_t(left) / right) : Wrap(int64_t(left) % right);
	case XLATOP_AND:
		return left & right;
	case XLATOP_OR:
		return left | right;
	default:
		return left ^ right;
	}
}

int32_t FLineTranslator::Evaluate(int pos, int linetype, int32_t tag, bool *constant) const
{
	XlatEvaluator eval{expressionPool, linetype, tag, true, int(expressionPool.Size()) + 1};
	int next;
	const int32_t value = eval.Eval(pos, next);
	if (constant != nullptr && !eval.constant) *constant = false;
	return value;
}

void FLevelLocals::TranslateLineDef(Line *line, const DoomLineRecord *record, int lineindexforid)
{
	const FLineTranslator &xlat = *translator;
	const uint32_t doomflags = record->flags;
	const int special = record->special;
	const int32_t tag = record->tag;

	uint32_t working = doomflags;
	for (int i = 0; i < 16; i++)
		if ((doomflags & (1u << i)) && xlat.lineFlags[i].isMask)
			working &= uint32_t(xlat.lineFlags[i].newvalue);

	uint32_t newflags = 0, flags2 = 0;
	bool passuse = false;
	for (int i = 0; i < 16; i++)
	{
		if (!(working & (1u << i)) || xlat.lineFlags[i].isMask) continue;
		const int32_t value = xlat.lineFlags[i].newvalue;
		if (value == -2)
			line->alpha = 0.75;
		else if (value == -1)
			passuse = true;
		else if (value == -3)
			line->alpha = 0.25;
		else if (uint32_t(value) <= 0x80000000u)
			newflags |= uint32_t(value);
		else
			flags2 |= uint32_t(value);
	}
	line->flags2 = flags2;

	if (lineindexforid >= 0) tags.AddLineID(lineindexforid, tag);

	if (special == 0)
	{
		line->flags = newflags;
		line->special = 0;
		line->args[0] = tag;
		line->args[1] = line->args[2] = line->args[3] = line->args[4] = 0;
		return;
	}

	if (unsigned(special) < xlat.lineTypes.Size() && xlat.lineTypes[special].newspecial != 0)
	{
		const FLineTypeEntry &entry = xlat.lineTypes[special];
		const uint32_t rules = uint32_t(entry.flags);
		uint32_t flags = newflags | ((rules << 9) & 0x3e00);
		if (rules & 0x20) flags |= ML_FIRSTSIDEONLY;
		uint32_t activation = ActivationMasks[(flags >> 10) & 7];
		if (passuse && activation == SPAC_Use) activation = SPAC_UseThrough;
		line->activation = activation;
		line->flags = flags & ~ML_SPAC_MASK;
		line->special = entry.newspecial;
		for (int j = 0; j < 5; j++)
		{
			switch ((rules >> (2 * j + 20)) & 3)
			{
			case XLATARG_CONSTANT:
				line->args[j] = entry.args[j];
				break;
			case XLATARG_TAG:
				line->args[j] = tag;
				break;
			case XLATARG_EXPRESSION:
				line->args[j] = xlat.Evaluate(entry.args[j], special, tag);
				break;
			default:
				line->args[j] = 0;
				break;
			}
		}
		// A secret switch must not be usable by monsters, or they would reveal it.
		if ((line->flags & ML_SECRET) && (line->activation & (2 | 64)))
			line->flags &= ~ML_MONSTERSCANACTIVATE;
		return;
	}

	for (int r = 0; r < xlat.numBoomRanges; r++)
	{
		const FBoomRange &range = xlat.boomRanges[r];
		if (uint16_t(special) < range.firstType || uint16_t(special) > range.lastType) continue;

		uint32_t activation = 1;
		switch (special & 7)
		{
		case 0:
			break;
		case 1:
			newflags |= ML_REPEAT_SPECIAL;
			break;
		case 2:
		case 6:
			activation = passuse ? 64 : 2;
			break;
		case 3:
		case 7:
			activation = passuse ? 64 : 2;
			newflags |= ML_REPEAT_SPECIAL;
			break;
		case 4:
			activation = 8;
			break;
		default:
			activation = 8;
			newflags |= ML_REPEAT_SPECIAL;
			break;
		}
		line->args[0] = tag;
		line->args[1] = line->args[2] = line->args[3] = line->args[4] = 0;
		line->special = range.newSpecial;

		for (const FBoomArgRule &rule : range.rules)
		{
			int value;
			if (rule.useConstant)
				value = rule.constant;
			else
			{
				value = -1;
				const uint16_t key = uint16_t(special & rule.andMask);
				for (int k = 0; k < rule.listSize; k++)
					if (rule.filters[k] == key) value = rule.results[k];
				if (value < 0) continue;
			}
			if (rule.target == 4)
			{
				uint32_t field = (newflags >> 9) & 0x3f;
				field = rule.orExisting ? field | uint32_t(value) : uint32_t(value);
				newflags = (newflags & ~(0x3fu << 9)) | ((field & 0x3f) << 9);
			}
			else if (rule.target < 4)
			{
				int32_t &arg = line->args[rule.target + 1];
				arg = rule.orExisting ? arg | value : value;
			}
		}

		if ((special & 6) == 6)
		{
			if (line->special == 202)
				line->args[2] |= 0x80;
			else
				line->args[0] = 0;
		}
		line->flags = newflags;
		if ((newflags & ML_MONSTERSCANACTIVATE) && activation == 1) activation = 128;
		line->activation = activation;
		return;
	}

	line->flags = newflags;
	line->special = 0;
	for (int32_t &arg : line->args)
		arg = 0;
}

bool FLevelLocals::TranslatePlayLineDef(Line *line, const DoomLineRecord *record)
{
	// The game's default translator is lent to the level for this one line only.
	const FLineTranslator *kept = translator;
	if (kept == nullptr)
	{
		const char *name = LineTranslatorName(info);
		if (name == nullptr || *name == 0) return false;
		translator = LoadLineTranslator(name);
	}
	TranslateLineDef(line, record);
	translator = kept;
	return true;
}

int FLevelLocals::TranslateSectorSpecial(int doomtype)
{
	const FLineTranslator &xlat = *translator;
	int32_t remaining = doomtype;
	int32_t bits = 0;
	for (int i = int(xlat.sectorMasks.Size()) - 1; i >= 0; i--)
	{
		const FSectorMaskEntry &mask = xlat.sectorMasks[i];
		const int32_t found = remaining & mask.mask;
		if (found == 0) continue;
		remaining &= ~found;
		// Shift counts come from the lump: keep them inside the word.
		const int amount = mask.amount & 31;
		if (mask.op == SECMASK_SHIFTLEFT)
			bits |= int32_t(uint32_t(found) << amount);
		else if (mask.op == SECMASK_SHIFTRIGHT)
			bits |= found >> amount;
		else if (mask.amount != 1)
			bits |= found;
	}
	if (unsigned(remaining) < xlat.sectorTypes.Size())
	{
		const FSectorTypeEntry &entry = xlat.sectorTypes[remaining];
		if (bits != 0 && !entry.masksAllowed) return bits;
		return bits | entry.newtype;
	}
	return remaining | bits;
}
