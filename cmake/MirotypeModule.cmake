# Each subsystem folder under src/ is one static library, mirotype_<name>, made of
# the sources in that folder. Each folder under tests/ builds one test program per
# tst_*.cpp, linked with its subsystem and the shared test support. A tst_*_x11.cpp
# needs a real X display: it runs under xvfb-run with the xcb platform.
#
# Code includes a header as "module/Header.h". A module sees only its own folder and
# those of the modules it depends on (DEPENDS, and theirs in turn), so that an include
# against the layering fails to compile: each module's include root is a folder of its
# own in the build tree, holding a single link to the module's source folder.

# mirotype_include_root(NAME SOURCE_DIR OUT): sets OUT to the include root that shows
# SOURCE_DIR, and nothing else, as NAME/.
function(mirotype_include_root name source_dir out)
    if(CMAKE_HOST_WIN32)
        # Links need a privilege there: the whole source tree, unchecked.
        get_filename_component(parent ${source_dir} DIRECTORY)
        set(${out} ${parent} PARENT_SCOPE)
        return()
    endif()
    set(root ${PROJECT_BINARY_DIR}/include/${name})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${source_dir} ${root}/${name} SYMBOLIC)
    set(${out} ${root} PARENT_SCOPE)
endfunction()

function(mirotype_module name)
    cmake_parse_arguments(M "" "" "DEPENDS" ${ARGN})
    mirotype_include_root(${name} ${CMAKE_CURRENT_SOURCE_DIR} include_root)
    file(GLOB sources CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
    list(FILTER sources INCLUDE REGEX "\\.(cpp|qrc)$")
    if(sources)
        file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
        add_library(mirotype_${name} STATIC ${sources} ${headers})
        target_include_directories(mirotype_${name} PUBLIC ${include_root})
        target_link_libraries(mirotype_${name} PUBLIC Qt6::Widgets ${M_DEPENDS})
    else()
        # A folder with headers only (or none yet) still gives the others its name.
        add_library(mirotype_${name} INTERFACE)
        target_include_directories(mirotype_${name} INTERFACE ${include_root})
        target_link_libraries(mirotype_${name} INTERFACE Qt6::Widgets ${M_DEPENDS})
    endif()
endfunction()

function(mirotype_tests module)
    cmake_parse_arguments(T "" "" "DEPENDS" ${ARGN})
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
    foreach(test_source ${tests})
        get_filename_component(test_name ${test_source} NAME_WE)
        if(WIN32 AND test_name MATCHES "_x11$")
            continue() # X11 only: Windows has no primary selection
        endif()
        if(NOT WIN32 AND test_name MATCHES "_win$")
            continue() # Windows only: the system's own dialogs
        endif()
        add_executable(${test_name} ${test_source})
        target_link_libraries(${test_name} PRIVATE mirotype_${module} mirotype_test_support
            Qt6::Test ${T_DEPENDS})
        if(test_name MATCHES "_x11$")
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
        # Under Wine the environment's platform does not reach Qt, the argument does; a
        # test without a GUI application refuses the argument and needs no platform.
        set(platform_args -platform offscreen)
        set(platform_env "QT_QPA_PLATFORM=offscreen;")
        file(READ ${test_source} test_text)
        if(test_text MATCHES "QTEST_(GUILESS|APPLESS)_MAIN")
            set(platform_args "")
        endif()
        if(test_name MATCHES "_win$")
            # Windows' own platform, with real windows on Wine's display.
            set(platform_args "")
            set(platform_env "")
        endif()
        if(WIN32 AND CMAKE_CROSSCOMPILING_EMULATOR)
            # What the program writes to a pipe is lost under Wine, so the log goes to a
            # file that wine-run shows afterwards.
            add_test(NAME ${module}.${test_name}
                COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --test-log
                    $<TARGET_FILE:${test_name}> ${platform_args})
        elseif(WIN32)
            add_test(NAME ${module}.${test_name} COMMAND ${test_name} ${platform_args})
        else()
            add_test(NAME ${module}.${test_name} COMMAND ${test_name})
        endif()
        # The offscreen screen has 96 dots per inch.
        set_tests_properties(${module}.${test_name} PROPERTIES
            ENVIRONMENT "${platform_env}LC_ALL=C.UTF-8;MIROTYPE_EXPECTED_DPI=96"
            TIMEOUT 300 LABELS ${module})
        if(test_name MATCHES "_win$")
            # One at a time: a real window takes the keyboard, and the screen's DPI that
            # some of them set is the prefix's.
            set_tests_properties(${module}.${test_name} PROPERTIES RESOURCE_LOCK wine_display)
        endif()
    endforeach()
endfunction()

# Runs an offscreen test program once more, on a screen of 144 dots per inch without
# scaling, where fonts and twips both come out half as large again in pixels.
function(mirotype_test_at_144dpi module test_name)
    if(WIN32)
        return() # the screen's settings travel in QT_ variables, which Wine does not pass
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
                ENVIRONMENT "LC_ALL=C.UTF-8;MIROTYPE_TEXTFITS_DPI=${dpi}"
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
