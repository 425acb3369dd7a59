# Each subsystem folder under src/ is one static library, mirotype_<name>, made of
# the sources in that folder. Each folder under tests/ builds one test program per
# tst_*.cpp, linked with its subsystem and the shared test support. A tst_*_x11.cpp
# needs a real X display: it runs under xvfb-run with the xcb platform. A
# tst_*_native.cpp needs the platform's own windows: xcb under xvfb-run on Linux, the
# windows platform on Windows. A tst_*_windows.cpp is built and run for Windows only;
# so is a tst_*_win.cpp, on the windows platform with real windows, one at a time.
#
# Code includes a header as "module/Header.h". A module sees only its own folder and
# those of the modules it depends on (DEPENDS, and theirs in turn), so that an include
# against the layering fails to compile: each module's include root is a folder of its
# own in the build tree, holding a single link to the module's source folder.

# mirotype_include_root(NAME INCLUDE_AS SOURCE_DIR OUT): sets OUT to the include root
# that shows SOURCE_DIR, and nothing else, as INCLUDE_AS/ (a name, or a nested path such
# as documents/saving).
function(mirotype_include_root name include_as source_dir out)
    if(CMAKE_HOST_WIN32)
        # Links need a privilege there: the whole source tree, unchecked.
        set(parent ${source_dir})
        string(REPLACE "/" ";" parts ${include_as})
        foreach(part ${parts})
            get_filename_component(parent ${parent} DIRECTORY)
        endforeach()
        set(${out} ${parent} PARENT_SCOPE)
        return()
    endif()
    set(root ${PROJECT_BINARY_DIR}/include/${name})
    get_filename_component(link_parent ${root}/${include_as} DIRECTORY)
    file(MAKE_DIRECTORY ${link_parent})
    file(CREATE_LINK ${source_dir} ${root}/${include_as} SYMBOLIC)
    set(${out} ${root} PARENT_SCOPE)
endfunction()

# mirotype_module(NAME [CORE_ONLY] [INCLUDE_AS PATH] [DEPENDS LIBRARY...])
# The library mirotype_NAME from the folder's sources, its headers included as
# PATH/Header.h (PATH defaults to NAME). A source named *Posix.cpp is built only for
# POSIX systems and one named *Windows.cpp only for Windows: where a job differs by
# platform, each platform's way is a file of its own. CORE_ONLY links Qt Core alone, and
# an include of a Qt Gui or Qt Widgets header then fails to compile.
function(mirotype_module name)
    cmake_parse_arguments(M "CORE_ONLY" "INCLUDE_AS" "DEPENDS" ${ARGN})
    if(NOT M_INCLUDE_AS)
        set(M_INCLUDE_AS ${name})
    endif()
    mirotype_include_root(${name} ${M_INCLUDE_AS} ${CMAKE_CURRENT_SOURCE_DIR} include_root)
    file(GLOB sources CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
    list(FILTER sources INCLUDE REGEX "\\.(cpp|qrc)$")
    if(NOT UNIX)
        list(FILTER sources EXCLUDE REGEX "Posix\\.cpp$")
    endif()
    if(NOT WIN32)
        list(FILTER sources EXCLUDE REGEX "Windows\\.cpp$")
    endif()
    set(qt Qt6::Widgets)
    if(M_CORE_ONLY)
        set(qt Qt6::Core)
    endif()
    if(sources)
        file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
        add_library(mirotype_${name} STATIC ${sources} ${headers})
        target_include_directories(mirotype_${name} PUBLIC ${include_root})
        target_link_libraries(mirotype_${name} PUBLIC ${qt} ${M_DEPENDS})
        if(M_CORE_ONLY)
            # Found before Qt's own: Qt Gui's and Qt Widgets' headers all include these.
            target_include_directories(mirotype_${name} BEFORE PRIVATE
                ${PROJECT_SOURCE_DIR}/cmake/core-only)
        endif()
    else()
        # A folder with headers only (or none yet) still gives the others its name.
        add_library(mirotype_${name} INTERFACE)
        target_include_directories(mirotype_${name} INTERFACE ${include_root})
        target_link_libraries(mirotype_${name} INTERFACE ${qt} ${M_DEPENDS})
    endif()
endfunction()

# mirotype_tests(MODULE [CORE_ONLY] [DEPENDS LIBRARY...]): a test program per tst_*.cpp
# of the folder, linked with mirotype_MODULE. CORE_ONLY tests link Qt Core and Qt Test
# alone, without the shared test support, as their module does.
function(mirotype_tests module)
    cmake_parse_arguments(T "CORE_ONLY" "" "DEPENDS" ${ARGN})
    set(support mirotype_test_support)
    if(T_CORE_ONLY)
        set(support "")
    endif()
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
    foreach(test_source ${tests})
        get_filename_component(test_name ${test_source} NAME_WE)
        if(WIN32 AND test_name MATCHES "_x11$")
            continue() # X11 only: Windows has no primary selection
        endif()
        if(NOT WIN32 AND test_name MATCHES "_(win|windows)$")
            continue() # Windows only: the Win32 calls themselves, or the system's dialogs
        endif()
        add_executable(${test_name} ${test_source})
        target_link_libraries(${test_name} PRIVATE mirotype_${module} ${support}
            Qt6::Test ${T_DEPENDS})
        if(NOT WIN32 AND test_name MATCHES "_(x11|native)$")
            # Needs a real X display (the primary selection, for one): its own Xvfb.
            find_program(MIROTYPE_XVFB_RUN xvfb-run)
            if(NOT MIROTYPE_XVFB_RUN)
                message(WARNING "xvfb-run not found: ${test_name} is built but not run "
                    "(install the xvfb and xauth packages)")
                continue()
            endif()
            add_test(NAME ${module}.${test_name}
                COMMAND ${MIROTYPE_XVFB_RUN} -a --server-num=147 -s "-screen 0 1024x768x24"
                    $<TARGET_FILE:${test_name}>)
            # No session bus: without an address, libdbus would start one for the new
            # display and hold what it allocated for it until exit.
            set_tests_properties(${module}.${test_name} PROPERTIES
                ENVIRONMENT "QT_QPA_PLATFORM=xcb;LC_ALL=C.UTF-8;DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus"
                TIMEOUT 300 LABELS ${module})
            continue()
        endif()
        # Qt's platform comes from QT_QPA_PLATFORM below, under Wine too (wine-run passes
        # it on), as the program's does: no test gives Qt an option on its command line.
        if(WIN32 AND CMAKE_CROSSCOMPILING_EMULATOR)
            # What the program writes to a pipe is lost under Wine, so the log goes to a
            # file that wine-run shows afterwards.
            add_test(NAME ${module}.${test_name}
                COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --test-log
                    $<TARGET_FILE:${test_name}>)
        else()
            add_test(NAME ${module}.${test_name} COMMAND ${test_name})
        endif()
        if(test_name MATCHES "_(native|win)$")
            # The system's own windows, dialogs and messages. One at a time: a real window
            # takes the keyboard, and the screen's DPI that some tests set is the prefix's.
            set_tests_properties(${module}.${test_name} PROPERTIES
                ENVIRONMENT "QT_QPA_PLATFORM=windows;LC_ALL=C.UTF-8"
                RESOURCE_LOCK wine_display TIMEOUT 300 LABELS ${module})
            continue()
        endif()
        # The offscreen screen has 96 dots per inch.
        set_tests_properties(${module}.${test_name} PROPERTIES
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;MIROTYPE_EXPECTED_DPI=96"
            TIMEOUT 300 LABELS ${module})
    endforeach()
endfunction()

# Runs an offscreen test program once more, on a screen of 144 dots per inch without
# scaling, where fonts and twips both come out half as large again in pixels.
function(mirotype_test_at_144dpi module test_name)
    if(WIN32)
        return() # the screen's settings travel in QT_ variables that wine-run does not pass
    endif()
    set(screen ${PROJECT_SOURCE_DIR}/tests/support/screen-144dpi.json)
    add_test(NAME ${module}.${test_name}_144dpi COMMAND ${test_name})
    set_tests_properties(${module}.${test_name}_144dpi PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen:configfile=${screen};QT_ENABLE_HIGHDPI_SCALING=0;LC_ALL=C.UTF-8;MIROTYPE_EXPECTED_DPI=144"
        TIMEOUT 300 LABELS ${module})
endfunction()

# Runs a test program once more at each of the screen DPIs given (96 120 144 192):
# on Linux, on the offscreen screen with QT_FONT_DPI, both as Qt scales a desktop at
# that DPI (by DPI/96) and unscaled, fonts and twips alike larger in pixels; under Wine,
# on Wine's own screen at that DPI (wine-run --dpi) with Windows' own platform and the
# fonts a Windows user has. MIROTYPE_TEXTFITS_DPI tells the program which it is.
function(mirotype_test_at_dpis module test_name)
    foreach(dpi ${ARGN})
        set(name ${module}.${test_name}_${dpi}dpi)
        if(WIN32 AND CMAKE_CROSSCOMPILING_EMULATOR)
            add_test(NAME ${name} COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --dpi ${dpi}
                --test-log $<TARGET_FILE:${test_name}>)
            set_tests_properties(${name} PROPERTIES
                ENVIRONMENT "QT_QPA_PLATFORM=windows;LC_ALL=C.UTF-8;MIROTYPE_TEXTFITS_DPI=${dpi}"
                RESOURCE_LOCK wine_display TIMEOUT 300 LABELS ${module})
        elseif(NOT WIN32)
            add_test(NAME ${name} COMMAND ${test_name})
            set_tests_properties(${name} PROPERTIES
                ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_FONT_DPI=${dpi};LC_ALL=C.UTF-8;MIROTYPE_TEXTFITS_DPI=${dpi}"
                TIMEOUT 300 LABELS ${module})
            add_test(NAME ${name}_unscaled COMMAND ${test_name})
            set_tests_properties(${name}_unscaled PROPERTIES
                ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_FONT_DPI=${dpi};QT_ENABLE_HIGHDPI_SCALING=0;LC_ALL=C.UTF-8;MIROTYPE_TEXTFITS_DPI=${dpi}"
                TIMEOUT 300 LABELS ${module})
        endif()
    endforeach()
endfunction()

# Runs an offscreen test program once more on a real X display (xcb under xvfb-run),
# where the window system places windows itself and draws no frame without a window
# manager: what a user's X session shows.
function(mirotype_test_on_x11 module test_name)
    if(WIN32)
        return()
    endif()
    find_program(MIROTYPE_XVFB_RUN xvfb-run)
    if(NOT MIROTYPE_XVFB_RUN)
        return() # mirotype_tests has warned
    endif()
    add_test(NAME ${module}.${test_name}_x11
        COMMAND ${MIROTYPE_XVFB_RUN} -a --server-num=147 -s "-screen 0 1024x768x24"
            $<TARGET_FILE:${test_name}>)
    set_tests_properties(${module}.${test_name}_x11 PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=xcb;LC_ALL=C.UTF-8;DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus"
        TIMEOUT 300 LABELS ${module})
endfunction()

# mirotype_test_runs_threads(TEST...): labels the tests whose subject runs threads of the
# program's own; scripts/test runs them once more under ThreadSanitizer.
function(mirotype_test_runs_threads)
    foreach(test ${ARGN})
        set_property(TEST ${test} APPEND PROPERTY LABELS threads)
    endforeach()
endfunction()
