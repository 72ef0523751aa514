// Mesa's GL drivers keep allocations until the process ends and unload their modules first, so
// leak reports from this program point into code that is gone. The environment's ASAN_OPTIONS
// still wins over this default.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
