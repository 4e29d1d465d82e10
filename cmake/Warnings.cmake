# Warnings are errors in Vantor's own code. The framework's modules compile
# inside the shared-code target too, but they are not ours to change: the
# options go on the project's own source files only, and the framework's
# headers are read as system headers there. The sanitizer builds keep the
# warnings but not the errors: their instrumentation makes the compiler warn
# about code it rewrote itself.
set(VANTOR_WARNINGS -Wall -Wextra -Wshadow)
if(NOT VANTOR_SANITIZER)
    list(APPEND VANTOR_WARNINGS -Werror)
endif()

function(vantor_strict_warnings)
    set(juce_modules "")
    if(TARGET juce::juce_core)
        get_target_property(juce_modules juce::juce_core INTERFACE_INCLUDE_DIRECTORIES)
    endif()
    set(options ${VANTOR_WARNINGS})
    foreach(dir IN LISTS juce_modules)
        list(APPEND options -isystem ${dir})
    endforeach()

    foreach(target IN LISTS ARGN)
        get_target_property(sources ${target} SOURCES)
        get_target_property(target_dir ${target} SOURCE_DIR)
        foreach(src IN LISTS sources)
            if(NOT IS_ABSOLUTE "${src}")
                set(src "${target_dir}/${src}")
            endif()
            if(src MATCHES "^${PROJECT_SOURCE_DIR}/.*\\.(c|cpp)$" AND NOT src MATCHES "^${PROJECT_SOURCE_DIR}/build")
                set_property(SOURCE ${src} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS ${options})
            endif()
        endforeach()
    endforeach()
endfunction()
