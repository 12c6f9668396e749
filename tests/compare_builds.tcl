# compare_builds.tcl BUILD_A BUILD_B ?-cases N? ?-seed S? ?-work DIR?
#	?-corpus DIR? --
#
#	Compares the results of two builds of the package on many generated
#	inputs: diffLists and diffFiles on lines drawn from small sets of
#	values with many blank lines, lone braces and repeated boilerplate,
#	edited at random, under random option sets (-b, -w, -i, -nodigit,
#	-noempty, -align, -range). Each build runs in a child tclsh of its
#	own, loading the package from the build's own pkgIndex.tcl; both
#	make the same cases from the same seed.
#
#	Each case is tagged "within" when its matching pairs (counted here
#	under the same idea of equal lines, for every line of the first input
#	the lines of the second equal to it) stay well inside the engine's
#	bound, else "beyond". Prints every case whose results differ with its
#	tag, then the counts. Exit status 1 when a "within" case differs.
#
#	With -corpus, the builds are compared instead on the real file pairs
#	NAME.a, NAME.b of DIR, with several option sets, in a UTF-8 locale and
#	under LC_ALL=C; every pair whose results differ is named.
#
#	Not a test of the suite: a tool for changes that must leave results
#	as they are.

set usage "usage: tclsh compare_builds.tcl BUILD_A BUILD_B ?-cases N?\
	?-seed S? ?-work DIR?"
set builds {}
set cases 2000
set seed 1
set workDir /tmp/seqdelta-compare-builds
set corpus ""
set args $argv
while {[llength $args]} {
    set args [lassign $args arg]
    switch -- $arg {
	-cases {set args [lassign $args cases]}
	-seed {set args [lassign $args seed]}
	-work {set args [lassign $args workDir]}
	-corpus {set args [lassign $args corpus]}
	default {
	    if {[string match -* $arg]} {
		puts stderr $usage
		exit 2
	    }
	    lappend builds [file normalize $arg]
	}
    }
}
if {[llength $builds] != 2} {
    puts stderr $usage
    exit 2
}

# ---- The real file pairs ------------------------------------------------

if {$corpus ne ""} {
    set script [string map [list @CORPUS@ [list [file normalize $corpus]]] {
	set dir [lindex $argv 0]
	source [file join $dir pkgIndex.tcl]
	package require SeqDelta
	fconfigure stdout -translation lf -encoding utf-8
	foreach a [lsort [glob -directory @CORPUS@ *.a]] {
	    set b [string range $a 0 end-2].b
	    foreach opts {{} -b -w -noempty {-i -b} -nodigit} {
		set code [catch {SeqDelta::diffFiles {*}$opts $a $b} result]
		puts [list [file tail $a] $opts $code $result]
	    }
	}
    }]
    file mkdir $workDir
    set path [file join $workDir corpus.tcl]
    set f [open $path w]
    puts $f $script
    close $f
    set differ 0
    set count 0
    foreach locale {C.UTF-8 C} {
	set outputs {}
	foreach build $builds {
	    lappend outputs [exec env LC_ALL=$locale \
		    [info nameofexecutable] $path $build]
	}
	foreach lineA [split [lindex $outputs 0] \n] \
		lineB [split [lindex $outputs 1] \n] {
	    incr count
	    if {$lineA ne $lineB} {
		incr differ
		puts "$locale: [lrange $lineA 0 1]: results differ"
	    }
	}
    }
    puts "corpus calls: $count, differing $differ"
    exit [expr {$differ > 0}]
}

# ---- Generated cases ----------------------------------------------------

# The cases, made alike in both children: a private generator, so that
# they do not depend on anything else the process does.
set generator {
    proc seed {value} {
	set ::lcg [expr {(2 * $value + 1) & 0x7fffffff}]
    }
    proc random {limit} {
	set ::lcg [expr {($::lcg * 1103515245 + 12345) & 0x7fffffff}]
	expr {($::lcg >> 8) % $limit}
    }
    proc pick {list} {
	lindex $list [random [llength $list]]
    }
    # A line of one of the kinds that make the search costly, or of text
    # that mostly occurs once.
    proc line {values} {
	set r [random 100]
	if {$r < 30} {
	    return [pick {"" "" "" " " "\t"}]
	} elseif {$r < 45} {
	    return [pick [list "\{" "\}" "\{" "\}" "  \}" "\};"]]
	} elseif {$r < 60} {
	    return [pick {"return 0;" "  return 0;" "RETURN 0;" "break;"
		"#include <x.h>" "end" "  end" "x = 1" "x  =  1" "x = 22"}]
	} elseif {$r < 85} {
	    return "value [random $values]"
	}
	return "line [random 100000] ([random 10])"
    }
    proc lines {count values} {
	set out {}
	for {set i 0} {$i < $count} {incr i} {
	    lappend out [line $values]
	}
	return $out
    }
    proc edit {lines rate values} {
	set out {}
	foreach l $lines {
	    set r [random 1000]
	    if {$r >= $rate} {
		lappend out $l
	    } elseif {$r % 4 == 0} {
		# deleted
	    } elseif {$r % 4 == 1} {
		lappend out [line $values] $l
	    } elseif {$r % 4 == 2} {
		lappend out [line $values]
	    } else {
		# A run of lines moved here from nowhere: repeated text.
		lappend out $l $l
	    }
	}
	return $out
    }
    # diffLists takes neither -align nor -range.
    proc options {command m n} {
	set opts {}
	foreach opt {-b -w -i -nodigit -noempty} {
	    if {[random 4] == 0} {
		lappend opts $opt
	    }
	}
	if {$command eq "diffLists"} {
	    return $opts
	}
	if {[random 5] == 0 && $m > 2 && $n > 2} {
	    set pairs {}
	    set i 0
	    set j 0
	    while {[random 3] != 0} {
		incr i [expr {1 + [random [expr {max(1, $m / 3)}]]}]
		incr j [expr {1 + [random [expr {max(1, $n / 3)}]]}]
		if {$i > $m || $j > $n} {
		    break
		}
		lappend pairs $i $j
	    }
	    if {[llength $pairs]} {
		lappend opts -align $pairs
	    }
	}
	if {[random 6] == 0 && $m > 0 && $n > 0} {
	    set f1 [expr {1 + [random $m]}]
	    set f2 [expr {1 + [random $n]}]
	    lappend opts -range [list $f1 [expr {$f1 + [random $m]}] \
		    $f2 [expr {$f2 + [random $n]}]]
	}
	return $opts
    }
    # Case k: its command, options and inputs.
    proc makeCase {base k} {
	seed [expr {$base * 1000003 + $k}]
	set size [pick {5 20 60 200 600 1500 3000}]
	if {[random 20] == 0} {
	    set size [pick {6000 12000}]
	}
	set values [pick {2 3 10 50 1000}]
	set a [lines $size $values]
	set b [edit $a [pick {5 20 100 300}] $values]
	set command [expr {[random 2] ? "diffFiles" : "diffLists"}]
	list $command [options $command [llength $a] [llength $b]] $a $b
    }
}

set child [string map [list @BUILD@ @BUILD@ @GEN@ $generator] {
    set dir @BUILD@
    source [file join $dir pkgIndex.tcl]
    package require SeqDelta
    @GEN@
    lassign $argv base count work
    file mkdir $work
    fconfigure stdout -translation lf -encoding utf-8
    for {set k 0} {$k < $count} {incr k} {
	lassign [makeCase $base $k] command opts a b
	if {$command eq "diffFiles"} {
	    set files {}
	    foreach lines [list $a $b] side {1 2} {
		set path [file join $work case.$side]
		set f [open $path w]
		fconfigure $f -translation binary -encoding utf-8
		puts -nonewline $f [join $lines \n]
		if {[llength $lines] && [random 2]} {
		    puts -nonewline $f \n
		}
		close $f
		lappend files $path
	    }
	    set code [catch {SeqDelta::diffFiles {*}$opts {*}$files} result]
	} else {
	    set code [catch {SeqDelta::diffLists {*}$opts $a $b} result]
	}
	puts [list $k $code $result]
    }
}]

# The matching pairs of a case, lines equal under a rough reading of the
# options (close enough to tell a case near the bound from one far inside).
proc normal {line opts} {
    if {"-w" in $opts} {
	regsub -all {\s+} $line "" line
    } elseif {"-b" in $opts} {
	regsub -all {\s+} [string trim $line] " " line
    }
    if {"-i" in $opts} {
	set line [string tolower $line]
    }
    if {"-nodigit" in $opts} {
	regsub -all {\d+} $line 0 line
    }
    return $line
}
proc matchingPairs {opts a b} {
    set count [dict create]
    foreach line $b {
	dict incr count [normal $line $opts]
    }
    set pairs 0
    foreach line $a {
	set key [normal $line $opts]
	if {[dict exists $count $key]} {
	    incr pairs [dict get $count $key]
	}
    }
    return $pairs
}

# The changed lines of a chunk list: deleted plus inserted.
proc changedLines {chunks} {
    set changed 0
    foreach chunk $chunks {
	incr changed [expr {[lindex $chunk 1] + [lindex $chunk 3]}]
    }
    return $changed
}

eval $generator
file mkdir $workDir
set outputs {}
set n 0
foreach build $builds {
    incr n
    set script [file join $workDir child$n.tcl]
    set f [open $script w]
    puts $f [string map [list @BUILD@ [list $build]] $child]
    close $f
    lappend outputs [open [list | [info nameofexecutable] $script $seed \
	    $cases [file join $workDir work$n]] r]
}
foreach chan $outputs {
    fconfigure $chan -translation lf -encoding utf-8
}

set counts {within 0 beyond 0}
set differ {within 0 beyond 0}
for {set k 0} {$k < $cases} {incr k} {
    set got {}
    foreach chan $outputs {
	if {[gets $chan line] < 0} {
	    puts stderr "a child ended early at case $k"
	    exit 2
	}
	lappend got $line
    }
    lassign [makeCase $seed $k] command opts a b
    set tag [expr {[matchingPairs $opts $a $b] < 3000000 ? "within"
	    : "beyond"}]
    dict incr counts $tag
    if {[lindex $got 0] ne [lindex $got 1]} {
	dict incr differ $tag
	set changed [lmap line $got {changedLines [lindex $line 2]}]
	puts "case $k ($tag, $command $opts, [llength $a] and [llength $b]\
		lines): results differ, changed lines [join $changed { and }]"
    }
}
foreach chan $outputs {
    close $chan
}
puts "cases within the bound: [dict get $counts within], differing\
	[dict get $differ within]; beyond: [dict get $counts beyond],\
	differing [dict get $differ beyond]"
exit [expr {[dict get $differ within] > 0}]
