// FileSys::FileSystemException: what the resource file system throws for errors its callers
// cannot be expected to handle (failed Get look-ups, requested decompression errors). The text
// is formatted with printf rules into a fixed buffer, so throwing never allocates.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <exception>

namespace FileSys
{
	class FileSystemException : public std::exception
	{
	protected:
		static constexpr size_t MaxMessageSize = 1024;
		char m_Message[MaxMessageSize];

	public:
		// Text beyond 1023 characters is cut.
		explicit FileSystemException(const char *format, ...) __attribute__((format(printf, 2, 3)))
		{
			va_list args;
			va_start(args, format);
			vsnprintf(m_Message, MaxMessageSize, format, args);
			va_end(args);
		}
		FileSystemException(const char *format, va_list args) __attribute__((format(printf, 2, 0)))
		{
			vsnprintf(m_Message, MaxMessageSize, format, args);
		}

		const char *what() const noexcept override { return m_Message; }
	};

	// Throws the error again with the archive and member it came from (and the lump number, when
	// not negative) in front, so that a user sees which add-on is broken.
	[[noreturn]] void ThrowWithSource(const FileSystemException &error, const char *archive,
	                                  const char *member, int lump);
} // namespace FileSys
