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
