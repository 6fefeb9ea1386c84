// The HTTP test server library is not built with the thread sanitizer: the checks it makes on
// its own lazily built tables (memcmp, memcpy) are invisible to the sanitizer's bookkeeping and
// read as races on first concurrent use. Only calls made from inside that library are ignored;
// the proxy's own code stays checked.

extern "C" const char* __tsan_default_suppressions();

extern "C" __attribute__((used)) const char* __tsan_default_suppressions() { return "called_from_lib:libcpp-httplib.so\n"; }
