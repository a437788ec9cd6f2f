# Common settings for every target built from our own sources.

function(tabulon_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror)
    # GCC 12 at -O3 reports overlapping copies inside std::string's own operator+ (GCC bug 105651).
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
        target_compile_options(${target} PRIVATE -Wno-restrict)
    endif()
endfunction()

function(tabulon_sanitize target)
    if(TABULON_SANITIZE)
        target_compile_options(${target} PRIVATE -fsanitize=${TABULON_SANITIZE} -fno-omit-frame-pointer)
        target_link_options(${target} PRIVATE -fsanitize=${TABULON_SANITIZE})
    endif()
endfunction()

# Every executable we make carries the version block (an ELF section), so that
# TvtnVersionInfo can read it from the program's own file.
function(tabulon_executable target)
    add_executable(${target} ${ARGN})
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:tabulon_version>)
    tabulon_warnings(${target})
    tabulon_sanitize(${target})
endfunction()
