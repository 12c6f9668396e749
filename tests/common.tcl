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
