# One INTERFACE target that every project target links: language level, warnings and Qt defines.
add_library(quelvane_config INTERFACE)
add_library(quelvane::config ALIAS quelvane_config)

target_compile_features(quelvane_config INTERFACE cxx_std_20)
target_compile_options(quelvane_config INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor -Wcast-align
    -Woverloaded-virtual -Wimplicit-fallthrough)
# Qt defines only reach targets that include Qt headers; harmless elsewhere.
target_compile_definitions(quelvane_config INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CONTEXTLESS_CONNECT
    QT_NO_KEYWORDS)

# Warnings fail the build of the project's own code (third-party code never links this target).
# GCC 12 reports a false -Wrestrict inside libstdc++'s string concatenation when optimising; it
# stays a warning.
if(QUELVANE_WERROR)
    target_compile_options(quelvane_config INTERFACE -Werror)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(quelvane_config INTERFACE -Wno-error=restrict)
    endif()
endif()

if(QUELVANE_SANITIZE AND QUELVANE_TSAN)
    message(FATAL_ERROR "QUELVANE_SANITIZE and QUELVANE_TSAN cannot be combined; use one build directory for each")
endif()

if(QUELVANE_TSAN)
    target_compile_options(quelvane_config INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(quelvane_config INTERFACE -fsanitize=thread)
endif()

if(QUELVANE_SANITIZE)
    target_compile_options(quelvane_config INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(quelvane_config INTERFACE -fsanitize=address,undefined)
endif()
