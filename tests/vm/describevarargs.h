// A text listing of variadic arguments, for the natives with which the native-binding and the
// call-emitter tests check that each variadic argument arrives with the register type its
// caller's type list gives it.
#pragma once

#include "framework/utility/fstring.h"
#include "framework/scriptruntime/vm/vm.h"

// "i<int> ", "f<float> ", "s<string> " or "p " for each of the `count` arguments.
inline FString DescribeVarargs(const VMValue *param, int count, const uint8_t *types)
{
	FString text;
	for (int i = 0; i < count; ++i)
	{
		switch (types[i])
		{
		case REGT_INT:
			text.AppendFormat("i%d ", param[i].i);
			break;
		case REGT_FLOAT:
			text.AppendFormat("f%g ", param[i].f);
			break;
		case REGT_STRING:
			text.AppendFormat("s%s ", param[i].sp->GetText());
			break;
		default:
			text.AppendFormat("p ");
			break;
		}
	}
	return text;
}
