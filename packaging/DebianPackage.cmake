# The Debian package, made by `cpack -G DEB` in the build tree (scripts/package).

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mirotype)
set(CPACK_PACKAGE_VENDOR "The Mirotype developers")
set(CPACK_PACKAGE_CONTACT "The Mirotype developers <mirotype@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small, fast plain text editor")
# Debian's extended description: lines under 80 columns, CPack indents them.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "Mirotype is a small single-document editor for plain text files, with"
    "a menu bar, a toolbar and a status bar that shows the caret's line."
    "It opens, edits, searches and saves text files in the Windows-1252"
    "code page, keeping every byte of a file as it was read, and asks"
    "before exit when the text is unsaved.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# A Debian revision of its own, so the package is not taken for a native one.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps declares the libraries the program links; the pictures are compiled in
# as PNGs, so nothing is loaded at run time beyond Qt's own platform plugins.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
