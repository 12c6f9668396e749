# all.tcl --
#
#	Runs every tests/*.test file, each in its own tclsh, against the
#	library built in the directory named by SEQDELTA_BUILD_DIR. Exits
#	non-zero when any test fails or any test file dies.

package require Tcl 8.6-
package require tcltest 2.5

if {![info exists env(SEQDELTA_BUILD_DIR)]} {
    puts stderr "SEQDELTA_BUILD_DIR must name the build directory"
    exit 2
}
tcltest::configure -testdir [file dirname [file normalize [info script]]]
tcltest::configure {*}$argv
exit [tcltest::runAllTests]
