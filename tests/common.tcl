# common.tcl --
#
#	Sourced by every test file: loads tcltest and the freshly built
#	package, and sets the constraints that the files share.

package require tcltest 2.5
namespace import -force ::tcltest::*

# The build's package must win over a copy installed on the machine: the
# directory first on auto_path is the one whose index counts.
set auto_path [linsert $auto_path 0 $env(SEQDELTA_BUILD_DIR)]
package require SeqDelta
foreach loaded [info loaded] {
    if {[lindex $loaded 1] eq "Seqdelta" && [file dirname [file normalize \
	    [lindex $loaded 0]]] ne [file normalize $env(SEQDELTA_BUILD_DIR)]} {
	error "the package was loaded from [lindex $loaded 0], not from\
		$env(SEQDELTA_BUILD_DIR)"
    }
}

testConstraint sanitized [info exists env(SEQDELTA_SANITIZED)]
testConstraint notSanitized [expr {![info exists env(SEQDELTA_SANITIZED)]}]

# Tests of very large inputs run only in builds at full speed: the
# sanitizers and valgrind make them take minutes, and the sanitizers'
# reservations of address space defeat a limit on it.
testConstraint fullSpeed [expr {![info exists env(SEQDELTA_SANITIZED)]
	&& ![info exists env(SEQDELTA_VALGRIND)]}]

# Tcl 8.6 holds a character beyond U+FFFF as two UTF-16 halves, Tcl 9 as
# one character.
testConstraint wholeChars [expr {
	[string length [encoding convertfrom utf-8 "\xf0\x9f\x98\x80"]] == 1}]

# ---- Helpers shared by the test files ------------------------------------

# Applies a chunk list to list1, the chunk starts counted from base (0 for
# diffLists, 1 for diffFiles), and checks the chunks on the way: none
# empty, in order, each after a stretch of kept elements (but the first),
# none past the end of a list, and as many elements left at the end of
# both lists. Returns the list the chunks build from list1 (the elements
# that they keep, and those of list2 that they put in), the number of
# elements the chunks change, and the number they keep.
proc applyChunks {list1 list2 chunks {base 0}} {
    set out {}
    set pos1 $base
    set pos2 $base
    set changed 0
    set kept 0
    set first 1
    foreach chunk $chunks {
	if {[llength $chunk] != 4} {
	    return -code error "chunk $chunk is not four numbers"
	}
	lassign $chunk s1 c1 s2 c2
	if {$c1 < 0 || $c2 < 0 || ($c1 == 0 && $c2 == 0)} {
	    return -code error "empty chunk $chunk"
	}
	if {$s1 < $pos1 || $s2 < $pos2 || $s1 - $pos1 != $s2 - $pos2
		|| ($s1 == $pos1 && !$first)} {
	    return -code error "chunk $chunk out of order"
	}
	if {$s1 + $c1 - $base > [llength $list1]
		|| $s2 + $c2 - $base > [llength $list2]} {
	    return -code error "chunk $chunk past the end"
	}
	incr kept [expr {$s1 - $pos1}]
	lappend out {*}[lrange $list1 [expr {$pos1 - $base}] \
		[expr {$s1 - $base - 1}]]
	lappend out {*}[lrange $list2 [expr {$s2 - $base}] \
		[expr {$s2 + $c2 - $base - 1}]]
	set pos1 [expr {$s1 + $c1}]
	set pos2 [expr {$s2 + $c2}]
	incr changed [expr {$c1 + $c2}]
	set first 0
    }
    if {[llength $list1] - $pos1 != [llength $list2] - $pos2} {
	return -code error "unmatched tails"
    }
    incr kept [expr {[llength $list1] + $base - $pos1}]
    lappend out {*}[lrange $list1 [expr {$pos1 - $base}] end]
    list $out $changed $kept
}

# The length of a longest common subsequence of two lists whose elements
# are equal when eq says so, by dynamic programming. (For strings: the
# lists of their characters.)
proc lcsLength {a b} {
    set n [llength $b]
    set prev [lrepeat [expr {$n + 1}] 0]
    foreach x $a {
	set row [list 0]
	for {set j 1} {$j <= $n} {incr j} {
	    if {$x eq [lindex $b [expr {$j - 1}]]} {
		lappend row [expr {[lindex $prev [expr {$j - 1}]] + 1}]
	    } else {
		set up [lindex $prev $j]
		set left [lindex $row end]
		lappend row [expr {$up > $left ? $up : $left}]
	    }
	}
	set prev $row
    }
    lindex $prev end
}

# A list of up to maxLength elements drawn from the alphabet, a list, with
# rand(): its length first, then each element.
proc randomList {alphabet maxLength} {
    set l {}
    set length [expr {int(rand() * ($maxLength + 1))}]
    for {set t 0} {$t < $length} {incr t} {
	lappend l [lindex $alphabet [expr {int(rand() * [llength $alphabet])}]]
    }
    return $l
}

# A string of up to maxLength pieces drawn from the alphabet, a list.
proc randomString {alphabet maxLength} {
    join [randomList $alphabet $maxLength] ""
}

# The pieces of line1 (which 0) or of line2 (which 1) of a string
# command's result, joined.
proc joinPieces {result which} {
    set joined ""
    foreach {piece1 piece2} $result {
	if {$which == 0} {
	    append joined $piece1
	} else {
	    append joined $piece2
	}
    }
    return $joined
}

# Tcl 9 channels fail on bytes that are not text in their encoding, where
# Tcl 8.6 reads a substitute for each. The package reads its files as 8.6
# does under both, and so do the tests that read the same files to tell
# what the package should find in them. Returns the channel.
proc readAsTcl8 {chan} {
    if {[package vsatisfies [package provide Tcl] 9-]} {
	fconfigure $chan -profile tcl8
    }
    return $chan
}

# The error code of a read of path through a channel, as Tcl's gets gives
# it ({POSIX EISDIR {...}} for a directory), or {} when the read succeeds.
# The tests take Tcl's text for a system error from here: it is worded
# differently from one Tcl version to another.
proc readErrorCode {path} {
    set f [readAsTcl8 [open $path r]]
    set code [catch {while {[gets $f line] >= 0} {}} message options]
    close $f
    expr {$code ? [dict get $options -errorcode] : {}}
}
