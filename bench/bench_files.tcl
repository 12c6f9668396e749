# bench_files.tcl BUILD_DIR ?WORK_DIR? --
#
#	Times SeqDelta::diffFiles on two generated file pairs, a small one
#	(about 5,000 lines) and a large one (about 100,000 lines), and prints
#	its time and peak memory beside those of GNU diff, diff --minimal and
#	git diff --no-index on the same files, with ratios, and beside the
#	floor: reading both files twice, line by line, through a Tcl channel,
#	once as a loop of Tcl's gets and once in C (bench/read_floor.cpp,
#	built as BUILD_DIR/bench/seqdelta_read_floor) with Tcl_GetsObj.
#
#	The first file of a pair is the start of the Tcl sources that Debian
#	installs under /usr/share/tcltk (then Python's standard library),
#	concatenated in a fixed order; the second is a seeded edit of it with
#	changed, inserted, deleted and moved lines and changes of white space
#	and case, a few percent of the lines in all. The inputs go to WORK_DIR
#	(default: a directory under /tmp), never into the source tree.
#
#	Every measurement runs in a child process. diffFiles is timed inside
#	its tclsh, best of a few runs, and its peak memory is the VmHWM of that
#	process; the other programs are timed around their run, best of a few,
#	with peak memory from GNU time's maximum resident set size.

lassign $argv buildDir workDir
if {$buildDir eq ""} {
    puts stderr "usage: tclsh bench_files.tcl BUILD_DIR ?WORK_DIR?"
    exit 2
}
set buildDir [file normalize $buildDir]
set auto_path [linsert $auto_path 0 $buildDir]
package require SeqDelta
if {$workDir eq ""} {
    set workDir /tmp/seqdelta-bench-files
}
file mkdir $workDir

source [file join [file dirname [info script]] common.tcl]

# ---- The pairs ----------------------------------------------------------

set base [measureInTclsh {set seconds 0}]
puts "tclsh [info patchlevel] with SeqDelta loaded: peak memory\
	[megabytes [lindex $base 1]] MB (included in the tclsh rows below)"
puts "floor: reading file2, file1, file1, file2 line by line through Tcl\
	channels with default settings, in a Tcl gets loop and in C"
puts "ratios: the other program's figure divided by diffFiles' figure"
puts ""

foreach {name count runs} {small 5000 5 large 100000 3} {
    lassign [writeSourcePair $name $count] file1 file2 count1 count2

    set chunks [llength [SeqDelta::diffFiles $file1 $file2]]
    puts [format "%s pair: %d and %d lines, %.1f and %.1f MB, %d chunks" \
	    $name $count1 $count2 \
	    [expr {[file size $file1] / 1048576.0}] \
	    [expr {[file size $file2] / 1048576.0}] $chunks]
    puts [format "  %-22s %10s %10s %10s %10s" program seconds "peak MB" \
	    "time x" "memory x"]

    lassign [measureInTclsh [diffFilesBody $file1 $file2 $runs]] ours ourMemory
    puts [format "  %-22s %10.4f %10s %10s %10s" SeqDelta::diffFiles $ours \
	    [megabytes $ourMemory] 1.00 1.00]
    foreach {label command} [list \
	    "GNU diff" [list diff $file1 $file2] \
	    "diff --minimal" [list diff --minimal $file1 $file2] \
	    "git diff --no-index" [list git diff --no-index --no-color \
		$file1 $file2]] {
	lassign [measureCommand $command $runs] seconds memory
	puts [format "  %-22s %10.4f %10s %10s %10s" $label $seconds \
		[megabytes $memory] [ratio $seconds $ours] \
		[ratio $memory $ourMemory]]
    }
    lassign [measureInTclsh [floorBody $file1 $file2 $runs]] floor floorMemory
    puts [format "  %-22s %10.4f %10s %10s %10s" "floor (Tcl gets loop)" \
	    $floor [megabytes $floorMemory] [ratio $floor $ours] \
	    [ratio $floorMemory $ourMemory]]
    set floor [measureReadFloor $file1 $file2 [expr {2 * $runs}]]
    if {$floor ne "-"} {
	puts [format "  %-22s %10.4f %10s %10s %10s" "floor (C gets loop)" \
		$floor - [ratio $floor $ours] -]
    }
    puts ""
}
