#include <dirent.h>

#include <cstring>

#include "platform/platform.h"

bool plat_list_dir(const char* path, std::vector<std::string>* names) {
  DIR* d = opendir(path);
  if (!d) return false;
  while (struct dirent* e = readdir(d)) {
    if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
    names->emplace_back(e->d_name);
  }
  closedir(d);
  return true;
}
