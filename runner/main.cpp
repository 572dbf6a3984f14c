#include "runner/host.h"
#include "window/diag.h"

int main(int argc, char** argv) {
  int code = host_main(argc, argv);
  diag_record_exit(code);
  return code;
}
