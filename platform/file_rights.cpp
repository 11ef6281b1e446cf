/*
 * Decides from a file's mode bits and the user and group databases whether another user can write
 * to it; a failed lookup counts the group as shared.
 */
#include "platform/file_rights.h"

#include <grp.h>
#include <pwd.h>

#include <string>

bool IsPrivateGroup(gid_t gid, uid_t uid) {
  const passwd* user = ::getpwuid(uid);
  if (!user || user->pw_gid != gid) return false;
  const std::string name = user->pw_name;
  const group* entry = ::getgrgid(gid);
  if (!entry || name != entry->gr_name) return false;
  // An empty list passes, and so does one that names just the user.
  for (char** member = entry->gr_mem; member && *member; ++member)
    if (name != *member) return false;
  return true;
}

bool OthersMayWrite(const struct stat& info, uid_t uid) {
  if (info.st_mode & S_IWOTH) return true;
  return (info.st_mode & S_IWGRP) && !IsPrivateGroup(info.st_gid, uid);
}
