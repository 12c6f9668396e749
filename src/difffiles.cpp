/*
 * difffiles.cpp --
 *
 *	The command SeqDelta::diffFiles: two files compared line by line.
 */

#include "seqdeltaInt.h"
