#include "common/process.hpp"

#include "common/allocation.hpp"
#include "common/fatal.hpp"
#include "common/streams.hpp"

namespace common {

void run_main(int (*body)(int argc, char** argv), int argc, char** argv) {
  detail::keep_allocation_functions();
  int status = exit_fatal;
  try {
    status = body(argc, argv);
    // A line without its line feed may still wait; this is the last chance to
    // write it and to learn that standard output failed.
    standard_output().flush();
  } catch (...) {
    report_current_exception("main");
    // What the body printed before failing still goes out; a failure here has
    // no one left to tell.
    standard_output().try_write({});
    end_process(exit_fatal);
  }
  end_process(status);
}

}  // namespace common
