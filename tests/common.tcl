# common.tcl --
#
#	Sourced by every test file: loads tcltest and the freshly built
#	package, and sets the constraints that the files share.

package require tcltest 2.5
namespace import -force ::tcltest::*

# First on the path: a copy of the same version installed in a directory
# already on it would otherwise be the one loaded.
set auto_path [linsert $auto_path 0 $env(SEQDELTA_BUILD_DIR)]
package require SeqDelta

testConstraint sanitized [info exists env(SEQDELTA_SANITIZED)]
testConstraint notSanitized [expr {![info exists env(SEQDELTA_SANITIZED)]}]
