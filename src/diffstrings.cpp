/*
 * diffstrings.cpp --
 *
 *	The command SeqDelta::diffStrings2: two strings compared character by
 *	character with the longest-common-subsequence engine.
 */

#include "seqdeltaInt.h"
