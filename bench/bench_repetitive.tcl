# bench_repetitive.tcl BUILD_DIR ?SIZES? ?LIMIT? --
#
#	Measures the commands on the most repetitive input there is: one line
#	repeated on both sides (diffLists, diffFiles), one character repeated
#	(diffStrings2, diffStrings), in two shapes: N against N, and N against
#	N / 2. Each call runs in a child tclsh of its own, which reports the
#	time of the call and its peak resident memory (VmHWM), so that one
#	size's memory does not hide the next one's.
#
#	The string commands skip a common prefix first, and diffStrings a
#	common suffix too, so identical strings cost nothing: the second
#	string gets one other character at its front, which leaves the whole
#	repeated run to the engine in diffStrings2.
#
#	The script also prints r, the number of candidate pairs the search
#	considers: for every element of the first input, the number of equal
#	elements of the second, summed; N * N or N * N / 2 here. It is
#	computed from the inputs; the library counts nothing. diffStrings does
#	not use the engine and has no r.
#
#	SIZES defaults to 500 1000 2000 4000. A case stops growing once a
#	call has taken more than LIMIT seconds (default 4), since a doubling
#	can cost eight times more.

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
    lassign $argv buildDir command n n2 tmp
    set auto_path [linsert $auto_path 0 $buildDir]
    package require SeqDelta
    switch -- $command {
	diffLists {
	    set call [list SeqDelta::diffLists [lrepeat $n x] [lrepeat $n2 x]]
	}
	diffFiles {
	    foreach file [list $tmp.1 $tmp.2] count [list $n $n2] {
		set f [open $file w]
		puts -nonewline $f [string repeat "x\n" $count]
		close $f
	    }
	    set call [list SeqDelta::diffFiles $tmp.1 $tmp.2]
	}
	diffStrings2 - diffStrings {
	    set call [list SeqDelta::$command [string repeat a $n] \
		    b[string repeat a $n2]]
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

puts [format "%-13s %11s %12s %10s %12s" command sizes r seconds "VmHWM (MB)"]
foreach command {diffLists diffFiles diffStrings2 diffStrings} {
    foreach shape {same half} {
	foreach n $sizes {
	    set n2 [expr {$shape eq "same" ? $n : $n / 2}]
	    # The engine's note on a scoring pass cut short also goes to the
	    # child's standard output: the figures are on the last line.
	    set out [exec [info nameofexecutable] $childFile $buildDir \
		    $command $n $n2 $tmp 2>@stderr]
	    lassign [lindex [split $out \n] end] usec hwm
	    set seconds [expr {$usec / 1e6}]
	    # diffStrings does not use the engine: no candidates.
	    set r [expr {$command eq "diffStrings" ? "-" : $n * $n2}]
	    puts [format "%-13s %11s %12s %10.3f %12.1f" $command $n:$n2 $r \
		    $seconds [expr {$hwm / 1024.0}]]
	    if {$seconds > $limit} {
		break
	    }
	}
    }
}
file delete $childFile $tmp.1 $tmp.2
