# Warning set applied to every target of the project (not to third-party code).
set(LENDORA_WARNING_FLAGS -Wall -Wextra -Wshadow -Wold-style-cast -Wnon-virtual-dtor -Wcast-align
    -Woverloaded-virtual -Wformat=2 -Wimplicit-fallthrough)
if(LENDORA_WERROR)
    list(APPEND LENDORA_WARNING_FLAGS -Werror)
endif()

function(lendora_target_warnings target)
    target_compile_options(${target} PRIVATE ${LENDORA_WARNING_FLAGS})
endfunction()

# lendora_add_library(name folder-relative-sources... LIBS deps...)
# One static library per subsystem; the include root is src/ so headers are included as "db/database.h".
function(lendora_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
    lendora_target_warnings(${name})
endfunction()
