# Read by cpack for each generator it runs (CPACK_PROJECT_CONFIG_FILE).

if(CPACK_GENERATOR STREQUAL "NSIS")
    set(CPACK_PACKAGE_FILE_NAME "mirotype-${CPACK_PACKAGE_VERSION}-win64-setup")
    # "Open with" for .txt files: the program as an application Explorer knows, which
    # says it opens .txt, and in the list of programs offered for .txt. SHCTX is the
    # machine's or the user's registry, as the installation is.
    set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "
WriteRegStr SHCTX 'Software\\Classes\\Applications\\mirotype.exe' 'FriendlyAppName' 'Mirotype'
WriteRegStr SHCTX 'Software\\Classes\\Applications\\mirotype.exe\\DefaultIcon' '' '$INSTDIR\\mirotype.exe,0'
WriteRegStr SHCTX 'Software\\Classes\\Applications\\mirotype.exe\\shell\\open\\command' '' '\"$INSTDIR\\mirotype.exe\" \"%1\"'
WriteRegStr SHCTX 'Software\\Classes\\Applications\\mirotype.exe\\SupportedTypes' '.txt' ''
WriteRegStr SHCTX 'Software\\Classes\\.txt\\OpenWithList\\mirotype.exe' '' ''
")
    set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "
DeleteRegKey SHCTX 'Software\\Classes\\Applications\\mirotype.exe'
DeleteRegKey SHCTX 'Software\\Classes\\.txt\\OpenWithList\\mirotype.exe'
")
endif()
