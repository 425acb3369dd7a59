# Read by cpack for each generator it runs (CPACK_PROJECT_CONFIG_FILE).

if(CPACK_GENERATOR STREQUAL "NSIS")
    set(CPACK_PACKAGE_FILE_NAME "mirotype-${CPACK_PACKAGE_VERSION}-win64-setup")
    set(uninstall_key
        "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\${CPACK_PACKAGE_INSTALL_REGISTRY_KEY}")
    set(vendor_key "Software\\${CPACK_PACKAGE_VENDOR}")
    # "Open with" for .txt files: the program as an application Explorer knows, which
    # says it opens .txt, and in the list of programs offered for .txt. SHCTX is the
    # machine's or the user's registry, as the installation is.
    set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "
WriteRegStr SHCTX 'Software\\Classes\\Applications\\mirotype.exe' 'FriendlyAppName' 'Mirotype'
WriteRegStr SHCTX 'Software\\Classes\\Applications\\mirotype.exe\\DefaultIcon' '' '$INSTDIR\\mirotype.exe,0'
WriteRegStr SHCTX 'Software\\Classes\\Applications\\mirotype.exe\\shell\\open\\command' '' '\"$INSTDIR\\mirotype.exe\" \"%1\"'
WriteRegStr SHCTX 'Software\\Classes\\Applications\\mirotype.exe\\SupportedTypes' '.txt' ''
WriteRegStr SHCTX 'Software\\Classes\\.txt\\OpenWithList\\mirotype.exe' '' ''
; For the list of installed programs: where the program is and how large (in KiB), and
; that it has no Modify or Repair, as the numbers Windows reads there.
WriteRegStr SHCTX '${uninstall_key}' 'InstallLocation' '$INSTDIR'
\${GetSize} '$INSTDIR' '/S=0K' $0 $1 $2
WriteRegDWORD SHCTX '${uninstall_key}' 'EstimatedSize' $0
WriteRegDWORD SHCTX '${uninstall_key}' 'NoModify' 1
WriteRegDWORD SHCTX '${uninstall_key}' 'NoRepair' 1
")
    # What the install made goes, and the keys above it that it made too: a .txt key or
    # its Open with list that hold nothing else. The installer's own key under the
    # vendor's goes before CPack's uninstaller would take it, so that the vendor's key,
    # empty then, can go too; the shortcuts are still found by the folder kept in the
    # uninstall key.
    set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "
DeleteRegKey SHCTX 'Software\\Classes\\Applications\\mirotype.exe'
DeleteRegKey SHCTX 'Software\\Classes\\.txt\\OpenWithList\\mirotype.exe'
DeleteRegKey /ifempty SHCTX 'Software\\Classes\\.txt\\OpenWithList'
DeleteRegKey /ifempty SHCTX 'Software\\Classes\\.txt'
DeleteRegKey SHCTX '${vendor_key}\\${CPACK_PACKAGE_INSTALL_REGISTRY_KEY}'
DeleteRegKey /ifempty SHCTX '${vendor_key}'
")
endif()
