# Copies into a Windows program's folder every DLL its programs and plugins
# import, and those DLLs' own, found in the given folders (case does not
# matter on Windows, and does here: the names are compared in lower case).
# Windows' own DLLs are left out; any other DLL that is not found is an error.
#
#   cmake -DFOLDER=... -DSEARCH="dir;dir" -DOBJDUMP=... -P DeployDlls.cmake
# (or include()d from an install script with the same variables set)

cmake_policy(VERSION 3.25)

set(system_dlls "^(api-ms-|ext-ms-)|^(advapi32|authz|bcrypt|cfgmgr32|comctl32|comdlg32|crypt32|d2d1|d3d9|d3d11|d3d12|dnsapi|dwmapi|dwrite|dxgi|gdi32|imm32|iphlpapi|kernel32|mpr|msimg32|msvcrt|mswsock|netapi32|ntdll|ole32|oleacc|oleaut32|opengl32|powrprof|rpcrt4|secur32|setupapi|shcore|shell32|shlwapi|user32|userenv|usp10|uxtheme|version|winmm|winspool|wtsapi32|ws2_32)\\.(dll|drv)$")

# Every DLL the search folders hold, by its name in lower case.
set(available)
foreach(folder IN LISTS SEARCH)
    file(GLOB found "${folder}/*.dll")
    foreach(path IN LISTS found)
        get_filename_component(name ${path} NAME)
        string(TOLOWER ${name} key)
        if(NOT DEFINED dll_${key})
            set(dll_${key} ${path})
        endif()
    endforeach()
endforeach()

file(GLOB_RECURSE queue "${FOLDER}/*.exe" "${FOLDER}/*.dll")
set(done)
while(queue)
    list(POP_FRONT queue binary)
    execute_process(COMMAND ${OBJDUMP} -p ${binary} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "cannot read the imports of ${binary}")
    endif()
    string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
    foreach(import IN LISTS imports)
        string(REGEX REPLACE "DLL Name: " "" name "${import}")
        string(STRIP "${name}" name)
        string(TOLOWER "${name}" key)
        if(key IN_LIST done OR key MATCHES "${system_dlls}")
            continue()
        endif()
        list(APPEND done ${key})
        if(NOT DEFINED dll_${key})
            message(FATAL_ERROR "${binary} needs ${name}, which is in none of: ${SEARCH}")
        endif()
        get_filename_component(file_name ${dll_${key}} NAME)
        if(NOT EXISTS "${FOLDER}/${file_name}")
            message(STATUS "Deploying: ${FOLDER}/${file_name}")
            file(COPY ${dll_${key}} DESTINATION ${FOLDER})
            list(APPEND queue "${FOLDER}/${file_name}")
        endif()
    endforeach()
endwhile()

# Without their symbols and debugging sections: a third of the size, and
# nothing a user's program needs.
if(STRIP)
    file(GLOB_RECURSE binaries "${FOLDER}/*.exe" "${FOLDER}/*.dll")
    foreach(binary IN LISTS binaries)
        execute_process(COMMAND ${STRIP} --strip-unneeded ${binary} RESULT_VARIABLE failed)
        if(failed)
            message(FATAL_ERROR "cannot strip ${binary}")
        endif()
    endforeach()
endif()
