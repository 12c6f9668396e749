# common.tcl --
#
#	Sourced by every test file: loads tcltest and the freshly built
#	package, and sets the constraints that the files share.

package require tcltest 2.5
namespace import -force ::tcltest::*

lappend auto_path $env(SEQDELTA_BUILD_DIR)
package require SeqDelta

testConstraint sanitized [info exists env(SEQDELTA_SANITIZED)]
testConstraint notSanitized [expr {![info exists env(SEQDELTA_SANITIZED)]}]

# Tests of very large inputs run only in builds at full speed: the
# sanitizers and valgrind make them take minutes, and the sanitizers'
# reservations of address space defeat a limit on it.
testConstraint fullSpeed [expr {![info exists env(SEQDELTA_SANITIZED)]
	&& ![info exists env(SEQDELTA_VALGRIND)]}]

# Tcl 8.6 holds a character beyond U+FFFF as two UTF-16 halves, Tcl 9 as
# one character.
testConstraint wholeChars [expr {
	[string length [encoding convertfrom utf-8 "\xf0\x9f\x98\x80"]] == 1}]
testConstraint utf16Chars [expr {![testConstraint wholeChars]}]

# Tcl 9 channels fail on bytes that are not text in their encoding, where
# Tcl 8.6 reads a substitute for each. The package reads its files as 8.6
# does under both, and so do the tests that read the same files to tell
# what the package should find in them. Returns the channel.
proc readAsTcl8 {chan} {
    if {[package vsatisfies [package provide Tcl] 9-]} {
	fconfigure $chan -profile tcl8
    }
    return $chan
}

# The error code of a read of path through a channel, as Tcl's gets gives
# it ({POSIX EISDIR {...}} for a directory), or {} when the read succeeds.
# The tests take Tcl's text for a system error from here: it is worded
# differently from one Tcl version to another.
proc readErrorCode {path} {
    set f [readAsTcl8 [open $path r]]
    set code [catch {while {[gets $f line] >= 0} {}} message options]
    close $f
    expr {$code ? [dict get $options -errorcode] : {}}
}
