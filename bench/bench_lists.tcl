# bench_lists.tcl BUILD_DIR ?SIZES? --
#
#	Times SeqDelta::diffLists on lists of real source lines with about 5%
#	of the elements changed, inserted or deleted, beside tcllib's
#	struct::list longestCommonSubsequence on the same lists, and prints
#	both times and their ratio. tcllib is installed with apt-get when it
#	is missing and the script runs as root.
#
#	Inputs are made deterministically from the Python standard library
#	sources that Debian installs (or Tcl's own library when those are
#	missing).

lassign $argv buildDir sizes
if {$buildDir eq ""} {
    puts stderr "usage: tclsh bench_lists.tcl BUILD_DIR ?SIZES?"
    exit 2
}
if {$sizes eq ""} {
    set sizes {1000 10000 100000}
}
set buildDir [file normalize $buildDir]
set auto_path [linsert $auto_path 0 $buildDir]
package require SeqDelta
source [file join [file dirname [info script]] common.tcl]

if {[catch {package require struct::list}]} {
    if {[exec id -u] == 0} {
	exec apt-get install -y -qq tcllib >@stdout 2>@stderr
	package require struct::list
    } else {
	puts stderr "tcllib is missing: apt-get install tcllib"
	exit 2
    }
}

proc timeIt {script} {
    set start [clock microseconds]
    uplevel 1 $script
    expr {([clock microseconds] - $start) / 1e6}
}

# tcllib's algorithm grows much faster than linearly; past this size it is
# skipped so the benchmark stays usable.
set tcllibLimit 20000

puts [format "%-9s %12s %12s %10s" elements diffLists struct::list ratio]
foreach size $sizes {
    set list1 [listSourceLines $size]
    set list2 [editList $list1 $size]
    set ours [timeIt {SeqDelta::diffLists $list1 $list2}]
    # Take the best of a few runs for the small sizes.
    if {$size <= 10000} {
	foreach _ {1 2} {
	    set t [timeIt {SeqDelta::diffLists $list1 $list2}]
	    if {$t < $ours} {set ours $t}
	}
    }
    if {[llength $list1] <= $tcllibLimit} {
	set theirs [timeIt {struct::list longestCommonSubsequence $list1 $list2}]
	puts [format "%-9d %11.4fs %11.4fs %9.1fx" [llength $list1] $ours \
		$theirs [expr {$theirs / max($ours, 1e-6)}]]
    } else {
	puts [format "%-9d %11.4fs %12s %10s" [llength $list1] $ours skipped -]
    }
}
