# bench_tool.tcl BUILD_DIR ?WORK_DIR? --
#
#	The seqdelta tool as a whole process against GNU diff -u on the same
#	files in the same run:
#
#	- a pair of about 4,400 lines of real source and its seeded edit
#	  (common.tcl's writeSourcePair): the best time of a seqdelta process
#	  over that of a diff -u process, target at most 1.5;
#	- the same on 300,000 lines: target at most 1.0, and the peak memory
#	  of the seqdelta process over that of diff's, target at most 1.5;
#	- two identical files of 352,000 lines: the seconds of a seqdelta
#	  process, target under 0.1.
#
#	The two tools take turns, three turns of five runs each, so that a
#	shared machine slows both alike; the best run counts. Prints the
#	figures and one line per target:
#
#	    TARGET <name>: <measured> vs <goal> -> met|NOT MET
#
#	The inputs go to WORK_DIR (default /tmp/seqdelta-bench-tool).

lassign $argv buildDir workDir
if {$buildDir eq ""} {
    puts stderr "usage: tclsh bench_tool.tcl BUILD_DIR ?WORK_DIR?"
    exit 2
}
set buildDir [file normalize $buildDir]
if {$workDir eq ""} {
    set workDir /tmp/seqdelta-bench-tool
}
file mkdir $workDir
source [file join [file dirname [file normalize [info script]]] common.tcl]

set tool [file join $buildDir seqdelta]
if {![file executable $tool]} {
    puts stderr "bench_tool.tcl: $tool not built"
    exit 2
}

proc target {name measured op goal} {
    set met [expr "\$measured $op \$goal"]
    puts [format "TARGET %s: %.2f vs %s %.2f -> %s" $name $measured $op \
	    $goal [expr {$met ? "met" : "NOT MET"}]]
}

# The best seconds and the peak memory (kB, of the best run's kind) of
# each of the commands, taking turns.
proc race {commands {turns 3} {runs 5}} {
    set best [lrepeat [llength $commands] Inf]
    set memory [lrepeat [llength $commands] -]
    for {set turn 0} {$turn < $turns} {incr turn} {
	set k 0
	foreach command $commands {
	    lassign [measureCommand $command $runs] seconds kb
	    if {$seconds < [lindex $best $k]} {
		lset best $k $seconds
	    }
	    if {$kb ne "-" && ([lindex $memory $k] eq "-" || $kb > [lindex $memory $k])} {
		lset memory $k $kb
	    }
	    incr k
	}
    }
    list $best $memory
}

foreach {name count goal} {small 4400 1.5 large 300000 1.0} {
    lassign [writeSourcePair tool-$name $count] file1 file2 count1 count2
    lassign [race [list [list $tool -u $file1 $file2] [list diff -u $file1 $file2]] \
	    3 [expr {$count > 100000 ? 3 : 10}]] times memory
    lassign $times ours theirs
    lassign $memory ourKb theirKb
    puts [format "  %s pair (%d and %d lines): seqdelta %.1f ms, %s MB; diff -u %.1f ms, %s MB" \
	    $name $count1 $count2 [expr {$ours * 1e3}] [megabytes $ourKb] \
	    [expr {$theirs * 1e3}] [megabytes $theirKb]]
    target "seqdelta $count-line pair, process time / diff -u" \
	    [expr {$ours / $theirs}] <= $goal
    if {$name eq "large" && $ourKb ne "-" && $theirKb ne "-"} {
	target "seqdelta $count-line pair, peak memory / diff -u" \
		[expr {double($ourKb) / $theirKb}] <= 1.5
    }
}

set lines [sourceLines 352000]
set same1 [file join $workDir tool-same.1]
set same2 [file join $workDir tool-same.2]
writeLines $same1 $lines
writeLines $same2 $lines
lassign [race [list [list $tool -u $same1 $same2] [list diff -u $same1 $same2]]] times memory
lassign $times ours theirs
lassign $memory ourKb theirKb
puts [format "  identical files (%d lines): seqdelta %.1f ms, %s MB; diff -u %.1f ms, %s MB" \
	[llength $lines] [expr {$ours * 1e3}] [megabytes $ourKb] \
	[expr {$theirs * 1e3}] [megabytes $theirKb]]
target "seqdelta identical [llength $lines]-line files, seconds" $ours <= 0.1
