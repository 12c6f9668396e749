# bench_repetitive.tcl BUILD_DIR ?SIZES? ?LIMIT? --
#
#	Measures the commands on the most repetitive input there is: one line
#	repeated N times on both sides (diffLists, diffFiles), one character
#	repeated N times (diffStrings2, diffStrings). Each call runs in a
#	child tclsh of its own, which reports the time of the call and its
#	peak resident memory (VmHWM), so that one size's memory does not hide
#	the next one's.
#
#	The string commands skip a common prefix first, and diffStrings a
#	common suffix too, so identical strings cost nothing: the second
#	string gets one other character at its front, which leaves the whole
#	repeated run to the engine in diffStrings2.
#
#	The script also prints r, the number of candidate pairs the search
#	considers: for every element of the first input, the number of equal
#	elements of the second, summed. For N equal elements on both sides
#	r = N * N. It is computed here from the inputs; the library counts
#	nothing. diffStrings does not use the engine and has no r.
#
#	SIZES defaults to 500 1000 2000 4000. A command stops growing once a
#	call has taken more than LIMIT seconds (default 4), since each
#	doubling costs about eight times more.

lassign $argv buildDir sizes limit
if {$buildDir eq ""} {
    puts stderr "usage: tclsh bench_repetitive.tcl BUILD_DIR ?SIZES? ?LIMIT?"
    exit 2
}
if {$sizes eq ""} {
    set sizes {500 1000 2000 4000}
}
if {$limit eq ""} {
    set limit 4
}
set buildDir [file normalize $buildDir]

# The child: makes the input of size n for a command, calls it once, and
# prints the microseconds of the call and the VmHWM line of its status.
set child {
    lassign $argv buildDir command n tmp
    lappend auto_path $buildDir
    package require SeqDelta
    switch -- $command {
	diffLists {
	    set a [lrepeat $n x]
	    set call [list SeqDelta::diffLists $a $a]
	}
	diffFiles {
	    set f [open $tmp w]
	    puts -nonewline $f [string repeat "x\n" $n]
	    close $f
	    set call [list SeqDelta::diffFiles $tmp $tmp]
	}
	diffStrings2 - diffStrings {
	    set a [string repeat a $n]
	    set call [list SeqDelta::$command $a b$a]
	}
    }
    set usec [lindex [time {set result [eval $call]}] 0]
    set f [open /proc/self/status]
    regexp -line {^VmHWM:\s*(\d+)} [read $f] -> hwm
    close $f
    puts [list $usec $hwm [string length $result]]
}

set childFile [file join [file dirname [file normalize [info script]]] \
	.bench_repetitive_child.[pid].tcl]
set f [open $childFile w]
puts $f $child
close $f
set tmp /tmp/seqdelta-bench-repetitive.[pid]

puts [format "%-13s %6s %12s %10s %12s" command N r seconds "VmHWM (MB)"]
foreach command {diffLists diffFiles diffStrings2 diffStrings} {
    foreach n $sizes {
	# The engine's note on a scoring pass cut short also goes to the
	# child's standard output: the figures are on the last line.
	set out [exec [info nameofexecutable] $childFile $buildDir $command \
		$n $tmp 2>@stderr]
	lassign [lindex [split $out \n] end] usec hwm
	set seconds [expr {$usec / 1e6}]
	# diffStrings does not use the engine: no candidates.
	set r [expr {$command eq "diffStrings" ? "-" : $n * $n}]
	puts [format "%-13s %6d %12s %10.3f %12.1f" $command $n $r \
		$seconds [expr {$hwm / 1024.0}]]
	if {$seconds > $limit} {
	    break
	}
    }
}
file delete $childFile $tmp
