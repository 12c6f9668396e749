# bench_corpus.tcl BUILD_DIR ?CORPUS_DIR? ?-runs N? ?-turns N? ?-list? ?-locales LIST? --
#
#	SeqDelta::diffFiles on real file pairs against GNU diff, in a UTF-8
#	locale and under LC_ALL=C. CORPUS_DIR (default ../shared/corpus/lua
#	beside the repository) holds pairs NAME.a and NAME.b: the same file at
#	two releases. The files are read where they are, never copied.
#
#	For each pair and each locale, in one child tclsh per locale (Tcl
#	fixes its system encoding when it starts), diffFiles is called once to
#	warm up and then timed inside that tclsh, and a whole GNU `diff`
#	process on the same files is timed in the same locale; the two take
#	turns (-turns, default 2, of -runs calls each, default 3) and the best
#	time of each counts. The GNU diff process is timed by
#	BUILD_DIR/bench/seqdelta_process_time (bench/process_time.cpp), which
#	spawns it as a shell would; without it, around Tcl's exec, which adds
#	Tcl's own overhead to every run.
#
#	For each locale it prints the median, the 90th percentile (nearest
#	rank) and the worst of the ratios diffFiles time / GNU diff time, the
#	number of pairs above 1.0 and the pairs that lose most, and the
#	targets:
#
#	    TARGET <name>: <measured> vs <goal> -> met|NOT MET
#
#	It also checks that every result is minimal: its changed lines (the
#	sum of the counts of its chunks) equal the `<` and `>` lines of
#	`diff --minimal` on the same files, and names every pair where they
#	do not. -list prints the figures of every pair; -locales the locales
#	to run (default: a UTF-8 locale and C).

set here [file dirname [file normalize [info script]]]
set usage "usage: tclsh bench_corpus.tcl BUILD_DIR ?CORPUS_DIR? ?-runs N?\
	?-turns N? ?-list? ?-locales LIST?"
set buildDir ""
set corpusDir ""
set runs 3
set turns 2
set list 0
set locales {}
set args $argv
while {[llength $args]} {
    set args [lassign $args arg]
    switch -- $arg {
	-runs {set args [lassign $args runs]}
	-turns {set args [lassign $args turns]}
	-list {set list 1}
	-locales {set args [lassign $args locales]}
	default {
	    if {[string match -* $arg]} {
		puts stderr $usage
		exit 2
	    } elseif {$buildDir eq ""} {
		set buildDir $arg
	    } elseif {$corpusDir eq ""} {
		set corpusDir $arg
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
if {$corpusDir eq ""} {
    set corpusDir [file join [file dirname $here] .. shared corpus lua]
}
set corpusDir [file normalize $corpusDir]
if {![file isdirectory $corpusDir]} {
    puts "corpus: skipped, no directory $corpusDir"
    exit 0
}
source [file join $here common.tcl]

set pairs {}
foreach a [lsort [glob -nocomplain -directory $corpusDir *.a]] {
    set b [string range $a 0 end-2].b
    if {[file exists $b]} {
	lappend pairs [file tail [string range $a 0 end-2]] $a $b
    }
}
if {![llength $pairs]} {
    puts "corpus: skipped, no pairs NAME.a, NAME.b in $corpusDir"
    exit 0
}

# A UTF-8 locale that the C library knows, for the first run.
proc utf8Locale {} {
    set known {}
    catch {set known [split [exec locale -a] \n]}
    foreach name {C.UTF-8 C.utf8 en_US.UTF-8 en_US.utf8} {
	if {$name in $known} {
	    return $name
	}
    }
    foreach name $known {
	if {[regexp -nocase {utf-?8$} $name]} {
	    return $name
	}
    }
    return C.UTF-8
}
if {![llength $locales]} {
    set locales [list [utf8Locale] C]
}

# ---- The minimal results ------------------------------------------------

set minimal [dict create]
foreach {name a b} $pairs {
    dict set minimal $name [minimalChangedLines $a $b]
}

# ---- The measurements, one child tclsh per locale -------------------------

set timer [file join $buildDir bench seqdelta_process_time]
if {![file executable $timer]} {
    puts "note: $timer is not built; GNU diff is timed around exec"
    set timer ""
}

set child [string map [list @BUILD@ [list $buildDir] @PAIRS@ [list $pairs] \
	@RUNS@ $runs @TURNS@ $turns @TIMER@ [list $timer]] {
    # The build's own index, not auto_path: a copy of the package
    # installed on the machine would take precedence over it there.
    set dir @BUILD@
    source [file join $dir pkgIndex.tcl]
    package require SeqDelta
    puts "ENCODING [encoding system]"
    proc bestOfDiffFiles {a b runs best} {
	for {set run 0} {$run < $runs} {incr run} {
	    set start [clock microseconds]
	    SeqDelta::diffFiles $a $b
	    set best [expr {min($best, [clock microseconds] - $start)}]
	}
	return $best
    }
    proc bestOfProcess {a b runs best} {
	set timer @TIMER@
	if {$timer ne ""} {
	    set t [lindex [exec $timer -runs $runs diff $a $b] 0]
	    return [expr {min($best, $t * 1e6)}]
	}
	for {set run 0} {$run < $runs} {incr run} {
	    set start [clock microseconds]
	    catch {exec diff $a $b >/dev/null 2>/dev/null}
	    set best [expr {min($best, [clock microseconds] - $start)}]
	}
	return $best
    }
    foreach {name a b} @PAIRS@ {
	set chunks [SeqDelta::diffFiles $a $b]
	set changed 0
	foreach chunk $chunks {
	    incr changed [expr {[lindex $chunk 1] + [lindex $chunk 3]}]
	}
	set ours Inf
	set theirs Inf
	for {set turn 0} {$turn < @TURNS@} {incr turn} {
	    set ours [bestOfDiffFiles $a $b @RUNS@ $ours]
	    set theirs [bestOfProcess $a $b @RUNS@ $theirs]
	}
	puts [list PAIR $name $ours $theirs $changed]
    }
}]

# The value at the nearest rank of a fraction of a sorted list.
proc percentile {sorted fraction} {
    set rank [expr {int(ceil($fraction * [llength $sorted])) - 1}]
    lindex $sorted [expr {max($rank, 0)}]
}

proc target {name measured op goal} {
    set met [expr "\$measured $op \$goal"]
    puts [format "TARGET %s: %.2f vs %s %.2f -> %s" $name $measured $op $goal \
	    [expr {$met ? "met" : "NOT MET"}]]
}

puts "corpus: [expr {[llength $pairs] / 3}] pairs in $corpusDir; diffFiles\
	time in tclsh / GNU diff process, best of [expr {$runs * $turns}] each"
set notMinimal {}
foreach locale $locales {
    set out [exec env LC_ALL=$locale $tclsh << $child 2>@stderr]
    set encoding ?
    set ratios {}
    set totalOurs 0
    set totalTheirs 0
    foreach line [split $out \n] {
	if {[lindex $line 0] eq "ENCODING"} {
	    set encoding [lindex $line 1]
	    continue
	}
	if {[lindex $line 0] ne "PAIR"} {
	    continue
	}
	lassign $line - name ours theirs changed
	set ratio [expr {$ours / $theirs}]
	lappend ratios [list $ratio $name $ours $theirs]
	set totalOurs [expr {$totalOurs + $ours}]
	set totalTheirs [expr {$totalTheirs + $theirs}]
	set least [dict get $minimal $name]
	if {$changed != $least} {
	    lappend notMinimal [list $locale $name $changed $least]
	}
	if {$list} {
	    puts [format "  %-40s %8.3f ms %8.3f ms  %5.2f  %6d changed\
		    (minimal %d)" $name [expr {$ours / 1e3}] \
		    [expr {$theirs / 1e3}] $ratio $changed $least]
	}
    }
    set sorted [lsort -real -index 0 $ratios]
    set values [lmap r $sorted {lindex $r 0}]
    set above 0
    foreach value $values {
	incr above [expr {$value > 1.0}]
    }
    set median [percentile $values 0.5]
    set p90 [percentile $values 0.9]
    lassign [lindex $sorted end] worst worstName worstOurs worstTheirs
    puts [format "locale %s (encoding %s): median %.2f, 90th percentile\
	    %.2f, worst %.2f (%s: %.2f ms against %.2f ms), %d of %d above\
	    1.0; all pairs %.0f ms against %.0f ms" $locale $encoding \
	    $median $p90 $worst $worstName [expr {$worstOurs / 1e3}] \
	    [expr {$worstTheirs / 1e3}] $above [llength $values] \
	    [expr {$totalOurs / 1e3}] [expr {$totalTheirs / 1e3}]]
    puts -nonewline "  losing most:"
    foreach r [lrange [lreverse $sorted] 0 4] {
	lassign $r ratio name
	puts -nonewline [format " %s %.2f," $name $ratio]
    }
    puts ""
    target "corpus $locale 90th percentile, diffFiles / GNU diff process" \
	    $p90 <= 1.0
    target "corpus $locale worst pair, diffFiles / GNU diff process" \
	    $worst <= 1.5
}

# Fewer changed lines than diff --minimal are no fault of the search: Tcl
# decodes the lines before they are compared, and bytes that are not valid
# UTF-8 become the characters of their Latin-1 values, so a Latin-1 line
# and its UTF-8 copy are the same text to diffFiles, not to GNU diff.
set above 0
foreach entry $notMinimal {
    lassign $entry locale name changed least
    if {$changed > $least} {
	set what "NOT MINIMAL"
	incr above
    } else {
	set what "fewer (lines equal once decoded)"
    }
    puts "$what under $locale: $name: $changed changed lines,\
	    diff --minimal $least"
}
set count [expr {[llength $pairs] / 3 * [llength $locales]}]
set good [expr {$count - $above}]
puts "TARGET corpus results minimal (changed lines at most diff --minimal's):\
	$good of $count vs all -> [expr {$good == $count ? "met" : "NOT MET"}]"
