// The JIT's entry points: the compile of one function (its errors leave the function on the
// interpreter), the listing of "-dumpjit", and the script stack trace built from the native
// return addresses that fall in compiled code.

#include "framework/jit/jit.h"

#include <cxxabi.h>
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/jit/jitcompiler.h"
#include "framework/jit/jithelpers.h"
#include "framework/jit/jitmemory.h"
#include "framework/utility/engineerrors.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/utility/printf.h"

using namespace asmjit;

namespace
{
	FJitServiceImpl JitServiceProvider;

	const char *FunctionName(VMScriptFunction *func)
	{
		return func->PrintableName != nullptr ? func->PrintableName : func->Name.GetChars();
	}

	// The program's own functions by address, from its full symbol table: the program exports
	// none of them, so the system's frame naming finds no name for a frame of the engine itself.
	class FProgramSymbols
	{
	public:
		static const FProgramSymbols &Get()
		{
			static const FProgramSymbols symbols;
			return symbols;
		}
		// The mangled name of the function holding `address`, or null outside the program's own.
		const char *Find(const void *address) const
		{
			const uintptr_t at = uintptr_t(address);
			if (at < Bias) return nullptr;
			const uint64_t value = at - Bias;
			auto it = std::upper_bound(Functions.begin(), Functions.end(), value,
			                           [](uint64_t v, const Function &f) { return v < f.Start; });
			if (it == Functions.begin()) return nullptr;
			--it;
			if (value >= it->Start + std::max<uint64_t>(it->Size, 1)) return nullptr;
			return Names.data() + it->Name;
		}

	private:
		struct Function
		{
			uint64_t Start, Size;
			uint32_t Name;
		};
		std::vector<Function> Functions;
		std::string Names;
		uintptr_t Bias = 0;

		FProgramSymbols()
		{
			// The main program is the first object the loader lists.
			dl_iterate_phdr(
			    [](dl_phdr_info *info, size_t, void *data)
			    {
				    *static_cast<uintptr_t *>(data) = uintptr_t(info->dlpi_addr);
				    return 1;
			    },
			    &Bias);
			const int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
			if (fd < 0) return;
			Load(fd);
			close(fd);
		}
		static bool ReadAt(int fd, void *to, size_t size, uint64_t offset)
		{
			return pread(fd, to, size, off_t(offset)) == ssize_t(size);
		}
		void Load(int fd)
		{
			Elf64_Ehdr header;
			if (!ReadAt(fd, &header, sizeof(header), 0) || memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
			    header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof(Elf64_Shdr))
				return;
			std::vector<Elf64_Shdr> sections(header.e_shnum);
			if (sections.empty() ||
			    !ReadAt(fd, sections.data(), sections.size() * sizeof(Elf64_Shdr), header.e_shoff))
				return;
			for (const Elf64_Shdr &table : sections)
			{
				if (table.sh_type != SHT_SYMTAB || table.sh_entsize != sizeof(Elf64_Sym) ||
				    table.sh_link >= sections.size())
					continue;
				const Elf64_Shdr &strings = sections[table.sh_link];
				std::vector<Elf64_Sym> symbols(table.sh_size / sizeof(Elf64_Sym));
				Names.resize(strings.sh_size + 1);
				if (!ReadAt(fd, symbols.data(), symbols.size() * sizeof(Elf64_Sym), table.sh_offset) ||
				    !ReadAt(fd, Names.data(), strings.sh_size, strings.sh_offset))
				{
					Names.clear();
					return;
				}
				Names.back() = 0;
				for (const Elf64_Sym &sym : symbols)
					if (ELF64_ST_TYPE(sym.st_info) == STT_FUNC && sym.st_value != 0 &&
					    sym.st_name < strings.sh_size)
						Functions.push_back({sym.st_value, sym.st_size, sym.st_name});
				std::sort(Functions.begin(), Functions.end(),
				          [](const Function &a, const Function &b) { return a.Start < b.Start; });
				return;
			}
		}
	};

	// A failed compile prints the function's code as far as it was emitted. It is formatted from
	// the compiler's nodes only then: a logger attached to every compile formatted the whole listing
	// of every function, most of a compile's time and, under the address sanitizer, seconds of
	// every start-up in its large string buffers. The compile that failed made its code without
	// the listing's comments and names, so the code is made once more with them, up to the same
	// failure, for the log.
	void PrintLog(VMScriptFunction *func)
	{
		ThrowingErrorHandler handler;
		CodeHolder code;
		code.init(Environment::host());
		code.setErrorHandler(&handler);
		VMJitCompiler compiler(&code, func, true);
		try
		{
			compiler.GenerateCode();
		}
		catch (const CRecoverableError &)
		{
		}
		catch (const AsmJitException &)
		{
		}
		String nodes;
		Formatter::formatNodeList(nodes, FormatOptions(), &compiler.cc);
		const char *text = nodes.data();
		while (text != nullptr && *text != 0)
		{
			const char *end = strchr(text, '\n');
			FString line(text, end != nullptr ? size_t(end - text) : strlen(text));
			Printf("%s\n", line.GetText());
			if (end == nullptr) break;
			text = end + 1;
		}
	}
} // namespace

VMEntryFunc JIT_CompileFunction(VMScriptFunction *func)
{
	// At build time the register types of the arguments may not be made yet.
	if (func->RegTypes == nullptr && func->Proto != nullptr) func->InitParamRegTypes();

	ThrowingErrorHandler handler;
	CodeHolder code;
	code.init(Environment::host());
	code.setErrorHandler(&handler);
	VMJitCompiler compiler(&code, func);
	try
	{
		FuncNode *node = compiler.GenerateCode();
		const void *helper = compiler.FullFrame()        ? reinterpret_cast<const void *>(&VMJit_RunFullFrame)
		                     : compiler.HasDirectCalls() ? reinterpret_cast<const void *>(&VMJit_RunGuarded)
		                                                 : nullptr;
		void *entry = JIT_InstallCode(code, node->frame(), FunctionName(func), func->SourceFile.GetText(),
		                              compiler.LineInfo, helper);
		return reinterpret_cast<VMEntryFunc>(entry);
	}
	catch (const VMJitDeclined &)
	{
		// Opcodes without an emitter yet: the interpreter runs the function, as it would anyway.
		return nullptr;
	}
	catch (const CRecoverableError &err)
	{
		PrintLog(func);
		Printf("%s: Unexpected JIT error: %s\n", FunctionName(func), err.what());
		return nullptr;
	}
	catch (const AsmJitException &err)
	{
		// An assembler failure is a compile failure like the others: log, error line, interpreter.
		PrintLog(func);
		Printf("%s: Unexpected JIT error: %s\n", FunctionName(func), err.what());
		return nullptr;
	}
}

void JIT_DumpFunction(FILE *file, VMScriptFunction *func)
{
	StringLogger logger;
	if (func == nullptr || (func->VarFlags & VARF_Abstract) || func->Code == nullptr) return;
	try
	{
		ThrowingErrorHandler handler;
		CodeHolder code;
		code.init(Environment::host());
		code.setErrorHandler(&handler);
		code.setLogger(&logger);
		VMJitCompiler compiler(&code, func);
		compiler.GenerateCode();
		fputs(logger.data(), file);
	}
	catch (const VMJitDeclined &err)
	{
		fputs(logger.data(), file);
		fprintf(file, "; not compiled: %s\n", err.what());
	}
	catch (const std::exception &err)
	{
		fputs(logger.data(), file);
		fprintf(file, "Unexpected JIT error: %s\n", err.what());
		fclose(file);
		ThrowFatalError("Unexpected JIT error: %s\n", err.what());
	}
}

// Return addresses point after their call; the byte before one lies in the calling instruction,
// so a call that ends a line, or the code, maps to that line.
int JIT_LineOfAddress(const void *address)
{
	const uint8_t *p = static_cast<const uint8_t *>(address) - 1;
	const size_t count = JIT_RecordCount();
	for (size_t i = 0; i < count; i++)
	{
		const VMJitFunctionRecord &record = JIT_Record(i);
		if (p < record.Start || p >= record.End) continue;
		const int64_t offset = p - record.Start;
		int line = -1;
		for (const VMJitFunctionLine &entry : record.Lines)
		{
			if (entry.NativeOffset > offset) break;
			line = entry.Line;
		}
		return line;
	}
	return -1;
}

FString JIT_AddressToScriptLine(bool includeNativeFrames, void *address)
{
	const uint8_t *p = static_cast<const uint8_t *>(address) - 1;
	const size_t count = JIT_RecordCount();
	for (size_t i = 0; i < count; i++)
	{
		const VMJitFunctionRecord &record = JIT_Record(i);
		if (p < record.Start || p >= record.End) continue;
		const int line = JIT_LineOfAddress(address);
		FString text;
		if (line != -1)
			text.Format("Called from %s at %s, line %d\n", record.Name.GetText(), record.Source.GetText(),
			            line);
		else
			text.Format("Called from %s at %s\n", record.Name.GetText(), record.Source.GetText());
		return text;
	}
	if (!includeNativeFrames) return FString();

	char **symbols = backtrace_symbols(&address, 1);
	if (symbols == nullptr) return FString();
	const char *s = symbols[0];
	const char *open = strchr(s, '(');
	FString module, name;
	if (open == nullptr)
	{
		module = s;
	}
	else
	{
		module = FString(s, size_t(open - s));
		const char *end = open + 1;
		while (*end != 0 && *end != '+' && *end != ')')
			end++;
		name = FString(open + 1, size_t(end - open - 1));
	}
	free(symbols);
	if (name.IsEmpty())
	{
		if (const char *own = FProgramSymbols::Get().Find(p)) name = own;
	}
	int status = 0;
	char *demangled = abi::__cxa_demangle(name.GetText(), nullptr, nullptr, &status);
	FString text;
	text.Format("Called from %s at %s\n", demangled != nullptr && status == 0 ? demangled : name.GetText(),
	            module.GetText());
	free(demangled);
	return text;
}

FString JIT_FormatStackTrace(int framesToSkip, bool includeNativeFrames, int maxFrames)
{
	// Deep enough for the interpreter's own limit on nested calls, so that a trace of compiled
	// frames lists as many lines as the interpreter's would.
	constexpr int MaxCaptured = 4096;
	static thread_local void *frames[MaxCaptured];
	const int captured = backtrace(frames, MaxCaptured);
	FString result;
	int lines = 0;
	for (int i = framesToSkip + 1; i < captured; i++)
	{
		FString text = JIT_AddressToScriptLine(includeNativeFrames, frames[i]);
		if (text.IsEmpty()) continue;
		result += text;
		lines++;
		if (maxFrames != -1 && lines >= maxFrames) break;
	}
	return result;
}

bool JIT_FindCode(const void *entry, VMJitCodeInfo &info)
{
	const size_t count = JIT_RecordCount();
	for (size_t i = 0; i < count; i++)
	{
		const VMJitFunctionRecord &record = JIT_Record(i);
		if (record.Entry == entry || record.Start == entry)
		{
			info = {record.Start, record.End,      record.UnwindTable,
			        record.Fde,   record.FdeStart, record.FdeRange};
			return true;
		}
	}
	return false;
}

void JIT_InstallService()
{
	JitService.Install(&JitServiceProvider);
}
