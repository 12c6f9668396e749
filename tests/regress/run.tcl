# run.tcl BUILD_DIR COMMAND OUTFILE --
#
#	Runs the regression cases of one command against the library built in
#	BUILD_DIR and writes one line per case to OUTFILE, a Tcl list: case
#	id, options, generator call, checksum of the inputs, result. Nothing
#	is written to standard output: whatever appears there came from the
#	library, which must write nothing.

lassign $argv buildDir command outFile
if {$outFile eq ""} {
    puts stderr "usage: tclsh run.tcl BUILD_DIR COMMAND OUTFILE"
    exit 2
}
set here [file dirname [file normalize [info script]]]
set auto_path [linsert $auto_path 0 [file normalize $buildDir]]
package require SeqDelta
source [file join $here cases.tcl]

set out [open $outFile w]
fconfigure $out -encoding utf-8 -translation lf
foreach case [regress::cases $command] {
    lassign $case id opts gen
    set inputs [regress::gen {*}$gen]
    set result [regress::run $command $opts $inputs]
    if {[lindex $gen 0] eq "longline"} {
	set result [regress::summary $result]
    }
    puts $out [list $id $opts $gen [regress::digest $inputs] $result]
}
close $out
regress::cleanup
