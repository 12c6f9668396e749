# bench_files.tcl BUILD_DIR ?WORK_DIR? --
#
#	Times SeqDelta::diffFiles on two generated file pairs, a small one
#	(about 5,000 lines) and a large one (about 100,000 lines), and prints
#	its time and peak memory beside those of GNU diff, diff --minimal and
#	git diff --no-index on the same files, with ratios, and beside the
#	floor: reading both files twice, line by line, through a Tcl channel.
#
#	The first file of a pair is the start of the Tcl sources that Debian
#	installs under /usr/share/tcltk (then Python's standard library),
#	concatenated in a fixed order; the second is a seeded edit of it with
#	changed, inserted, deleted and moved lines and changes of white space
#	and case, a few percent of the lines in all. The inputs go to WORK_DIR
#	(default: a directory under /tmp), never into the source tree.
#
#	Every measurement runs in a child process. diffFiles is timed inside
#	its tclsh, best of a few runs, and its peak memory is the VmHWM of that
#	process; the other programs are timed around their run, best of a few,
#	with peak memory from GNU time's maximum resident set size.

lassign $argv buildDir workDir
if {$buildDir eq ""} {
    puts stderr "usage: tclsh bench_files.tcl BUILD_DIR ?WORK_DIR?"
    exit 2
}
set buildDir [file normalize $buildDir]
lappend auto_path $buildDir
package require SeqDelta
if {$workDir eq ""} {
    set workDir /tmp/seqdelta-bench-files
}
file mkdir $workDir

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

# The first count lines of the machine's Tcl and Python sources.
proc sourceLines {count} {
    set files [findFiles /usr/share/tcltk *.tcl]
    lappend files {*}[lsort [glob -nocomplain /usr/lib/python3*/*.py]]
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

# ---- Measurements -------------------------------------------------------

# Runs a Tcl script in a child tclsh that has the package loaded; the
# script leaves its seconds in the variable "seconds". Returns the seconds
# and the peak memory of the child in kB.
proc measureInTclsh {body} {
    global tclsh buildDir
    set script [string map [list @BUILD@ [list $buildDir] @BODY@ $body] {
	lappend auto_path @BUILD@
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

# ---- The pairs ----------------------------------------------------------

set base [measureInTclsh {set seconds 0}]
puts "tclsh [info patchlevel] with SeqDelta loaded: peak memory\
	[megabytes [lindex $base 1]] MB (included in the tclsh rows below)"
puts "floor: a tight Tcl gets loop reading file2, file1, file1, file2 through\
	Tcl channels with default settings"
puts "ratios: the other program's figure divided by diffFiles' figure"
puts ""

foreach {name count runs} {small 5000 5 large 100000 3} {
    set lines1 [sourceLines $count]
    set lines2 [editLines $lines1 $count]
    set file1 [file join $workDir $name.1]
    set file2 [file join $workDir $name.2]
    writeLines $file1 $lines1
    writeLines $file2 $lines2

    set chunks [llength [SeqDelta::diffFiles $file1 $file2]]
    puts [format "%s pair: %d and %d lines, %.1f and %.1f MB, %d chunks" \
	    $name [llength $lines1] [llength $lines2] \
	    [expr {[file size $file1] / 1048576.0}] \
	    [expr {[file size $file2] / 1048576.0}] $chunks]
    puts [format "  %-22s %10s %10s %10s %10s" program seconds "peak MB" \
	    "time x" "memory x"]

    lassign [measureInTclsh [diffFilesBody $file1 $file2 $runs]] ours ourMemory
    puts [format "  %-22s %10.4f %10s %10s %10s" SeqDelta::diffFiles $ours \
	    [megabytes $ourMemory] 1.00 1.00]
    foreach {label command} [list \
	    "GNU diff" [list diff $file1 $file2] \
	    "diff --minimal" [list diff --minimal $file1 $file2] \
	    "git diff --no-index" [list git diff --no-index --no-color \
		$file1 $file2]] {
	lassign [measureCommand $command $runs] seconds memory
	puts [format "  %-22s %10.4f %10s %10s %10s" $label $seconds \
		[megabytes $memory] [ratio $seconds $ours] \
		[ratio $memory $ourMemory]]
    }
    lassign [measureInTclsh [floorBody $file1 $file2 $runs]] floor floorMemory
    puts [format "  %-22s %10.4f %10s %10s %10s" "floor (Tcl gets loop)" \
	    $floor [megabytes $floorMemory] [ratio $floor $ours] \
	    [ratio $floorMemory $ourMemory]]
    puts ""
}
