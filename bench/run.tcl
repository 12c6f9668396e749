# run.tcl BUILD_DIR ?-ref REF_BUILD_DIR? ?-work WORK_DIR? --
#
#	Runs the benchmarks that carry the package's speed targets against
#	the library built in BUILD_DIR and prints one line per target:
#
#	    TARGET <name>: <measured> vs <goal> -> met|NOT MET
#
#	each measured figure a ratio taken in this one run, with the figures
#	behind it on the lines before. bench/bench_large.tcl and
#	bench/bench_tool.tcl (the seqdelta tool against diff -u), when they
#	exist, are run too and their TARGET lines are passed through, and so
#	is all that bench/bench_longlines.tcl prints.
#
#	With -ref, the string commands are also measured against the library
#	built in REF_BUILD_DIR (for instance the tag reference-unoptimised
#	built in a directory of its own, or the build before a change): their
#	targets are ratios to the baselines recorded in bench/README.md, and
#	one more target per command says whether its rate is within 5% of the
#	reference build's.
#
#	The C read floor needs BUILD_DIR/bench/seqdelta_read_floor, which the
#	build makes from bench/read_floor.cpp. diffLists is compared with
#	tcllib's struct::list, which bench_lists.tcl installs when missing.

set here [file dirname [file normalize [info script]]]
set usage "usage: tclsh run.tcl BUILD_DIR ?-ref REF_BUILD_DIR? ?-work WORK_DIR?"
set buildDir ""
set refDir ""
set workDir /tmp/seqdelta-bench-files
set args $argv
while {[llength $args]} {
    set args [lassign $args arg]
    switch -- $arg {
	-ref {set args [lassign $args refDir]}
	-work {set args [lassign $args workDir]}
	default {
	    if {$buildDir ne "" || [string match -* $arg]} {
		puts stderr $usage
		exit 2
	    }
	    set buildDir $arg
	}
    }
}
if {$buildDir eq ""} {
    puts stderr $usage
    exit 2
}
set buildDir [file normalize $buildDir]
set auto_path [linsert $auto_path 0 $buildDir]
package require SeqDelta
file mkdir $workDir
source [file join $here common.tcl]

# The calls per second first recorded for the string commands on the typical
# lines of bench_strings.tcl (bench/README.md, "Baseline").
array set stringBaseline {
    diffStrings 630000
    {diffStrings -words} 450000
    diffStrings2 292900
    {diffStrings2 -words} 291200
}

# Prints a target line. op is <= or >=.
proc target {name measured op goal {format %.2f}} {
    set met [expr "\$measured $op \$goal"]
    puts [format "TARGET %s: $format vs %s $format -> %s" $name $measured $op \
	    $goal [expr {$met ? "met" : "NOT MET"}]]
}

proc detail {text} {
    puts "  $text"
}

# ---- diffFiles ----------------------------------------------------------

set runs 5
foreach {name count} {small 5000 large 100000} {
    lassign [writeSourcePair $name $count] file1 file2 count1 count2
    set fileRuns [expr {$name eq "small" ? $runs : 2}]

    # The machine may be shared: the measurements of a ratio take turns,
    # a few runs each, so that both sides see the same load, and the best
    # of all turns counts.
    set ours Inf
    set floor Inf
    set diffTime Inf
    set memory 0
    foreach turn {1 2 3} {
	lassign [measureInTclsh [diffFilesBody $file1 $file2 $fileRuns]] t kb
	set ours [expr {min($ours, $t)}]
	set memory [expr {max($memory, $kb)}]
	set t [measureReadFloor $file1 $file2 $fileRuns]
	set floor [expr {$t eq "-" ? "-" : min($floor, $t)}]
	if {$name eq "small"} {
	    lassign [measureCommand [list diff $file1 $file2] $fileRuns] t
	    set diffTime [expr {min($diffTime, $t)}]
	}
    }
    detail [format "diffFiles %s pair (%d and %d lines): %.4f s, peak %s MB;\
	    C read floor %s s" $name $count1 $count2 $ours \
	    [megabytes $memory] $floor]
    if {$name eq "small"} {
	detail [format "GNU diff process on the small pair: %.4f s" $diffTime]
	target "diffFiles small pair, time in tclsh / GNU diff process" \
		[expr {$ours / $diffTime}] <= 1.0
    }
    if {$floor eq "-"} {
	puts "TARGET diffFiles $name pair, time / C read floor: - vs <= 1.50\
		-> NOT MET (seqdelta_read_floor is not built)"
    } else {
	target "diffFiles $name pair, time / C read floor" \
		[expr {$ours / $floor}] <= 1.5
    }
}

# ---- diffLists ----------------------------------------------------------

if {[catch {package require struct::list}]} {
    if {[exec id -u] == 0} {
	exec apt-get install -y -qq tcllib >@stdout 2>@stderr
	package require struct::list
    }
}
set list1 [listSourceLines 10000]
set list2 [editList $list1 10000]
# Best of a few calls before tcllib's one and a few after it, so that a
# change of load during its seconds counts on both sides.
proc timeDiffLists {best} {
    global list1 list2
    foreach _ {1 2 3} {
	set t [lindex [time {SeqDelta::diffLists $list1 $list2}] 0]
	set best [expr {min($best, $t / 1e6)}]
    }
    return $best
}
set ours [timeDiffLists Inf]
if {[catch {package present struct::list}]} {
    puts "TARGET diffLists 10000 elements, struct::list time / diffLists time:\
	    - vs >= 100 -> NOT MET (tcllib is missing)"
} else {
    set t [lindex [time {struct::list longestCommonSubsequence $list1 $list2}] 0]
    set theirs [expr {$t / 1e6}]
    set ours [timeDiffLists $ours]
    detail [format "diffLists on %d elements: %.4f s; struct::list\
	    longestCommonSubsequence: %.4f s" [llength $list1] $ours $theirs]
    target "diffLists 10000 elements, struct::list time / diffLists time" \
	    [expr {$theirs / $ours}] >= 100 %.1f
}

# ---- diffStrings, diffStrings2 ------------------------------------------

# Adds to the dict in the variable ratesVar the calls per second of one
# run of bench_strings.tcl on the typical lines, keyed "command ?-words?".
proc stringRates {dir ratesVar} {
    global tclsh here
    upvar 1 $ratesVar rates
    set command ""
    foreach line [split [exec $tclsh [file join $here bench_strings.tcl] \
	    $dir -typical diffStrings diffStrings2] \n] {
	if {[regexp {^SeqDelta::(\S+)} $line -> command]} {
	    continue
	}
	if {[regexp {^typical lines.*?( -words)?\s+([0-9.]+)$} $line -> \
		words rate]} {
	    dict lappend rates [string trim "$command$words"] $rate
	}
    }
}

proc best {rates} {
    dict map {key values} $rates {
	tcl::mathfunc::max {*}$values
    }
}

# Five runs, the reference build's taking turns with this build's. Other
# jobs on a shared machine only ever slow a run down, by up to a third and
# for several runs in a row, so the best of five is the rate counted, as
# the best time is for diffFiles.
set rates {}
set refRates {}
foreach run {1 2 3 4 5} {
    stringRates $buildDir rates
    if {$refDir ne ""} {
	stringRates [file normalize $refDir] refRates
    }
}
set rates [best $rates]
set refRates [best $refRates]
foreach key {diffStrings {diffStrings -words} diffStrings2
	{diffStrings2 -words}} {
    set rate [dict get $rates $key]
    set text [format "%s on 80-character lines: %.0f calls/s, recorded\
	    baseline %d" $key $rate $stringBaseline($key)]
    if {$refDir ne ""} {
	set refRate [dict get $refRates $key]
	append text [format "; reference build now %.0f calls/s (x %.2f)" \
		$refRate [expr {$rate / $refRate}]]
    }
    detail $text
    target "$key on 80-character lines, calls/s / recorded baseline" \
	    [expr {$rate / $stringBaseline($key)}] >= 2.0
    if {$refDir ne ""} {
	target "$key on 80-character lines, calls/s / reference build" \
		[expr {$rate / $refRate}] >= 0.95
    }
}

# ---- Other benchmarks with targets --------------------------------------

set longLines [file join $here bench_longlines.tcl]
if {[file exists $longLines]} {
    puts [exec $tclsh $longLines $buildDir 2>@stderr]
}

foreach script {bench_large.tcl bench_tool.tcl} {
    set path [file join $here $script]
    if {[file exists $path]} {
	set out [exec $tclsh $path $buildDir 2>@stderr]
	foreach line [split $out \n] {
	    if {[string match TARGET* $line]} {
		puts $line
	    }
	}
    }
}
