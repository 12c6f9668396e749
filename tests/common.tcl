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
