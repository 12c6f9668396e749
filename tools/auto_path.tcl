# Prints the package directories that a plain tclsh searches, one a line.
puts [join $auto_path \n]
