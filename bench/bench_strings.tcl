# bench_strings.tcl BUILD_DIR ?-typical? ?COMMAND ...? --
#
#	Prints how many calls per second the string commands of the library
#	built in BUILD_DIR make on typical source lines and on long lines,
#	with and without -words: SeqDelta::diffStrings, or the commands named
#	(diffStrings, diffStrings2). Each case runs for about a second on the
#	same string objects, as a caller comparing the lines of two files
#	would do. With -typical only the typical lines are measured.

set usage "usage: tclsh bench_strings.tcl BUILD_DIR ?-typical? ?COMMAND ...?"
set commands {}
set typicalOnly 0
foreach arg [lrange $argv 1 end] {
    if {$arg eq "-typical"} {
	set typicalOnly 1
    } elseif {$arg in {diffStrings diffStrings2}} {
	lappend commands $arg
    } else {
	puts stderr $usage
	exit 2
    }
}
if {[llength $argv] < 1} {
    puts stderr $usage
    exit 2
}
if {![llength $commands]} {
    set commands diffStrings
}
set auto_path [linsert $auto_path 0 [file normalize [lindex $argv 0]]]
package require SeqDelta

# Source lines of about 80 characters, each with one small change.
set typical {
    {    result = Tcl_NewUnicodeObj(s1 + start1, end1 - start1); /* prefix piece */}
    {    result = Tcl_NewUnicodeObj(s1 + start1, end1 - start2); /* prefix piece */}
    {proc checkResult {opts line1 line2 result} { set length [llength $result] }}
    {proc checkResult {opts line1 line2 result} { set count [llength $result] }}
    {	if (Tcl_GetIndexFromObj(interp, objv[t], options, "option", 0, &index)) {}}
    {	if (Tcl_GetIndexFromObj(interp, objv[i], options, "option", 0, &index)) {}}
    {    set failures {}; foreach {line1 line2} $pairs { lappend seen $line1 } }
    {    set failures {}; foreach {line1 line2} $pairs { lappend seen $line2 } }
}

# Lines of 10000 characters made of source-like words.
proc longLine {seed} {
    set words {set proc if else foreach lappend string range index length
	Tcl_Obj interp objc objv result list $a $b 0 1 42 + - == != ; ( ) *}
    expr {srand($seed)}
    set line ""
    while {[string length $line] < 10000} {
	append line [lindex $words [expr {int(rand() * [llength $words])}]] " "
    }
    return [string range $line 0 9999]
}

# line with count words of it replaced, spread evenly.
proc changeWords {line count} {
    set step [expr {[string length $line] / ($count + 1)}]
    for {set k 1} {$k <= $count} {incr k} {
	set at [string first " " $line [expr {$k * $step}]]
	set end [string first " " $line [expr {$at + 1}]]
	set line [string replace $line [expr {$at + 1}] [expr {$end - 1}] \
		changed$k]
    }
    return $line
}

set long1 [longLine 1]
set long {}
lappend long $long1 [changeWords $long1 1]
set scattered {}
lappend scattered $long1 [changeWords $long1 10]

# Calls per second of a string command with opts over the pairs of lines.
# Each command has a loop of its own, with the command name written out,
# so that both loops are compiled alike and the name is resolved once.
proc rate {command opts pairs} {
    rate.$command $opts $pairs
}
foreach command {diffStrings diffStrings2} {
    proc rate.$command {opts pairs} [string map [list @CMD@ $command] {
	foreach {a b} $pairs {
	    SeqDelta::@CMD@ {*}$opts $a $b
	}
	set calls 0
	set start [clock microseconds]
	while 1 {
	    foreach {a b} $pairs {
		SeqDelta::@CMD@ {*}$opts $a $b
		incr calls
	    }
	    set elapsed [expr {[clock microseconds] - $start}]
	    if {$elapsed >= 1000000 && $calls >= 5} {
		break
	    }
	}
	return [expr {$calls * 1e6 / $elapsed}]
    }]
}

set cases {
    "typical lines (80 chars, one change)" typical
    "long lines (10000 chars, one change)" long
    "long lines (10000 chars, ten changes)" scattered
}
if {$typicalOnly} {
    set cases [lrange $cases 0 1]
}
foreach command $commands {
    puts [format "%-44s %14s" "SeqDelta::$command" "calls/s"]
    foreach {name pairs} $cases {
	foreach opts {{} -words} {
	    set label $name
	    if {$opts ne ""} {
		append label " $opts"
	    }
	    puts [format "%-44s %14.1f" $label \
		    [rate $command $opts [set $pairs]]]
	}
    }
}
