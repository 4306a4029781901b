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

if(QUELVANE_SANITIZE)
    target_compile_options(quelvane_config INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(quelvane_config INTERFACE -fsanitize=address,undefined)
endif()
