# Which folders a folder's sources may include from. A folder not named here may include
# nothing of the project; an arrow that points upward stops the set-up with the file and line.
set(MURNO_LAYERS
    "common:common"
    "settings:common,settings"
    "sites:common,settings,sites"
    "backup/base:common,settings,backup/base"
    "backup/trust:common,settings,backup/base,backup/trust"
    "backup/http:common,settings,backup/base,backup/http"
    "backup/archive:common,settings,backup/base,backup/archive"
    "backup/ftp:common,settings,backup/base,backup/trust,backup/ftp"
    "backup/restore:common,settings,backup/base,backup/trust,backup/http,backup/archive,backup/ftp,backup/restore"
    "backup/alert:common,settings,sites,backup/base,backup/alert"
    "backup/run:common,settings,sites,backup/base,backup/trust,backup/http,backup/archive,backup/ftp,backup/restore,backup/run")

function(murno_check_layering root)
    set(problems "")
    foreach(layer ${MURNO_LAYERS})
        string(REPLACE ":" ";" parts "${layer}")
        list(GET parts 0 folder)
        list(GET parts 1 allowed)
        string(REPLACE "," ";" allowed "${allowed}")
        file(GLOB sources "${root}/${folder}/*.h" "${root}/${folder}/*.cpp")
        foreach(source ${sources})
            file(STRINGS "${source}" includes REGEX "^#include \"[^\"]+\"")
            foreach(line ${includes})
                string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
                get_filename_component(headerFolder "${header}" DIRECTORY)
                if(headerFolder STREQUAL "")
                    continue()
                endif()
                list(FIND allowed "${headerFolder}" found)
                if(found EQUAL -1)
                    file(RELATIVE_PATH shown "${root}" "${source}")
                    list(APPEND problems "${shown} includes ${header}")
                endif()
            endforeach()
        endforeach()
    endforeach()
    if(problems)
        string(REPLACE ";" "\n  " problems "${problems}")
        message(FATAL_ERROR "Includes against the layering:\n  ${problems}")
    endif()
endfunction()

# As a script (cmake -DMURNO_ROOT=... -P CheckLayering.cmake), for the test run.
if(CMAKE_SCRIPT_MODE_FILE AND DEFINED MURNO_ROOT)
    murno_check_layering("${MURNO_ROOT}")
endif()
