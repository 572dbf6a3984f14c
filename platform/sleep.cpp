#include <cerrno>
#include <ctime>

#include "platform/platform.h"

void plat_sleep_ns(uint64_t ns) {
  timespec left{time_t(ns / 1000000000u), long(ns % 1000000000u)};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}
