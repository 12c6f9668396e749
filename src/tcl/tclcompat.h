/*
 * tclcompat.h --
 *
 *	What differs between the Tcl versions the package builds for (8.6
 *	and 9), taken care of once: the rest of the Tcl layer, its tests and
 *	the command-line tool include this instead of tcl.h and are written
 *	for the newest interface.
 */

#ifndef SEQDELTA_TCLCOMPAT_H
#define SEQDELTA_TCLCOMPAT_H

#include <tcl.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <type_traits>

/* Tcl 8.6 counts lengths in int; later versions name the type. */
#ifndef TCL_SIZE_MAX
typedef int Tcl_Size;
#   define TCL_SIZE_MAX INT_MAX
#endif

/*
 * What Tcl's allocator counts a request in: unsigned int in Tcl 8.6,
 * size_t in Tcl 9.
 */

#if TCL_MAJOR_VERSION < 9
typedef unsigned int TclAllocSize;
#else
typedef std::size_t TclAllocSize;
#endif

/*
 * Tcl's characters as the engine reads them: Tcl_UniChar is 16 bits wide
 * in Tcl 8.6 and 32 bits in Tcl 9.
 */

typedef std::conditional<sizeof(Tcl_UniChar) == 2, std::uint16_t,
	std::uint32_t>::type EngineChar;

inline const EngineChar *
EngineChars(const Tcl_UniChar *s)
{
    return reinterpret_cast<const EngineChar *>(s);
}

/*
 * Whether a UTF-8 channel reads a byte that begins no character it keeps
 * (a Latin-1 letter in UTF-8 text, a stray trail byte) as the character of
 * the byte's number, the same wherever its buffers end, so that diffFiles'
 * reader may convert such text itself. Tcl 8.6 does. Tcl 9 reads it so
 * only under the tcl8 encoding profile, and the reader's conversion has
 * been checked against Tcl 8.6 alone: under Tcl 9 it leaves such text to
 * Tcl_GetsObj.
 */

constexpr bool CHANNELS_TAKE_STRAY_BYTES_ALONE = TCL_MAJOR_VERSION < 9;

/*
 * Whether a channel reading UTF-8 keeps a character beyond U+FFFF as the
 * four bytes of its UTF-8, wherever the channel's buffers cut it. Tcl 9
 * does, its characters being 32 bits wide; Tcl 8.6 makes two 16-bit
 * halves of it, and four characters where a buffer's end cuts it.
 */

constexpr bool CHANNELS_KEEP_FOUR_BYTE_UTF8 = sizeof(Tcl_UniChar) == 4;

/*
 * Tcl 9 channels read strictly by default: bytes that are not text in the
 * channel's encoding are a read error. diffFiles reads its files as Tcl
 * 8.6 reads them, with a substitute for each such byte (the tcl8
 * profile), so that files that are not valid in the system encoding
 * compare as they do under 8.6.
 */

inline void
ReadAsTcl8(
    Tcl_Channel chan)
{
#if TCL_MAJOR_VERSION >= 9
    Tcl_SetChannelOption(nullptr, chan, "-profile", "tcl8");
#else
    (void) chan;
#endif
}

/*
 * The seek procedure of a channel type (the package makes none; the tests
 * and the command-line tool make channels over memory). Tcl 9 seeks through wideSeekProc alone and leaves
 * seekProc unused; Tcl 8.6 also calls wideSeekProc when a type has one,
 * but refuses a type that has it without a seekProc beside it. A type
 * closes the same way in both when closeProc is TCL_CLOSE2PROC.
 */

#if TCL_MAJOR_VERSION < 9
template <Tcl_DriverWideSeekProc *wideSeek>
int
NarrowSeekProc(
    ClientData instanceData,
    long offset,
    int mode,
    int *errorCodePtr)
{
    const Tcl_WideInt position = wideSeek(instanceData, offset, mode,
	    errorCodePtr);
    if (position > INT_MAX) {
	*errorCodePtr = EOVERFLOW;
	return -1;
    }
    return int(position);
}
#endif

template <Tcl_DriverWideSeekProc *wideSeek>
inline void
SetChannelSeekProc(
    Tcl_ChannelType *type)
{
    type->wideSeekProc = wideSeek;
#if TCL_MAJOR_VERSION < 9
    type->seekProc = NarrowSeekProc<wideSeek>;
#else
    type->seekProc = nullptr;
#endif
}

#endif /* SEQDELTA_TCLCOMPAT_H */
