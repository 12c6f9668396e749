# make_seeds.tcl --
#
#	Writes the seed corpora of the fuzz targets into corpus/NAME/ beside
#	this script: a field separator \x1e between option words, operands,
#	and a word separator \x1f between option words (see fuzzsupport.h).
#	Run it again after changing the seeds; the inputs of faults found are
#	kept beside the seeds under names of their own and are not touched.

set here [file dirname [file normalize [info script]]]

# One input: the option words, then the operands.
proc input {options args} {
    return [join [list [join $options \x1f] {*}$args] \x1e]
}

proc writeSeeds {name inputs} {
    set dir [file join $::here corpus $name]
    file mkdir $dir
    foreach old [glob -nocomplain -directory $dir seed-*] {
	file delete $old
    }
    set n 0
    foreach data $inputs {
	set f [open [file join $dir [format seed-%03d [incr n]]] wb]
	puts -nonewline $f [encoding convertto utf-8 $data]
	close $f
    }
}

# Inputs that are bytes, not text (invalid UTF-8), written as they are
# after the text seeds.
proc writeRaw {name inputs} {
    set dir [file join $::here corpus $name]
    set n 100
    foreach data $inputs {
	set f [open [file join $dir [format seed-%03d [incr n]]] wb]
	puts -nonewline $f $data
	close $f
    }
}

set invalid [binary format c* {0x61 0xff 0x62 0xc3 0x28 0xe2 0x82 0x0a 0x00 0x63}]
set fourByte [binary format c* {0x78 0xf0 0x9f 0x98 0x80 0x79}]

# --- String commands ---------------------------------------------------

set strings [list \
    [input {} abc abd] \
    [input {} {} x] \
    [input {} {} {}] \
    [input {} abc abc] \
    [input -nocase Hello hello] \
    [input -b {  abc} abc] \
    [input -b {abc  x} {abc  y }] \
    [input -w {  } x] \
    [input {} {hello world} {hello there world}] \
    [input -words {hello world} {hello there world}] \
    [input {} {The quick brown fox} {The quack brown fax}] \
    [input -words {The quick brown fox} {The quack brown fax}] \
    [input {} {set apple 1} {set pineapple 2}] \
    [input -words helloworld hello] \
    [input -words +b c+b] \
    [input {} zabcdz abcyabcd] \
    [input {} abc\u00e9 abc] \
    [input {} a\u0000b a\u0000c] \
    [input -wo xay xaay] \
    [input {-b -words} {   abX} { abY}] \
    [input {-w -words} {  foo} foo] \
    [input - a b] \
    [input -x a b] \
    [input {-i -nocase -b -w -words} {A  b C} {a b  c}] \
    [input {} [string repeat ab 40] [string repeat ba 40]] \
    [input {} [string repeat a 200] [string repeat a 199]b] \
    [input {} [string repeat "x y " 30] [string repeat "x  y " 30]] \
    [input {} foo\u1680bar\u3000 {foo bar }] \
    [input -nocase \u0130\u0131\u00df \u0069\u0049SS] \
]
writeSeeds diffstrings $strings
writeSeeds diffstrings2 $strings
foreach name {diffstrings diffstrings2} {
    writeRaw $name [list \
	[join [list {} $invalid abc$invalid] \x1e] \
	[join [list -nocase $fourByte x$fourByte] \x1e] \
	[join [list -b " \xa0\x85x" "\xc2\xa0x"] \x1e]]
}

# --- diffLists -----------------------------------------------------------

set e \x1d
writeSeeds difflists [list \
    [input {} "a${e}b${e}c" "a${e}x${e}c"] \
    [input {} "a${e}c" "a${e}b${e}c"] \
    [input {} "b${e}b" "c${e}b${e}b${e}b"] \
    [input {} {} "a${e}b"] \
    [input {} {a {b c} d} {a {b  c} d}] \
    [input -b {a {b c} d} {a {b  c} d}] \
    [input -nocase {A b} {a B}] \
    [input -w {{a b}} ab] \
    [input -noempty "a${e}${e}x${e}b" "a${e}${e}y${e}b"] \
    [input {-noempty -b} "a$e $e${e}b" "a${e}${e}  ${e}b"] \
    [input -nodigit x12y x7y] \
    [input {-w -nodigit} {{1 2}} 3] \
    [input -b ba a\u00e2] \
    [input -i \u00c9 \u00e9] \
    [input {} "{a" b] \
    [input -x a b] \
    [input {} [string repeat "x " 60] [string repeat "x " 61]] \
    [input {} [string repeat "a b " 30] [string repeat "b a " 30]] \
    [input -noempty [string repeat "{} a " 20] [string repeat "a {} {} " 20]] \
    [input {} "line\nwith\nnewlines" "line\nwith\nothers"] \
]

# --- diffFiles -------------------------------------------------------------

writeSeeds difffiles [list \
    [input {} "a\nb\nc\n" "a\nx\nc\n"] \
    [input {} "a\nb\nc\n" ""] \
    [input {} "" "a\nb\nc"] \
    [input {} "a\nb\nc\n"] \
    [input {} "a\r\nb\rc\n" "a\nb\nc\r\n"] \
    [input {} "a\nb" "a\nb\n"] \
    [input {} "\n" ""] \
    [input {-range {2 3 1 5}} "1\n2\n3\n4\n5\n6\n" "2\n3\n4\n5\n6\n7\n"] \
    [input {-range {5 3 1 1}} "1\n2\n3\n4\n5\n6\n" "5\n"] \
    [input {-range {9 9 1 1}} "1\n2\n" "1\n"] \
    [input {-range {}} "a\n" "b\n"] \
    [input {-align {3 4 1 2}} "a\nb\nc\nd\n" "b\na\nd\nc\n"] \
    [input {-range {10 50 20 60} -align {12 25 8 30 15 22}} \
	[string repeat "x\n" 60] [string repeat "x\n" 70]] \
    [input {-align {1 2 3}} a b] \
    [input {-align {0 1}} a b] \
    [input {-regsub {x y}} "x\n" "y\n"] \
    [input {-regsub {(\d+) N} -regsubleft {a A}} "a12\nb\n" "A7\nb\n"] \
    [input {-regsubright {p q} -regsub {x y}} "px\n" "qy\n"] \
    [input {-regsub {x}} "x\n" "y\n"] \
    [input {-regsub {( z}} "(\n" "z\n"] \
    [input {-regsub {{} -}} "ab\n" "-a-b\n"] \
    [input {-regsub {x* -}} "ab\n" "-a-b-\n"] \
    [input {-regsub {(a) {\5\1}}} "a\n" "a\n"] \
    [input -b "a  b\n" "a b\n"] \
    [input {-b -w -i -nocase -nodigit -noempty} "A 1\n\n b2\n" "a 3\n\nB 9\n"] \
    [input -noempty "a\n\nx\nb\n" "a\n\ny\nb\n"] \
    [input -range "a\n" "b\n"] \
    [input -n "a\n" "b\n"] \
    [input -regsubl "a\n" "b\n"] \
    [input {-range {2 9 3}} a b] \
    [input {-range {a b c d}} a b] \
    [input {-range {-1 3 1 1}} a b] \
    [input {-range {99999999999999999999 1 1 1}} a b] \
    [input {-align {1 1 1 1 2 2 2 2 3 3 3 3 4 4}} "a\nb\nc\nd\n" "a\nb\nc\nd\n"] \
    [input {-align "\{"} a b] \
]
writeRaw difffiles [list \
    [join [list {} "a\x00b\nc\n" "a\x00c\nc\n"] \x1e] \
    [join [list -i $invalid\n$invalid $invalid\n] \x1e] \
    [join [list {} "\r\r\n\n\r" "\n\r\n\r"] \x1e]]

# --- Rewriting -------------------------------------------------------------

writeSeeds rewrite [list \
    [input {} a b banana] \
    [input {} {} - ab] \
    [input {} x* - ab] \
    [input {} {(\d+)} {<\1>} a12b3] \
    [input i A x aA] \
    [input {} a && a] \
    [input {} a. X abac] \
    [input {} a-b X xa-by] \
    [input {} x {\&x\\} axb] \
    [input {} x {\q} axb] \
    [input {} (a)(b) {\5\2\1} ab] \
    [input {} aa b aaa] \
    [input {} ^ - {}] \
    [input {} x* - {}] \
    [input {} ^ - "a\nb\nc"] \
    [input {} (^|\n)b X "a\nb"] \
    [input {} ( x a(b] \
    [input {} {a{1000}} x aaa] \
    [input {} {(a)\2} x aa] \
    [input i \u00c9 e \u00e9\u00c9] \
    [input {} a] \
    [input {} a b] \
    [input {} {} {}] \
    [input {} {\y} - {one two}] \
    [input {} {(?i)A} x aA] \
    [input {} {***} x a] \
    [input {} {(a*)*b} x [string repeat a 30]] \
]
writeRaw rewrite [list \
    [join [list {} a \x00 "a\x00a"] \x1e] \
    [join [list {} . - $invalid] \x1e] \
    [join [list i $fourByte x $fourByte$fourByte] \x1e]]
