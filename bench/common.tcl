# common.tcl --
#
#	Inputs and measurements shared by the benchmark scripts: generated
#	file pairs and lists of real source lines with seeded edits, and the
#	timing of a script in a child tclsh or of an external command. The
#	sourcing script sets buildDir (the normalised build directory) and
#	workDir (where inputs and scratch files go) first.

set tclsh [info nameofexecutable]
set gnuTime [expr {[file executable /usr/bin/time] ? "/usr/bin/time" : ""}]

# ---- Inputs -------------------------------------------------------------

proc findFiles {dir pattern} {
    set found [glob -nocomplain -type f -directory $dir $pattern]
    foreach sub [lsort [glob -nocomplain -type d -directory $dir *]] {
	lappend found {*}[findFiles $sub $pattern]
    }
    lsort $found
}

# The first count lines of the machine's Tcl and Python sources, and of its
# C headers after them for counts that those do not reach.
proc sourceLines {count} {
    set files [findFiles /usr/share/tcltk *.tcl]
    lappend files {*}[lsort [glob -nocomplain /usr/lib/python3*/*.py]]
    lappend files {*}[findFiles /usr/include *.h]
    set lines {}
    foreach file $files {
	set f [open $file]
	fconfigure $f -translation binary
	lappend lines {*}[split [string trimright [read $f] \n] \n]
	close $f
	if {[llength $lines] >= $count} {
	    break
	}
    }
    lrange $lines 0 [expr {$count - 1}]
}

# A seeded edit: about 1.5% of the lines changed, 1% inserted, 1% deleted,
# 0.5% re-indented, 0.3% changed in case, and a block of 3 to 20 lines
# moved further down at about every 500th line.
proc editLines {lines seed} {
    expr {srand($seed)}
    set out {}
    set moved {}
    foreach line $lines {
	set r [expr {rand()}]
	if {$r < 0.015} {
	    lappend out "$line ;# edited [expr {int(rand() * 1e6)}]"
	} elseif {$r < 0.025} {
	    lappend out $line "    set inserted [expr {int(rand() * 1e6)}]"
	} elseif {$r < 0.035} {
	    # deleted
	} elseif {$r < 0.040} {
	    lappend out "\t[string trimleft $line]"
	} elseif {$r < 0.043} {
	    lappend out [string toupper $line]
	} elseif {$r < 0.045 && ![llength $moved]} {
	    set moved [list $line]
	    set keep [expr {3 + int(rand() * 18)}]
	} elseif {[llength $moved] && [llength $moved] < $keep} {
	    lappend moved $line
	} else {
	    lappend out $line
	    if {[llength $moved] && rand() < 0.05} {
		lappend out {*}$moved
		set moved {}
	    }
	}
    }
    lappend out {*}$moved
    return $out
}

proc writeLines {path lines} {
    set f [open $path w]
    fconfigure $f -translation binary
    puts $f [join $lines \n]
    close $f
}

# The benchmark pair NAME in workDir: the first count source lines and
# their seeded edit. Returns the two paths and their numbers of lines.
proc writeSourcePair {name count} {
    global workDir
    set lines1 [sourceLines $count]
    set lines2 [editLines $lines1 $count]
    set file1 [file join $workDir $name.1]
    set file2 [file join $workDir $name.2]
    writeLines $file1 $lines1
    writeLines $file2 $lines2
    list $file1 $file2 [llength $lines1] [llength $lines2]
}

# ---- Measurements -------------------------------------------------------

# Runs a Tcl script in a child tclsh that has the package loaded; the
# script leaves its seconds in the variable "seconds". Returns the seconds
# and the peak memory of the child in kB.
proc measureInTclsh {body} {
    global tclsh buildDir
    set script [string map [list @BUILD@ [list $buildDir] @BODY@ $body] {
	set auto_path [linsert $auto_path 0 @BUILD@]
	package require SeqDelta
	proc hwm {} {
	    set f [open /proc/self/status]
	    regexp {VmHWM:\s*(\d+)} [read $f] -> kb
	    close $f
	    return $kb
	}
	@BODY@
	puts "$seconds [hwm]"
    }]
    exec $tclsh << $script
}

proc diffFilesBody {file1 file2 runs} {
    string map [list @F1@ [list $file1] @F2@ [list $file2] @RUNS@ $runs] {
	set seconds Inf
	for {set run 0} {$run < @RUNS@} {incr run} {
	    set start [clock microseconds]
	    SeqDelta::diffFiles @F1@ @F2@
	    set t [expr {([clock microseconds] - $start) / 1e6}]
	    if {$t < $seconds} {
		set seconds $t
	    }
	}
    }
}

# A tight gets loop over both files, twice, as diffFiles reads them.
proc floorBody {file1 file2 runs} {
    string map [list @F1@ [list $file1] @F2@ [list $file2] @RUNS@ $runs] {
	set seconds Inf
	for {set run 0} {$run < @RUNS@} {incr run} {
	    set start [clock microseconds]
	    foreach file [list @F2@ @F1@ @F1@ @F2@] {
		set f [open $file r]
		while {[gets $f line] >= 0} {}
		close $f
	    }
	    set t [expr {([clock microseconds] - $start) / 1e6}]
	    if {$t < $seconds} {
		set seconds $t
	    }
	}
    }
}

# Runs an external command, output thrown away; exit status 1 (files
# differ) is success. Returns the best seconds of the runs and the peak
# memory in kB of the last one, or "-" when GNU time is missing.
proc measureCommand {command runs} {
    global gnuTime workDir
    set best Inf
    set memory -
    set timeFile [file join $workDir time.out]
    for {set run 0} {$run < $runs} {incr run} {
	set wrapped $command
	if {$gnuTime ne ""} {
	    set wrapped [list $gnuTime -f %M -o $timeFile {*}$command]
	}
	set start [clock microseconds]
	set code [catch {exec {*}$wrapped >/dev/null 2>/dev/null} msg opts]
	set t [expr {([clock microseconds] - $start) / 1e6}]
	if {$code && [lrange [dict get $opts -errorcode] 0 0] eq "CHILDSTATUS"
		&& [lindex [dict get $opts -errorcode] 2] == 1} {
	    set code 0
	}
	if {$code} {
	    error "$command failed: $msg"
	}
	if {$t < $best} {
	    set best $t
	}
	if {$gnuTime ne ""} {
	    set f [open $timeFile]
	    # GNU time puts a line about a non-zero exit before the figure.
	    set memory [lindex [split [string trim [read $f]] \n] end]
	    close $f
	}
    }
    list $best $memory
}

proc megabytes {kb} {
    if {$kb eq "-"} {
	return -
    }
    format %.1f [expr {$kb / 1024.0}]
}

proc ratio {a b} {
    if {$a eq "-" || $b eq "-" || $b == 0} {
	return -
    }
    format %.2f [expr {double($a) / $b}]
}

# ---- Lists --------------------------------------------------------------

# Source lines of real text, in a fixed order.
proc listSourceLines {count} {
    set files [lsort [glob -nocomplain /usr/lib/python3*/*.py]]
    if {[llength $files] == 0} {
	set files [lsort [glob /usr/share/tcltk/tcl8.6/*.tcl]]
    }
    set lines {}
    foreach file $files {
	set f [open $file]
	lappend lines {*}[split [read $f] \n]
	close $f
	if {[llength $lines] >= $count} {
	    break
	}
    }
    lrange $lines 0 [expr {$count - 1}]
}

# A seeded edit of about 5% of the elements: changes, inserts, deletes.
proc editList {lines seed} {
    expr {srand($seed)}
    set out {}
    foreach line $lines {
	set r [expr {rand()}]
	if {$r < 0.02} {
	    lappend out "$line // changed"
	} elseif {$r < 0.035} {
	    lappend out $line "inserted [expr {int(rand() * 1e6)}]"
	} elseif {$r < 0.05} {
	    # deleted
	} else {
	    lappend out $line
	}
    }
    return $out
}

# ---- The channel-read floor in C ----------------------------------------

# The program of bench/read_floor.cpp in the build directory, or "".
proc readFloorProgram {} {
    global buildDir
    set program [file join $buildDir bench seqdelta_read_floor]
    expr {[file executable $program] ? $program : ""}
}

# Seconds of the best of runs of reading both files twice through Tcl
# channels in C, or "-" when the program is not built.
proc measureReadFloor {file1 file2 runs} {
    set program [readFloorProgram]
    if {$program eq ""} {
	return -
    }
    lindex [exec $program -runs $runs $file1 $file2] 0
}
