# In a cross build for Windows, the test programs run under Wine: CTest starts each one
# through build-windows/wine-run, which CMAKE_CROSSCOMPILING_EMULATOR names, so that
# `ctest --test-dir build-windows` runs the Windows tests as it runs the Linux ones.

if(NOT (CMAKE_CROSSCOMPILING AND WIN32) OR CMAKE_CROSSCOMPILING_EMULATOR)
    return()
endif()

get_filename_component(MIROTYPE_WINE_QT_PREFIX "${Qt6_DIR}/../../.." ABSOLUTE)
# Where the compiler's own runtime DLLs are (libstdc++, libgcc_s_seh, libwinpthread).
set(MIROTYPE_WINE_RUNTIME_DIRS "")
foreach(dll libstdc++-6.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
        OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(path "${path}" REALPATH)
    get_filename_component(dir "${path}" DIRECTORY)
    list(APPEND MIROTYPE_WINE_RUNTIME_DIRS "${dir}")
endforeach()
string(REPLACE ";" " " MIROTYPE_WINE_RUNTIME_DIRS "${MIROTYPE_WINE_RUNTIME_DIRS}")

configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${PROJECT_BINARY_DIR}/wine-run @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
        WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_BINARY_DIR}/wine-run)
