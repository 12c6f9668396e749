# demo.tcl BUILD_DIR --
#	Loads SeqDelta from a build directory and shows what its commands
#	return.
set auto_path [linsert $auto_path 0 [file normalize [lindex $argv 0]]]
package require SeqDelta

foreach {a b} {
    "The quick brown fox" "The quack brown fax"
    "set apple 1" "set pineapple 2"
} {
    puts "diffStrings        {$a} {$b}"
    puts "  -> [SeqDelta::diffStrings $a $b]"
    puts "diffStrings -words {$a} {$b}"
    puts "  -> [SeqDelta::diffStrings -words $a $b]"
}
