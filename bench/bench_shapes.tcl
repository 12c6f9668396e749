# bench_shapes.tcl BUILD_DIR ?WORK_DIR? ?-runs N? ?-only NAMES? --
#
#	SeqDelta::diffFiles against GNU diff on generated file pairs of the
#	shapes where its speed or its result is weakest, each a first file
#	and a seeded edit of it:
#
#	- million: 1,000,000 distinct lines, 1% of them edited (half
#	  replaced by new lines, a quarter deleted, a quarter with a new line
#	  inserted before them). The search takes the whole problem; the
#	  class lookup and the search read the vectors at random places;
#	- few10: 50,000 lines drawn from 10 values, 1% of them edited as in
#	  million, the new lines drawn from the same values;
#	- few3: 100,000 lines drawn from 3 values, likewise;
#	- mixed: 200,000 lines like source text with the text taken out: 40%
#	  blank, 30% lone braces, 30% drawn from 50 values; 0.5% of them
#	  edited as in million, the new lines drawn the same way;
#	- source9000, for information: 9,000 lines of 20% blank lines, 10%
#	  lone braces and lines that mostly occur once, 1% edited: just within
#	  the bound, where the whole search costs most.
#
#	The last three have no line that occurs once on a side, so the
#	search as a whole would exceed the engine's bound and there are no
#	anchors to split at.
#
#	diffFiles is timed inside a child tclsh (best of -runs calls after
#	one to warm up, default 3), with that process's peak memory; a
#	whole GNU diff process is timed by BUILD_DIR/bench/seqdelta_process_time
#	(best of -runs). Changed lines are the deleted plus the inserted
#	lines of a result; diff --minimal's are its "<" and ">" lines. It
#	prints one line per target:
#
#	    TARGET <name>: <measured> vs <goal> -> met|NOT MET
#
#	million: time at most 0.8 times GNU diff's; the others: changed lines
#	within 1% of diff --minimal's and time below GNU diff's. The inputs go
#	to WORK_DIR (default /tmp/seqdelta-bench-shapes), never into the
#	source tree. -only runs the named pairs alone.

set here [file dirname [file normalize [info script]]]
set usage "usage: tclsh bench_shapes.tcl BUILD_DIR ?WORK_DIR? ?-runs N?\
	?-only NAMES?"
set buildDir ""
set workDir ""
set runs 3
set only {}
set args $argv
while {[llength $args]} {
    set args [lassign $args arg]
    switch -- $arg {
	-runs {set args [lassign $args runs]}
	-only {set args [lassign $args only]}
	default {
	    if {[string match -* $arg]} {
		puts stderr $usage
		exit 2
	    } elseif {$buildDir eq ""} {
		set buildDir $arg
	    } elseif {$workDir eq ""} {
		set workDir $arg
	    } else {
		puts stderr $usage
		exit 2
	    }
	}
    }
}
if {$buildDir eq ""} {
    puts stderr $usage
    exit 2
}
set buildDir [file normalize $buildDir]
if {$workDir eq ""} {
    set workDir /tmp/seqdelta-bench-shapes
}
file mkdir $workDir
source [file join $here common.tcl]

# ---- Inputs -------------------------------------------------------------

# A private linear congruential generator, so that the inputs do not depend
# on the Tcl version's rand().
proc seed {value} {
    set ::seed [expr {($value & 0x7fffffff) | 1}]
}
proc random {limit} {
    set ::seed [expr {($::seed * 1103515245 + 12345) & 0x7fffffff}]
    expr {($::seed >> 8) % $limit}
}

# The first file of each pair: a list of lines.
proc millionLines {} {
    set lines {}
    for {set i 0} {$i < 1000000} {incr i} {
	lappend lines [format "entry %07d: value %06x, state %d" $i \
		[random 0x1000000] [random 100]]
    }
    return $lines
}

proc fewValues {count values} {
    set lines {}
    for {set i 0} {$i < $count} {incr i} {
	lappend lines "    value_[random $values] ();"
    }
    return $lines
}

proc mixedLine {} {
    set r [random 100]
    if {$r < 40} {
	return ""
    } elseif {$r < 70} {
	return [expr {$r < 55 ? "\{" : "\}"}]
    }
    return "    statement_[random 50] ();"
}

# Source-like text: 20% blank, 10% lone braces, the rest lines that
# mostly occur once.
proc sourceLikeLine {} {
    set r [random 100]
    if {$r < 20} {
	return ""
    } elseif {$r < 30} {
	return [expr {$r < 25 ? "\{" : "\}"}]
    }
    return "    call_[random 100000] (x);"
}

proc sourceLikeLines {count} {
    set lines {}
    for {set i 0} {$i < $count} {incr i} {
	lappend lines [sourceLikeLine]
    }
    return $lines
}

proc mixedLines {count} {
    set lines {}
    for {set i 0} {$i < $count} {incr i} {
	lappend lines [mixedLine]
    }
    return $lines
}

# Edits perTenThousand lines in 10,000: half replaced by a new line, a
# quarter deleted, a quarter with a new line inserted before them. newLine
# is a command that makes a new line; a replacement is never the line it
# replaces.
proc editLines {lines perTenThousand newLine} {
    set out {}
    foreach line $lines {
	set r [random 10000]
	if {$r >= $perTenThousand} {
	    lappend out $line
	    continue
	}
	set kind [expr {$r % 4}]
	if {$kind < 2} {
	    while {[set new [{*}$newLine]] eq $line} {}
	    lappend out $new
	} elseif {$kind == 2} {
	    # deleted
	} else {
	    lappend out [{*}$newLine] $line
	}
    }
    return $out
}

set newMillionLine {apply {{} {
    format "entry %07d: new value %06x" [random 10000000] [random 0x1000000]
}}}

# name, the command making the first file, the edit's arguments, the
# targets: the largest time ratio to GNU diff, the largest excess of
# changed lines over diff --minimal in percent ("" when not checked).
set shapes [list \
    million {millionLines} [list 100 $newMillionLine] 0.8 "" \
    few10 {fewValues 50000 10} {100 {apply {{} {
	return "    value_[random 10] ();"}}}} 1.0 1.0 \
    few3 {fewValues 100000 3} {100 {apply {{} {
	return "    value_[random 3] ();"}}}} 1.0 1.0 \
    mixed {mixedLines 200000} {50 mixedLine} 1.0 1.0 \
    source9000 {sourceLikeLines 9000} {100 sourceLikeLine} "" ""]

proc target {name measured goal met} {
    puts "TARGET $name: $measured vs $goal -> [expr {$met ? "met" : "NOT MET"}]"
}

# ---- The pairs ----------------------------------------------------------

set number 0
foreach {name make edit timeGoal excessGoal} $shapes {
    incr number
    if {[llength $only] && $name ni $only} {
	continue
    }
    seed $number
    set lines1 [{*}$make]
    set lines2 [editLines $lines1 {*}$edit]
    set file1 [file join $workDir $name.1]
    set file2 [file join $workDir $name.2]
    writeLines $file1 $lines1
    writeLines $file2 $lines2
    puts [format "%s pair: %d and %d lines" $name [llength $lines1] \
	    [llength $lines2]]
    unset lines1 lines2

    # The two take turns, so that both see the same load.
    set ours Inf
    set theirs Inf
    foreach turn {1 2} {
	lassign [measureDiffFiles $file1 $file2 $runs] t kb changed
	set ours [expr {min($ours, $t)}]
	set theirs [expr {min($theirs, [processSeconds \
		[list diff $file1 $file2] $runs])}]
    }
    set ratio [expr {$ours / $theirs}]
    puts [format "  diffFiles %.4f s, peak %.1f MB, %d changed lines;\
	    GNU diff process %.4f s" $ours [expr {$kb / 1024.0}] $changed \
	    $theirs]
    if {$timeGoal eq ""} {
	puts [format "  %s: diffFiles / GNU diff process %.2f (no target)" \
		$name $ratio]
	continue
    }
    target "$name-time, diffFiles / GNU diff process" [format %.2f $ratio] \
	    [expr {$timeGoal < 1.0 ? "<= $timeGoal" : "< 1.00"}] \
	    [expr {$timeGoal < 1.0 ? $ratio <= $timeGoal : $ratio < 1.0}]
    if {$excessGoal ne ""} {
	set minimal [minimalChangedLines $file1 $file2]
	set excess [expr {$minimal == 0 ? ($changed == 0 ? 0.0 : Inf)
		: 100.0 * ($changed - $minimal) / $minimal}]
	target "$name-changed-lines" [format "%d (%+.2f%%)" $changed $excess] \
		"within $excessGoal% of $minimal (diff --minimal)" \
		[expr {$excess <= $excessGoal}]
    }
}
