# Warnings, sanitizers and the linker for every target of the project.
add_compile_options(-Wall -Wextra)
if(CMAKE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # In a unity batch every source is an included file, so g++ takes a test
  # fixture in an anonymous namespace for one that a header leaks.
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
endif()

# lld links the sanitized test programs several times faster than ld.bfd.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld NORVANE_HAVE_LLD)
if(NORVANE_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

if(NORVANE_SANITIZE)
  add_compile_options(-fsanitize=${NORVANE_SANITIZE} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${NORVANE_SANITIZE})
  if(NORVANE_SANITIZE MATCHES "undefined")
    # No vptr check: the program exports its own instances of libstdc++'s
    # shared-pointer code (the data library binds to them), and WebKit's
    # script engine then calls the checked copy with its own objects, which
    # the check cannot see through and reports as a wrong type.
    add_compile_options(-fno-sanitize-recover=undefined -fno-sanitize=vptr)
  endif()
endif()

if(NORVANE_FUZZ)
  # Everything is instrumented for coverage; only fuzz targets link the driver.
  # Undefined behaviour ends the run like a memory error does, so a fuzz run
  # that passes has met none.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
