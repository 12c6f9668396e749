# bench_large.tcl BUILD_DIR ?WORK_DIR? --
#
#	SeqDelta::diffFiles on inputs whose candidate search as a whole would
#	exceed the engine's bound, so that they are split:
#
#	- large: the first 300,000 lines of the C headers under /usr/include,
#	  concatenated in the order of their sorted paths, against a seeded
#	  edit of them as two releases apart would give: changed lines,
#	  inserted and deleted blocks, blocks (functions, declarations) moved
#	  further down; about 5% of the lines in all;
#	- repetitive: 100,000 copies of one line against 100,000 copies of it
#	  with a few lines changed, inserted and deleted.
#
#	For each pair it measures diffFiles (in a child tclsh: best time of a
#	few calls, the process's peak memory, the number of changed lines of
#	its result), a whole `git diff --no-index --histogram` process (best
#	of a few runs) and the changed lines that `diff --minimal` reports,
#	and prints one line per target:
#
#	    TARGET <name>: <measured> vs <goal> -> met|NOT MET
#
#	The changed lines of a result are the lines it reports as deleted
#	plus those it reports as inserted. The inputs go to WORK_DIR (default
#	/tmp/seqdelta-bench-large), never into the source tree.

lassign $argv buildDir workDir
if {$buildDir eq ""} {
    puts stderr "usage: tclsh bench_large.tcl BUILD_DIR ?WORK_DIR?"
    exit 2
}
set buildDir [file normalize $buildDir]
if {$workDir eq ""} {
    set workDir /tmp/seqdelta-bench-large
}
file mkdir $workDir
set tclsh [info nameofexecutable]

# ---- Inputs -------------------------------------------------------------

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

proc findFiles {dir pattern} {
    set found [glob -nocomplain -type f -directory $dir $pattern]
    foreach sub [lsort [glob -nocomplain -type d -directory $dir *]] {
	if {[file type $sub] ne "link"} {
	    lappend found {*}[findFiles $sub $pattern]
	}
    }
    lsort $found
}

# The first count lines of the machine's C headers.
proc headerLines {count} {
    set lines {}
    foreach file [findFiles /usr/include *.h] {
	set f [open $file]
	fconfigure $f -translation binary
	lappend lines {*}[split [string trimright [read $f] \n] \n]
	close $f
	if {[llength $lines] >= $count} {
	    break
	}
    }
    if {[llength $lines] < $count} {
	error "only [llength $lines] lines of headers under /usr/include"
    }
    lrange $lines 0 [expr {$count - 1}]
}

# A new line of code for an inserted block; blank lines and lone braces
# among them, as in real code.
proc newLine {} {
    set n [rand 1000000]
    switch [rand 8] {
	0 - 1 { return "" }
	2 { return "\}" }
	3 { return "  int __field_$n;" }
	4 { return "extern int __sd_added_$n (int __x, void *__p);" }
	5 { return "#define __SD_ADDED_$n 1" }
	6 { return "/* Added in the next release ($n).  */" }
	default { return "  if (__x > $n) return -1;" }
    }
}

# A changed line: an identifier renamed, or a comment added.
proc changeLine {line} {
    if {[rand 2] && [regexp -indices {[A-Za-z_][A-Za-z_0-9]*} $line where]} {
	lassign $where from to
	return "[string range $line 0 $to]_v2[string range $line [expr {$to + 1}] end]"
    }
    return "$line /* changed [rand 1000000] */"
}

# The seeded edit of a release: 1.5% of the lines changed, a block of 1 to
# 25 new lines inserted before 0.15% of them, a block of 1 to 25 lines
# deleted at 0.15% of them, and at about every 2,000th line a block of 10
# to 60 lines moved 500 to 5,000 lines further down.
proc editRelease {lines seed} {
    srand $seed
    set out {}
    set pending {}	;# {line block} of moved blocks still to be put back
    set count [llength $lines]
    for {set i 0} {$i < $count} {incr i} {
	while {[llength $pending] && [lindex $pending 0] <= $i} {
	    lappend out {*}[lindex $pending 1]
	    set pending [lrange $pending 2 end]
	}
	set line [lindex $lines $i]
	set r [rand 10000]
	if {$r < 150} {
	    lappend out [changeLine $line]
	} elseif {$r < 165} {
	    for {set k [expr {1 + [rand 25]}]} {$k > 0} {incr k -1} {
		lappend out [newLine]
	    }
	    lappend out $line
	} elseif {$r < 180} {
	    incr i [rand 25]
	} elseif {$r < 185} {
	    set size [expr {10 + [rand 51]}]
	    set block [lrange $lines $i [expr {$i + $size - 1}]]
	    set to [expr {$i + $size + 500 + [rand 4501]}]
	    # Keep the pending list ordered by the line it goes back before.
	    set at 0
	    while {$at < [llength $pending] && [lindex $pending $at] <= $to} {
		incr at 2
	    }
	    set pending [linsert $pending $at $to $block]
	    incr i [expr {$size - 1}]
	} else {
	    lappend out $line
	}
    }
    foreach {to block} $pending {
	lappend out {*}$block
    }
    return $out
}

# One line a hundred thousand times; the copy has a few lines changed,
# inserted and deleted at seeded places.
proc repetitiveLines {} {
    set line "    return 0;"
    set first [lrepeat 100000 $line]
    srand 7
    set second $first
    for {set k 0} {$k < 3} {incr k} {
	lset second [rand 100000] "    return [expr {$k + 1}];"
    }
    for {set k 0} {$k < 2} {incr k} {
	set second [lreplace $second [set at [rand 99000]] $at]
    }
    for {set k 0} {$k < 2} {incr k} {
	set second [linsert $second [rand 99000] "    errno = E$k;"]
    }
    list $first $second
}

proc writeLines {path lines} {
    set f [open $path w]
    fconfigure $f -translation binary
    puts $f [join $lines \n]
    close $f
}

# ---- Measurements -------------------------------------------------------

# diffFiles in a child tclsh: best seconds of runs calls, the process's
# peak memory in kB and the changed lines of the result.
proc measureDiffFiles {file1 file2 runs} {
    global tclsh buildDir
    set script [string map [list @BUILD@ [list $buildDir] \
	    @F1@ [list $file1] @F2@ [list $file2] @RUNS@ $runs] {
	set auto_path [linsert $auto_path 0 @BUILD@]
	package require SeqDelta
	set seconds Inf
	for {set run 0} {$run < @RUNS@} {incr run} {
	    set start [clock microseconds]
	    set chunks [SeqDelta::diffFiles @F1@ @F2@]
	    set t [expr {([clock microseconds] - $start) / 1e6}]
	    if {$t < $seconds} {
		set seconds $t
	    }
	}
	set changed 0
	foreach chunk $chunks {
	    incr changed [expr {[lindex $chunk 1] + [lindex $chunk 3]}]
	}
	set f [open /proc/self/status]
	regexp {VmHWM:\s*(\d+)} [read $f] -> kb
	close $f
	puts "RESULT $seconds $kb $changed"
    }]
    # The engine may write its scoring message to the same standard
    # output, before or after this line.
    if {![regexp -line {^RESULT (\S+) (\S+) (\S+)$} [exec $tclsh << $script] \
	    -> seconds kb changed]} {
	error "no result from diffFiles"
    }
    list $seconds $kb $changed
}

# Best seconds of a whole process; exit status 1 (files differ) is success.
proc measureProcess {command runs} {
    set best Inf
    for {set run 0} {$run < $runs} {incr run} {
	set start [clock microseconds]
	set code [catch {exec {*}$command >/dev/null 2>/dev/null} msg opts]
	set t [expr {([clock microseconds] - $start) / 1e6}]
	if {$code && !([lindex [dict get $opts -errorcode] 0] eq "CHILDSTATUS"
		&& [lindex [dict get $opts -errorcode] 2] == 1)} {
	    error "$command failed: $msg"
	}
	if {$t < $best} {
	    set best $t
	}
    }
    return $best
}

# The changed lines that diff --minimal reports: its lines starting with
# "<" or ">".
proc minimalChangedLines {file1 file2} {
    global workDir
    set out [file join $workDir minimal.out]
    catch {exec diff --minimal $file1 $file2 > $out}
    set f [open $out]
    fconfigure $f -translation binary
    set changed 0
    while {[gets $f line] >= 0} {
	if {[string match {[<>]*} $line]} {
	    incr changed
	}
    }
    close $f
    file delete $out
    return $changed
}

proc target {name measured goal met} {
    puts "TARGET $name: $measured vs $goal -> [expr {$met ? "met" : "NOT MET"}]"
}

# ---- The pairs ----------------------------------------------------------

set lines1 [headerLines 300000]
set pairs [list large $lines1 [editRelease $lines1 2026] 3]
lappend pairs repetitive {*}[repetitiveLines] 3
unset lines1

foreach {name lines1 lines2 runs} $pairs {
    set file1 [file join $workDir $name.1]
    set file2 [file join $workDir $name.2]
    writeLines $file1 $lines1
    writeLines $file2 $lines2
    puts [format "%s pair: %d and %d lines, %.1f and %.1f MB" $name \
	    [llength $lines1] [llength $lines2] \
	    [expr {[file size $file1] / 1048576.0}] \
	    [expr {[file size $file2] / 1048576.0}]]
    unset lines1 lines2

    lassign [measureDiffFiles $file1 $file2 $runs] seconds kb changed
    set git [measureProcess [list git diff --no-index --histogram \
	    --no-color $file1 $file2] $runs]
    set minimal [minimalChangedLines $file1 $file2]
    set megabytes [expr {$kb / 1024.0}]
    set excess [expr {$minimal == 0 ? ($changed == 0 ? 0.0 : Inf)
	    : 100.0 * ($changed - $minimal) / $minimal}]

    target $name-time [format "%.3f s" $seconds] \
	    [format "< %.3f s (git diff --no-index --histogram)" $git] \
	    [expr {$seconds < $git}]
    target $name-memory [format "%.1f MB" $megabytes] "< 200 MB" \
	    [expr {$megabytes < 200}]
    target $name-changed-lines [format "%d (%+.2f%%)" $changed $excess] \
	    "within 1% of $minimal (diff --minimal)" \
	    [expr {abs($excess) <= 1.0}]
    if {$name eq "repetitive"} {
	target $name-under-a-second [format "%.3f s" $seconds] "< 1 s" \
		[expr {$seconds < 1.0}]
    }
}
