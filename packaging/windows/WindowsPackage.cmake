# The Windows packages, made by `cpack` in the build tree: a portable zip
# (mirotype-<version>-win64.zip) that runs from any folder, and an installer
# (mirotype-<version>-win64-setup.exe). Both carry the program with everything it loads:
# the Qt DLLs, the windows platform plugin, the Windows style and the compiler's runtime.

# Qt and the runtime DLLs sit beside the program, where Windows looks first; plugins go in
# the folders below it that Qt searches from the program's own folder.
install(FILES $<TARGET_FILE:Qt6::Core> $<TARGET_FILE:Qt6::Gui> $<TARGET_FILE:Qt6::Widgets>
    DESTINATION .)
install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION platforms)
install(FILES $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> DESTINATION styles)

# The compiler knows where its own runtime lives.
set(MIROTYPE_RUNTIME_DLLS "")
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
        OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(path "${path}" REALPATH)
    if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
        message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not know where ${dll} is")
    endif()
    list(APPEND MIROTYPE_RUNTIME_DLLS ${path})
endforeach()
install(FILES ${MIROTYPE_RUNTIME_DLLS} DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
# The copies lose their debugging symbols: the compiler's runtime alone carries 20 MB.
install(CODE "
    file(GLOB_RECURSE dlls \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/*.dll\")
    foreach(dll \${dlls})
        execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \"\${dll}\")
    endforeach()
")

set(CPACK_GENERATOR ZIP NSIS)
set(CPACK_PACKAGE_NAME mirotype)
set(CPACK_PACKAGE_VENDOR "The Mirotype developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Small, fast plain text editor")
set(CPACK_PACKAGE_INSTALL_DIRECTORY Mirotype)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Mirotype)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_FILE_NAME mirotype-${PROJECT_VERSION}-win64)
set(CPACK_STRIP_FILES ON)
# Per-generator settings, read by cpack as it runs each generator.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/PackageGenerator.cmake)

# The installer: a Start-menu shortcut, an uninstaller (NSIS's own), and the "Open with"
# entry for .txt files (PackageGenerator.cmake).
# A 64-bit installer, for the 64-bit program: it installs into the 64-bit Program Files
# and registry, and it runs where only 64-bit Windows programs can (Wine's wine64).
# FileFunc gives GetSize, for the size the list of installed programs shows.
set(CPACK_NSIS_DEFINES "Target amd64-unicode\n!include FileFunc.nsh")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_PACKAGE_NAME Mirotype)
set(CPACK_NSIS_DISPLAY_NAME Mirotype)
set(CPACK_NSIS_INSTALLED_ICON_NAME mirotype.exe)
set(CPACK_NSIS_MUI_ICON ${MIROTYPE_ICO})
set(CPACK_NSIS_MUI_UNIICON ${MIROTYPE_ICO})
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_PACKAGE_EXECUTABLES mirotype Mirotype)
include(CPack)
