# bench_longlines.tcl BUILD_DIR --
#
#	The string commands on long lines, as a diff viewer meets them when it
#	marks what changed inside two changed lines:
#
#	- a generated line of tokens (identifiers, numbers, operators), 1,700
#	  to 13,800 characters, with one edit every seven characters,
#	  scattered or evenly spaced (evenly spaced edits make every search
#	  of diffStrings peel off one equal pair, which made the matcher
#	  before this one cubic: 13,800 characters took minutes);
#	- 13,000 characters of minified JSON with 300 scattered edits;
#	- 10,000 characters of licence prose with 30 words replaced;
#	- two lines of a megabyte (the licences and C headers of the machine,
#	  their line ends made spaces) with 2,000 scattered edits;
#	- diffStrings2 on lines that differ only near their start, so that
#	  they share a long common suffix: lines of the source-like words of
#	  bench_strings.tcl of 5,000 to 9,000 characters (up to the longest
#	  whose search the engine makes whole) with one character replaced,
#	  inserted or deleted at the start, and prose and JSON likewise.
#
#	The JSON and the prose come from tests/regress/longtext.txt. Each
#	time is the best of a few calls on the same string objects, and one
#	line per target is printed:
#
#	    TARGET <name>: <measured> vs <goal> -> met|NOT MET

lassign $argv buildDir
if {$buildDir eq ""} {
    puts stderr "usage: tclsh bench_longlines.tcl BUILD_DIR"
    exit 2
}
set auto_path [linsert $auto_path 0 [file normalize $buildDir]]
package require SeqDelta
set here [file dirname [file normalize [info script]]]

# A private linear congruential generator, so that the inputs do not depend
# on the Tcl version's rand().
set seed 1
proc srand {value} {
    set ::seed [expr {($value & 0x7fffffff) | 1}]
}
proc rand {limit} {
    set ::seed [expr {($::seed * 1103515245 + 12345) & 0x7fffffff}]
    expr {($::seed >> 8) % $limit}
}

proc target {name measured op goal unit} {
    set met [expr "\$measured $op \$goal"]
    puts [format "TARGET %s: %.3g %s vs %s %.3g %s -> %s" $name $measured \
	    $unit $op $goal $unit [expr {$met ? "met" : "NOT MET"}]]
}

proc detail {text} {
    puts "  $text"
}

# The best time of a few calls, in milliseconds.
proc bestMs {script {runs 5}} {
    set best Inf
    for {set r 0} {$r < $runs} {incr r} {
	set t [lindex [uplevel 1 [list time $script]] 0]
	set best [expr {min($best, $t / 1000.0)}]
    }
    return $best
}

# ---- Inputs -------------------------------------------------------------

proc section {name} {
    global here
    set f [open [file join $here .. tests regress longtext.txt]]
    fconfigure $f -encoding utf-8
    set text ""
    set inside 0
    foreach line [split [read $f] \n] {
	if {[regexp {^==== (\w+):} $line -> section]} {
	    set inside [expr {$section eq $name}]
	} elseif {$inside} {
	    append text $line " "
	}
    }
    close $f
    return $text
}

# A generated line of tokens: identifiers of random letters, numbers and
# operators, as in a long generated statement or a record of a log. Hardly
# a stretch of a few tokens comes back elsewhere in the line, so that the
# search for a window that occurs nowhere looks at the whole of the other
# line, as on real data.
proc tokenLine {length} {
    set letters abcdefghijklmnopqrstuvwxyz_
    set line ""
    while {[string length $line] < $length} {
	switch [rand 3] {
	    0 - 1 {
		for {set k [expr {3 + [rand 6]}]} {$k > 0} {incr k -1} {
		    append line [string index $letters [rand 27]]
		}
	    }
	    2 {append line [rand 100000]}
	}
	append line [lindex {{ } { } { } { + } { = } {, } {(} {)} {;}} [rand 9]]
    }
    string range $line 0 [expr {$length - 1}]
}

# A line of the source-like words of bench_strings.tcl: few characters,
# often repeated, so that two such lines hold millions of pairs of equal
# characters.
proc sourceLine {length} {
    set words {set proc if else foreach lappend string range index length
	Tcl_Obj interp objc objv result list $a $b 0 1 42 + - == != ; ( ) *}
    set line ""
    while {[string length $line] < $length} {
	append line [lindex $words [rand [llength $words]]] " "
    }
    string range $line 0 [expr {$length - 1}]
}

# count single characters replaced, inserted or deleted at random places.
proc scatter {text count} {
    set letters abcdefghijklmnopqrstuvwxyz0123456789
    for {set e 0} {$e < $count} {incr e} {
	set at [rand [string length $text]]
	set c [string index $letters [rand 36]]
	switch [rand 3] {
	    0 {set text [string replace $text $at $at $c]}
	    1 {set text [string range $text 0 [expr {$at - 1}]]$c[string range $text $at end]}
	    2 {set text [string replace $text $at $at]}
	}
    }
    return $text
}

# count characters changed at even distances.
proc evenly {text count} {
    set step [expr {[string length $text] / ($count + 1)}]
    for {set e 1} {$e <= $count} {incr e} {
	set at [expr {$e * $step}]
	set c [expr {[string index $text $at] eq "#" ? "%" : "#"}]
	set text [string replace $text $at $at $c]
    }
    return $text
}

# count words replaced by others.
proc replaceWords {text count} {
    for {set e 0} {$e < $count} {incr e} {
	set at [string first " " $text [rand [string length $text]]]
	set end [string first " " $text [expr {$at + 1}]]
	if {$at < 0 || $end < 0} {
	    continue
	}
	set text [string replace $text [expr {$at + 1}] [expr {$end - 1}] \
		changed$e]
    }
    return $text
}

# Text of a megabyte: the licences and C headers of the machine in the
# order of their names, line ends as spaces; the regression text where
# they are missing.
proc megabyte {} {
    set files [lsort [glob -nocomplain -type f /usr/share/common-licenses/*]]
    lappend files {*}[lsort [glob -nocomplain -type f /usr/include/*.h]]
    set text ""
    foreach file $files {
	set f [open $file]
	fconfigure $f -encoding iso8859-1
	append text [string map {\n { } \t { }} [read $f]]
	close $f
	if {[string length $text] >= 1000000} {
	    break
	}
    }
    while {[string length $text] < 1000000} {
	append text [section prose] [section c] [section json]
    }
    string range $text 0 999999
}

# Whether the pieces of a result join back to both strings.
proc joinsBack {result line1 line2} {
    set joined1 ""
    set joined2 ""
    foreach {piece1 piece2} $result {
	append joined1 $piece1
	append joined2 $piece2
    }
    expr {$joined1 eq $line1 && $joined2 eq $line2}
}

# ---- diffStrings --------------------------------------------------------

srand 20261224
foreach {length edits} {1700 250 3400 500 6900 1000 13800 2000} {
    set line [tokenLine $length]
    foreach shape {scattered evenly} {
	set other [expr {$shape eq "scattered" ? [scatter $line $edits]
		: [evenly $line $edits]}]
	set ms [bestMs {SeqDelta::diffStrings $line $other}]
	set words [bestMs {SeqDelta::diffStrings -words $line $other}]
	set how [expr {$shape eq "scattered" ? "scattered" : "evenly spaced"}]
	detail [format "diffStrings, %d characters of tokens, %d %s edits:\
		%.2f ms, -words %.2f ms" $length $edits $how $ms $words]
	if {$length == 13800} {
	    target "diffStrings, 13,800 characters of tokens, 2,000 $how\
		    edits" $ms < 100 ms
	}
    }
}

set json [string range [section json] 0 12999]
set other [scatter $json 300]
foreach opts {{} -words} {
    set ms [bestMs {SeqDelta::diffStrings {*}$opts $json $other}]
    target "[string trim "diffStrings $opts"], 13,000 characters of minified\
	    JSON, 300 edits" $ms < 50 ms
}

set prose [string range [section prose] 0 9999]
set other [replaceWords $prose 30]
set ms [bestMs {SeqDelta::diffStrings $prose $other}]
target "diffStrings, 10,000 characters of prose, 30 words changed" $ms < 50 ms

set mega [megabyte]
set other [scatter $mega 2000]
set result {}
set seconds [expr {[bestMs {set result [SeqDelta::diffStrings $mega $other]} 2]
	/ 1000.0}]
set joins [joinsBack $result $mega $other]
detail [format "diffStrings, two lines of a megabyte, 2,000 edits: %.3f s,\
	%d pieces, %s" $seconds [llength $result] \
	[expr {$joins ? "joining back" : "NOT JOINING BACK"}]]
if {!$joins} {
    set seconds Inf
}
target "diffStrings, two lines of a megabyte, 2,000 edits, pieces joining\
	back" $seconds < 2 s

# ---- diffStrings2 on a long common suffix --------------------------------

set slowest 0
set slowestCase ""
set lines {}
for {set length 5000} {$length <= 9000} {incr length 500} {
    lappend lines "$length characters of source words" [sourceLine $length]
}
lappend lines "8,000 characters of prose" [string range [section prose] 0 7999]
lappend lines "13,000 characters of JSON" $json
foreach {name line} $lines {
    foreach {change other} [list replace "#[string range $line 1 end]" \
	    insert "#$line" delete [string range $line 1 end]] {
	foreach opts {{} -words} {
	    set ms [bestMs {SeqDelta::diffStrings2 {*}$opts $line $other} 3]
	    if {$ms > $slowest} {
		set slowest $ms
		set slowestCase "$name, first character ${change}d $opts"
	    }
	}
    }
}
detail [format "diffStrings2, one change at the start of %d lines: slowest\
	%.2f ms (%s)" [expr {[llength $lines] / 2}] $slowest \
	[string trim $slowestCase]]
target "diffStrings2, long common suffix and one change at the start,\
	slowest case" $slowest < 50 ms
