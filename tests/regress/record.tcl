# record.tcl BUILD_DIR ?COMMAND ...? --
#
#	Records the results of the regression cases of cases.tcl, as the
#	library built in BUILD_DIR gives them, in one file per command beside
#	this script (COMMAND.txt). Without COMMAND arguments every command
#	that the library implements is recorded.
#
#	Every line of a file that is not a comment is one case, as run.tcl
#	writes it.
#
#	Record with a build whose results are the reference, never with one
#	that is being changed: regress.test compares later builds with it.

lassign $argv buildDir
if {$buildDir eq ""} {
    puts stderr "usage: tclsh record.tcl BUILD_DIR ?COMMAND ...?"
    exit 2
}
set here [file dirname [file normalize [info script]]]
set buildDir [file normalize $buildDir]
set auto_path [linsert $auto_path 0 $buildDir]
package require SeqDelta
source [file join $here cases.tcl]

set commands [lrange $argv 1 end]
if {[llength $commands] == 0} {
    foreach command {diffLists diffFiles diffStrings diffStrings2} {
	if {[regress::available $command]} {
	    lappend commands $command
	}
    }
}
foreach command $commands {
    set tmp [file join $here $command.txt.new]
    exec [info nameofexecutable] [file join $here run.tcl] $buildDir \
	    $command $tmp
    set f [open $tmp]
    fconfigure $f -encoding utf-8
    set cases [read $f]
    close $f
    set f [open [file join $here $command.txt] w]
    fconfigure $f -encoding utf-8 -translation lf
    puts -nonewline $f $cases
    close $f
    file delete $tmp
    puts "$command: [regexp -all -line {^[^#]} $cases] cases"
}
regress::cleanup
