# Each subsystem folder under src/ is one static library, mirotype_<name>, made of
# the sources in that folder. Each folder under tests/ builds one test program per
# tst_*.cpp, linked with its subsystem and the shared test support.

function(mirotype_module name)
    cmake_parse_arguments(M "" "" "DEPENDS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
    list(FILTER sources INCLUDE REGEX "\\.(cpp|qrc)$")
    if(sources)
        file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
        add_library(mirotype_${name} STATIC ${sources} ${headers})
        target_include_directories(mirotype_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
        target_link_libraries(mirotype_${name} PUBLIC Qt6::Widgets ${M_DEPENDS})
    else()
        # A folder with headers only (or none yet) still gives the others its name.
        add_library(mirotype_${name} INTERFACE)
        target_include_directories(mirotype_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
        target_link_libraries(mirotype_${name} INTERFACE Qt6::Widgets ${M_DEPENDS})
    endif()
endfunction()

function(mirotype_tests module)
    cmake_parse_arguments(T "" "" "DEPENDS" ${ARGN})
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
    foreach(test_source ${tests})
        get_filename_component(test_name ${test_source} NAME_WE)
        add_executable(${test_name} ${test_source})
        target_link_libraries(${test_name} PRIVATE mirotype_${module} mirotype_test_support
            Qt6::Test ${T_DEPENDS})
        if(WIN32 AND CMAKE_CROSSCOMPILING_EMULATOR)
            # Under Wine the environment's platform does not reach Qt, the argument does;
            # and what the program writes to a pipe is lost, so the log goes to a file
            # that wine-run shows afterwards.
            add_test(NAME ${module}.${test_name}
                COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --test-log
                    $<TARGET_FILE:${test_name}> -platform offscreen)
        elseif(WIN32)
            add_test(NAME ${module}.${test_name} COMMAND ${test_name} -platform offscreen)
        else()
            add_test(NAME ${module}.${test_name} COMMAND ${test_name})
        endif()
        set_tests_properties(${module}.${test_name} PROPERTIES
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8"
            TIMEOUT 300)
    endforeach()
endfunction()
