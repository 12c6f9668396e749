# toolsupport.tcl --
#
#	Helpers of the tests of the seqdelta tool: running it and its peers
#	(GNU diff, GNU patch, git) on files, the real file pairs of the
#	shared corpus, and generated pairs of real text.

source [file join [file dirname [info script]] common.tcl]

namespace eval toolsupport {
    namespace export readBytes writeBytes execPlain capture tool gnu Scratch \
	    pair corpusPairs changedLines stripEscapes srand rand excerpt text
    variable tool [file join $::env(SEQDELTA_BUILD_DIR) seqdelta]
    variable here [file dirname [file normalize [info script]]]
    # The real file pairs beside the repository: NAME.a, the older, and
    # NAME.b. They are read where they are and never copied.
    variable corpus [file normalize [file join $here .. .. shared corpus lua]]

    proc readBytes {path} {
	set f [open $path rb]
	set data [read $f]
	close $f
	return $data
    }

    proc writeBytes {path data} {
	set f [open $path wb]
	puts -nonewline $f $data
	close $f
	return $path
    }

    # Runs a command with the sanitizer runtime kept out of it, as the
    # peers are not built for it.
    proc execPlain {args} {
	set saved {}
	foreach name {LD_PRELOAD ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS} {
	    if {[info exists ::env($name)]} {
		dict set saved $name $::env($name)
		unset ::env($name)
	    }
	}
	try {
	    exec {*}$args
	} finally {
	    dict for {name value} $saved {
		set ::env($name) $value
	    }
	}
    }

    # Runs COMMAND (a list) with stdout and stderr to files; returns
    # {status stdout stderr}. Options: -stdin FILE, -env {NAME VALUE ...}
    # (an empty VALUE unsets NAME), -plain (without the sanitizer runtime).
    proc capture {args} {
	variable scratch
	set stdin {}
	set environment {}
	set plain 0
	while {[lindex $args 0] in {-stdin -env -plain}} {
	    set option [lindex $args 0]
	    if {$option eq "-plain"} {
		set plain 1
		set args [lrange $args 1 end]
		continue
	    }
	    set args [lassign $args option value]
	    switch -- $option {
		-stdin {set stdin [list < $value]}
		-env {set environment $value}
	    }
	}
	set command [lindex $args 0]
	set out [file join [Scratch] stdout]
	set err [file join [Scratch] stderr]
	set saved {}
	foreach {name value} $environment {
	    lappend saved $name [expr {[info exists ::env($name)] ? $::env($name) : ""}]
	    if {$value eq ""} {
		unset -nocomplain ::env($name)
	    } else {
		set ::env($name) $value
	    }
	}
	set status 0
	try {
	    if {$plain} {
		execPlain {*}$command > $out 2> $err {*}$stdin
	    } else {
		exec {*}$command > $out 2> $err {*}$stdin
	    }
	} trap CHILDSTATUS {message options} {
	    set status [lindex [dict get $options -errorcode] 2]
	} finally {
	    foreach {name value} $saved {
		if {$value eq ""} {
		    unset -nocomplain ::env($name)
		} else {
		    set ::env($name) $value
		}
	    }
	}
	list $status [readBytes $out] [readBytes $err]
    }

    # The tool with ARGS (options of capture first).
    proc tool {args} {
	variable tool
	set options {}
	while {[lindex $args 0] in {-stdin -env}} {
	    lappend options {*}[lrange $args 0 1]
	    set args [lrange $args 2 end]
	}
	capture {*}$options [list $tool {*}$args]
    }

    # GNU diff with ARGS.
    proc gnu {args} {
	capture -plain [list diff {*}$args]
    }

    # The scratch directory of this test file's process: valgrind.sh runs
    # two test files at a time in one directory.
    variable scratchDir {}
    proc Scratch {} {
	variable scratchDir
	if {$scratchDir eq ""} {
	    set scratchDir [::tcltest::makeDirectory seqdelta-tool-[pid]]
	}
	return $scratchDir
    }

    # Writes two files with the given bytes and returns their paths.
    proc pair {bytes1 bytes2} {
	list [writeBytes [file join [Scratch] left] $bytes1] \
		[writeBytes [file join [Scratch] right] $bytes2]
    }

    # The corpus pairs: a list of {older newer}, sorted by name; empty
    # when the corpus is not there. Under the sanitizers and valgrind,
    # whose runs look for memory errors rather than wrong answers and
    # take many times as long a run, every tenth pair.
    proc corpusPairs {} {
	variable corpus
	set step [expr {[info exists ::env(SEQDELTA_SANITIZED)]
		|| [info exists ::env(SEQDELTA_VALGRIND)] ? 10 : 1}]
	set pairs {}
	set k 0
	foreach a [lsort [glob -nocomplain -directory $corpus *.a]] {
	    set b [string range $a 0 end-2].b
	    if {[file exists $b] && [incr k] % $step == 0} {
		lappend pairs [list $a $b]
	    }
	}
	return $pairs
    }

    # Lines that a normal-format diff shows as changed.
    proc changedLines {output} {
	regexp -all -line {^[<>] } $output
    }

    # The output with its colour escape sequences taken out.
    proc stripEscapes {text} {
	regsub -all {\033\[[0-9;]*m} $text {}
    }

    # Deterministic pseudo-random numbers, the same on every platform.
    variable seed 1
    proc srand {value} {
	variable seed [expr {$value & 0x7fffffff}]
    }
    proc rand {n} {
	variable seed
	set seed [expr {($seed * 1103515245 + 12345) & 0x7fffffff}]
	expr {($seed >> 8) % $n}
    }

    # Lines of real text: Tcl's own library, or the tests themselves.
    variable pool {}
    foreach path [lsort [concat \
	    [glob -nocomplain /usr/share/tcltk/tcl8.6/*.tcl] \
	    [glob -nocomplain [file join $here *.test]]]] {
	set lines [split [readBytes $path] \n]
	if {[llength $lines] > 40} {
	    lappend pool $lines
	}
    }

    # COUNT consecutive lines of one of the texts.
    proc excerpt {count} {
	variable pool
	set lines [lindex $pool [rand [llength $pool]]]
	set start [rand [expr {max(1, [llength $lines] - $count)}]]
	lrange $lines $start [expr {$start + $count - 1}]
    }

    # Joins LINES with the line end EOL; FINAL says whether the last line
    # has one.
    proc text {lines {eol \n} {final 1}} {
	if {![llength $lines]} {
	    return ""
	}
	set data [join $lines $eol]
	if {$final} {
	    append data $eol
	}
	return $data
    }
}
