// Who else may change a file or a folder: the rule every check of the user's own files shares
// (the event file and its folder, the program's folder, the companion programs, a link on the
// way to the event file).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

// A group of the user's own: the user's primary group, named after the user, with no other
// members listed (the usual private group; its write bit lets nobody else in).
bool IsPrivateGroup(gid_t gid, uid_t uid);

// Whether a user other than uid may write what the status describes: its write bit for
// others, or for a group with other members. Root may write anything and is not counted.
bool OthersMayWrite(const struct stat& info, uid_t uid);
