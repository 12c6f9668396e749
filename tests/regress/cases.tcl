# cases.tcl --
#
#	The generators of the regression cases, shared by record.tcl (which
#	writes the recorded results) and regress.test (which checks them).
#	Every input is made from a generator call and a seed with a private
#	random number generator, so a case is stored as its call, not as its
#	text. A checksum of the generated input is stored beside the result,
#	so that a changed generator shows up as such and not as a changed
#	result.

namespace eval regress {
    variable seed 1
    variable dir [file dirname [file normalize [info script]]]

    # Alphabets of list elements: small ones that make many equal lines,
    # and ones that tell the ignore options apart.
    variable alphabets
    array set alphabets {
	ab	{a b}
	abc	{a b c}
	abce	{a b c {}}
	many	{t0 t1 t2 t3 t4 t5 t6 t7 t8 t9 t10 t11 t12 t13 t14 t15 t16
		 t17 t18 t19 t20 t21 t22 t23 t24 t25 {} {} {} {}}
	ws	{a {a } { a} {a  b} {a b} ab {} { } {  } A B {A b} "a\tb"}
	digit	{x1 x2 x12 {x 1} y3 1 12 {1 2} {} X1 {x 12}}
	uni	{\u00e9 \u00c9 \u00e4 \u00c4 {a b} ba a\u00e2 {} { } \u00e9\u00e9}
	mixed	{a A {a } b {} { } 1 22 {x 1} x1 X}
    }

    # Characters of the string cases.
    variable charsets
    array set charsets {
	ab	{a b}
	text	{a b c d e a e i o  { } { } { } , .}
	case	{a A b B c { } { }}
	words	{foo bar baz { } { } { } - _ .}
	uni	{\u00e9 \u00c9 a { } \u00e4 b}
    }
}

# A private linear congruential generator: the cases must not depend on
# Tcl's rand() or on anything else that a test file may seed.
proc regress::srand {value} {
    variable seed [expr {($value & 0x7fffffff) | 1}]
}

proc regress::rand {limit} {
    variable seed
    set seed [expr {($seed * 1103515245 + 12345) & 0x7fffffff}]
    expr {($seed >> 8) % $limit}
}

proc regress::pick {items} {
    lindex $items [rand [llength $items]]
}

# A random list of up to maxLength elements of an alphabet.
proc regress::randomList {alphabet maxLength} {
    set l {}
    set length [rand [expr {$maxLength + 1}]]
    for {set t 0} {$t < $length} {incr t} {
	lappend l [pick $alphabet]
    }
    return $l
}

# A copy of list with about percent per cent of its elements changed,
# replaced by a few new ones, or deleted, and a few inserted.
proc regress::editList {list alphabet percent} {
    set out {}
    foreach item $list {
	if {[rand 100] >= $percent} {
	    lappend out $item
	    continue
	}
	switch [rand 4] {
	    0 {lappend out [pick $alphabet]}
	    1 {lappend out {*}[randomList $alphabet 3]}
	    2 {}
	    3 {lappend out $item [pick $alphabet]}
	}
    }
    return $out
}

# Lines that look like C source: many blank lines and lines with only a
# brace, some recurring statements, and lines that occur once.
proc regress::sourceLine {} {
    set r [rand 100]
    if {$r < 14} {return ""}
    if {$r < 20} {return "\}"}
    if {$r < 23} {return "    \}"}
    if {$r < 25} {return "\{"}
    if {$r < 28} {return "\t\}"}
    if {$r < 30} {return "\treturn 0;"}
    if {$r < 32} {return "\t\tbreak;"}
    if {$r < 34} {return " */"}
    if {$r < 36} {return " *"}
    if {$r < 37} {return "#endif"}
    if {$r < 38} {return "    else \{"}
    if {$r < 39} {return "\tint i;"}
    set names {count value next prev size buf len flags ptr state}
    set name [pick $names]
    set other [pick $names]
    switch [rand 6] {
	0 {return "\t$name = $other + [rand 50];"}
	1 {return "    if ($name > [rand 20]) \{"}
	2 {return "static int ${name}_[rand 1000](void *$other);"}
	3 {return "\t/* [pick $names] of [pick $names] */"}
	4 {return "\t\t$name->$other = NULL;"}
	5 {return "#define [string toupper $name]_[rand 300] [rand 9999]"}
    }
}

proc regress::sourceLines {count} {
    set lines {}
    for {set t 0} {$t < $count} {incr t} {
	lappend lines [sourceLine]
    }
    return $lines
}

# A later version of source lines: changed, inserted and deleted lines,
# and a block moved elsewhere.
proc regress::editSource {lines percent} {
    set out {}
    foreach line $lines {
	if {[rand 100] >= $percent} {
	    lappend out $line
	    continue
	}
	switch [rand 5] {
	    0 {lappend out "$line /* changed */"}
	    1 {lappend out [sourceLine]}
	    2 {}
	    3 {lappend out $line [sourceLine] [sourceLine]}
	    4 {lappend out [string toupper $line]}
	}
    }
    set n [llength $out]
    if {$n > 20} {
	set from [rand [expr {$n - 10}]]
	set len [expr {1 + [rand 10]}]
	set block [lrange $out $from [expr {$from + $len - 1}]]
	set out [lreplace $out $from [expr {$from + $len - 1}]]
	set to [rand [llength $out]]
	set out [linsert $out $to {*}$block]
    }
    return $out
}

# The generators. Each takes its parameters and a seed and returns the
# two inputs of a case.
#
#   lists ALPHABET MAXLENGTH SEED	two lists of an alphabet: unrelated
#					ones or an edited copy
#   source LINES PERCENT SEED		C-like lines and an edited copy
#   strings CHARSET MAXLENGTH SEED	two strings, unrelated or edited

proc regress::gen {kind args} {
    gen_$kind {*}$args
}

proc regress::gen_lists {alphabetName maxLength seed} {
    variable alphabets
    srand $seed
    set alphabet $alphabets($alphabetName)
    set list1 [randomList $alphabet $maxLength]
    set mode [expr {$seed % 4}]
    if {$mode == 0} {
	set list2 [randomList $alphabet $maxLength]
    } else {
	set list2 [editList $list1 $alphabet [expr {10 * $mode}]]
    }
    list $list1 $list2
}

proc regress::gen_source {count percent seed} {
    srand $seed
    set lines [sourceLines $count]
    list $lines [editSource $lines $percent]
}

proc regress::gen_strings {charsetName maxLength seed} {
    variable charsets
    srand $seed
    set chars $charsets($charsetName)
    set s1 [join [randomList $chars $maxLength] ""]
    if {$seed % 3 == 0} {
	set s2 [join [randomList $chars $maxLength] ""]
    } else {
	set s2 [join [editList [split $s1 ""] $chars 20] ""]
    }
    list $s1 $s2
}

# Long lines: a slice of real text and an edited copy. The text is
# regress/longtext.txt, sections of files found on a Debian machine (each
# section line names its file): licence prose, a C header, a Tcl script,
# message catalogues in seven languages and minified JSON. The way the copy
# is edited:
#
#   scattered	characters, words and white space changed at random places
#   peeled	one character changed every few characters, evenly, so that
#		the matcher splits off one equal stretch at a time
#   start	one change near the start: a long common suffix
#   ends	changes near both ends only
#   space	white space added, removed and changed, and a few other edits
#   moved	a block moved elsewhere, and a few other edits
proc regress::longText {section} {
    variable longText
    variable dir
    if {![info exists longText]} {
	set f [open [file join $dir longtext.txt]]
	fconfigure $f -encoding utf-8
	set name ""
	foreach line [split [read $f] \n] {
	    if {[regexp {^==== (\w+):} $line -> name]} {
		dict set longText $name ""
	    } else {
		dict append longText $name $line\n
	    }
	}
	close $f
    }
    dict get $longText $section
}

# A random piece of text: a word of the slice, or white space, or a
# character of the slice.
proc regress::longPiece {text} {
    set at [rand [string length $text]]
    switch [rand 4] {
	0 {return [string index $text $at]}
	1 {return [pick {{ } {  } "\t" { } {, }}]}
	default {
	    set word [regexp -inline {\S+} [string range $text $at [expr {$at + 30}]]]
	    return [string range [lindex $word 0] 0 11]
	}
    }
}

# One edit of s at position at.
proc regress::longEdit {s at text {kind ""}} {
    set n [string length $s]
    if {$kind eq ""} {
	set kind [pick {replace replace insert delete word case space}]
    }
    switch -- $kind {
	replace {
	    set s [string replace $s $at $at [string index $text [rand [string length $text]]]]
	}
	insert {
	    set s [string range $s 0 [expr {$at - 1}]][longPiece $text][string range $s $at end]
	}
	delete {
	    set s [string replace $s $at [expr {$at + [rand 8]}]]
	}
	word {
	    set s [string replace $s $at [expr {$at + [rand 10]}] [longPiece $text]]
	}
	case {
	    set end [expr {$at + [rand 6]}]
	    set piece [string range $s $at $end]
	    set flipped [string toupper $piece]
	    if {$flipped eq $piece} {
		set flipped [string tolower $piece]
	    }
	    set s [string replace $s $at $end $flipped]
	}
	space {
	    switch [rand 5] {
		0 {set s [string range $s 0 [expr {$at - 1}]][pick {{ } "\t" {  }}][string range $s $at end]}
		1 {
		    set hit [string first " " $s $at]
		    if {$hit >= 0} {set s [string replace $s $hit $hit]}
		}
		2 {
		    set hit [string first " " $s $at]
		    if {$hit >= 0} {set s [string replace $s $hit $hit "\t"]}
		}
		3 {set s "[pick {{ } {  } "\t" " \t"}]$s"}
		4 {set s "$s[pick {{ } {  } "\t" "\n"}]"}
	    }
	}
    }
    return $s
}

proc regress::gen_longline {section length mode seed} {
    srand $seed
    set text [longText $section]
    set from [rand [expr {[string length $text] - $length}]]
    set s1 [string range $text $from [expr {$from + $length - 1}]]
    if {$section in {prose c tcl} && $seed % 2 == 0} {
	# One line: the line ends become spaces.
	set s1 [string map {\n { }} $s1]
    }
    set s2 $s1
    switch -- $mode {
	scattered {
	    set edits [expr {1 + [rand [expr {$length / 25}]]}]
	    for {set e 0} {$e < $edits} {incr e} {
		set s2 [longEdit $s2 [rand [string length $s2]] $text]
	    }
	}
	peeled {
	    set step [expr {6 + [rand 50]}]
	    for {set at $step} {$at < [string length $s2]} {incr at $step} {
		set s2 [longEdit $s2 $at $text replace]
	    }
	}
	start {
	    set s2 [longEdit $s2 [rand 20] $text]
	}
	ends {
	    foreach e {1 2 3} {
		set s2 [longEdit $s2 [rand 40] $text]
		set s2 [longEdit $s2 [expr {max(0, [string length $s2] - 1 - [rand 40])}] $text]
	    }
	}
	space {
	    set edits [expr {1 + [rand [expr {$length / 40}]]}]
	    for {set e 0} {$e < $edits} {incr e} {
		set kind [expr {[rand 4] ? "space" : ""}]
		set s2 [longEdit $s2 [rand [string length $s2]] $text $kind]
	    }
	}
	moved {
	    set n [string length $s2]
	    set at [rand [expr {$n / 2}]]
	    set block [string range $s2 $at [expr {$at + 20 + [rand [expr {$n / 4}]]}]]
	    set s2 [string replace $s2 $at [expr {$at + [string length $block] - 1}]]
	    set to [rand [string length $s2]]
	    set s2 [string range $s2 0 [expr {$to - 1}]]$block[string range $s2 $to end]
	    foreach e {1 2 3} {
		set s2 [longEdit $s2 [rand [string length $s2]] $text]
	    }
	}
    }
    if {$seed % 3 == 0} {
	# The edited copy first, so that either string may be the longer.
	return [list $s2 $s1]
    }
    list $s1 $s2
}

# What is recorded of a long-line case: the lengths of its pieces, which
# with the inputs give back every piece, and the checksum of the result.
proc regress::summary {result} {
    set lengths {}
    foreach piece $result {
	lappend lengths [string length $piece]
    }
    list $lengths [format %08x [zlib crc32 [encoding convertto utf-8 $result]]]
}

# The checksum of a case's inputs.
proc regress::digest {inputs} {
    format %08x [zlib crc32 [encoding convertto utf-8 $inputs]]
}

# The cases of one command, as a list of {id opts gen} triples.
proc regress::cases {command} {
    set cases {}
    switch -- $command {
	diffLists {
	    set optionSets {
		{} {-b} {-w} {-i} {-nodigit} {-noempty} {-b -noempty}
		{-w -noempty} {-i -w -nodigit} {-nocase -b -noempty -nodigit}
	    }
	    set id 0
	    foreach alphabet {ab abc abce many ws digit uni mixed} {
		for {set seed 1} {$seed <= 30} {incr seed} {
		    set max [expr {$seed % 5 == 0 ? 60 : 16}]
		    foreach opts $optionSets {
			lappend cases [list l[incr id] $opts \
				[list lists $alphabet $max $seed]]
		    }
		}
	    }
	    foreach {count percent} {50 20 200 10 400 5 1000 5 3000 3} {
		for {set seed 1} {$seed <= 4} {incr seed} {
		    foreach opts {{} {-b} {-noempty} {-w -noempty}} {
			lappend cases [list l[incr id] $opts \
				[list source $count $percent $seed]]
		    }
		}
	    }
	}
	diffFiles {
	    set optionSets {
		{} {-b} {-w} {-i} {-noempty} {-nodigit} {-w -noempty}
		{-regsub {{[0-9]+} N}} {-regsubleft {a b} -regsubright {b a}}
	    }
	    set id 0
	    foreach alphabet {abce ws digit mixed} {
		for {set seed 1} {$seed <= 15} {incr seed} {
		    set max [expr {$seed % 5 == 0 ? 60 : 16}]
		    foreach opts $optionSets {
			lappend cases [list f[incr id] $opts \
				[list lists $alphabet $max $seed]]
		    }
		}
	    }
	    foreach {count percent} {200 10 1000 5 5000 3} {
		for {set seed 1} {$seed <= 3} {incr seed} {
		    foreach opts {{} {-b} {-w -noempty} {-i -range {10 900 12 950}}} {
			lappend cases [list f[incr id] $opts \
				[list source $count $percent $seed]]
		    }
		}
	    }
	}
	diffStrings - diffStrings2 {
	    set optionSets [expr {$command eq "diffStrings"
		? {{} {-nocase} {-b} {-w} {-words} {-nocase -words} {-w -words}}
		: {{} {-nocase} {-b} {-w} {-words} {-w -words} {-b -words}}}]
	    set prefix [expr {$command eq "diffStrings" ? "s" : "t"}]
	    set id 0
	    foreach charset {ab text case words uni} {
		for {set seed 1} {$seed <= 40} {incr seed} {
		    set max [expr {$seed % 8 == 0 ? 200 : 24}]
		    foreach opts $optionSets {
			lappend cases [list $prefix[incr id] $opts \
				[list strings $charset $max $seed]]
		    }
		}
	    }
	    # Long lines under every set of options the command tells apart.
	    set optionSets {
		{} {-nocase} {-b} {-words} {-nocase -w} {-nocase -words}
		{-w -words} {-i -b -words}
	    }
	    set modes {scattered scattered scattered peeled start ends space
		moved}
	    set id 0
	    foreach section {prose c tcl messages json} {
		for {set seed 1} {$seed <= 80} {incr seed} {
		    set mode [lindex $modes [expr {$seed % [llength $modes]}]]
		    srand [expr {$seed * 7919 + [string length $section]}]
		    set length [expr {100 + [rand 4901]}]
		    foreach opts $optionSets {
			lappend cases [list ${prefix}l[incr id] $opts \
				[list longline $section $length $mode $seed]]
		    }
		}
	    }
	}
    }
    return $cases
}

# Whether the loaded library implements a command.
proc regress::available {command} {
    if {[info commands ::SeqDelta::$command] eq ""} {
	return 0
    }
    set inputs [list {a b} {a c}]
    if {$command eq "diffFiles"} {
	return [expr {![catch {run diffFiles {} $inputs}]}]
    }
    expr {![catch {SeqDelta::$command {*}$inputs}]}
}

# The directory that holds the files of diffFiles cases while they run.
proc regress::scratch {} {
    variable scratch
    if {![info exists scratch]} {
	set tmp [expr {[info exists ::env(TMPDIR)] ? $::env(TMPDIR) : "/tmp"}]
	set scratch [file join $tmp seqdelta-regress-[pid]]
	file mkdir $scratch
    }
    return $scratch
}

proc regress::cleanup {} {
    variable scratch
    if {[info exists scratch]} {
	file delete -force $scratch
	unset scratch
    }
}

# Runs one case: a command with its options on the two inputs. For
# diffFiles the inputs are lists of lines, written to two files first,
# the second one without a newline after its last line.
proc regress::run {command opts inputs} {
    lassign $inputs in1 in2
    if {$command ne "diffFiles"} {
	return [SeqDelta::$command {*}$opts $in1 $in2]
    }
    set dir [scratch]
    set file1 [file join $dir 1.txt]
    set file2 [file join $dir 2.txt]
    foreach file [list $file1 $file2] lines [list $in1 $in2] \
	    ending [list \n ""] {
	set f [open $file w]
	fconfigure $f -encoding utf-8 -translation lf
	if {[llength $lines]} {
	    puts -nonewline $f [join $lines \n]$ending
	}
	close $f
    }
    SeqDelta::diffFiles {*}$opts $file1 $file2
}
