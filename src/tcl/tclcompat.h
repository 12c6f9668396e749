/*
 * tclcompat.h --
 *
 *	What differs between the Tcl versions the package builds for, taken
 *	care of once: the rest of the Tcl layer includes this instead of
 *	tcl.h and is written for the newest interface.
 */

#ifndef SEQDELTA_TCLCOMPAT_H
#define SEQDELTA_TCLCOMPAT_H

#include <tcl.h>

#include <climits>
#include <cstdint>
#include <type_traits>

/* Tcl 8.6 counts lengths in int; later versions name the type. */
#ifndef TCL_SIZE_MAX
typedef int Tcl_Size;
#   define TCL_SIZE_MAX INT_MAX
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

#endif /* SEQDELTA_TCLCOMPAT_H */
