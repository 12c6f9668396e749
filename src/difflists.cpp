/*
 * difflists.cpp --
 *
 *	The command SeqDelta::diffLists: two Tcl lists compared element by element.
 */

#include "seqdeltaInt.h"
