# The compilers' default flags for this project's builds, read as each language is enabled
# (CMAKE_USER_MAKE_RULES_OVERRIDE): what a flag given to CMake or in the cache says still holds.
#
# RelWithDebInfo (make build, make test, make demo): optimised as shipped, with the line tables and
# the functions a backtrace or a profiler names (-g1; clang: line tables only), without the types
# and local variables of the full debugging information, which took a quarter of every compile's
# time. For a debugger that shows variables, a Debug build (-DCMAKE_BUILD_TYPE=Debug).
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  set(CMAKE_CXX_FLAGS_RELWITHDEBINFO_INIT "-O2 -g1 -DNDEBUG")
endif()
if(CMAKE_C_COMPILER_ID MATCHES "GNU|Clang")
  set(CMAKE_C_FLAGS_RELWITHDEBINFO_INIT "-O2 -g1 -DNDEBUG")
endif()
